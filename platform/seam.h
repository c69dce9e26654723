// A replaceable callback: the seam through which code reaches what only the
// running program has (a window, a dialog, the message log, another
// process). The program installs its own function, tests install a
// recorder, and an empty function restores the default.
#pragma once

#include <functional>
#include <utility>

template <typename Signature>
class Seam {
public:
    using Function = std::function<Signature>;
    using Result = typename Function::result_type;

    void Set(Function function) { installed_ = std::move(function); }
    bool Installed() const { return static_cast<bool>(installed_); }

    // The installed function's answer, or `fallback`'s when there is none.
    template <typename Fallback, typename... Args>
    Result Run(Fallback&& fallback, Args&&... args) const
    {
        if (installed_)
            return installed_(std::forward<Args>(args)...);
        return std::forward<Fallback>(fallback)(std::forward<Args>(args)...);
    }
    // The installed function's answer; without one, nothing happens.
    template <typename... Args>
    void RunIfInstalled(Args&&... args) const
    {
        if (installed_)
            installed_(std::forward<Args>(args)...);
    }

private:
    Function installed_;
};
