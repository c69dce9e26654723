#include "mvm/framenames.h"

#include <algorithm>
#include <map>

namespace {

struct SplitName {
    std::string base;    // all but the trailing ASCII digits
    std::string digits;
};

SplitName Split(const std::string& name)
{
    size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9')
        --end;
    return {name.substr(0, end), name.substr(end)};
}

// The first `size` bytes of `text`, not ending inside a UTF-8 character.
std::string CutBytes(const std::string& text, size_t size)
{
    if (text.size() <= size)
        return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return text.substr(0, size);
}

// Suffix number n (1 = "b", 2 = "c", ..., 25 = "z", 26 = "ba", ...): letters
// only, so that the chooser still sees the digits after them as the number.
std::string Marker(size_t n)
{
    std::string letters;
    do {
        letters.insert(letters.begin(), static_cast<char>('a' + n % 26));
        n /= 26;
    } while (n > 0);
    return "_" + letters;
}

} // namespace

std::vector<std::string> FrameNamesForFile(const std::vector<std::string>& names, std::vector<std::string>& notes)
{
    // Which part before the digits each name of the file has, and for which
    // original one: two different originals never share one.
    std::map<std::string, std::string> baseOwner;   // base in the file -> original base
    std::map<std::string, std::string> chosenBase;  // original base (of a long name) -> base in the file

    for (const std::string& name : names)
        if (name.size() <= kLongestFrameName)
            baseOwner.emplace(Split(name).base, Split(name).base);

    // Every frame of one animation keeps the same part before its digits,
    // so the room left is that of its longest number.
    std::map<std::string, size_t> longestDigits;
    for (const std::string& name : names) {
        const SplitName split = Split(name);
        size_t& most = longestDigits[split.base];
        most = std::max(most, split.digits.size());
    }

    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& name : names) {
        if (name.size() <= kLongestFrameName) {
            out.push_back(name);
            continue;
        }
        SplitName split = Split(name);
        size_t digits = longestDigits[split.base];
        // A number too long to keep whole leaves no room for a name before it:
        // such a name is cut as it stands.
        if (digits > kLongestFrameName - 2) {
            split.base = name;
            split.digits.clear();
            digits = 0;
        }
        const size_t room = kLongestFrameName - digits;
        auto chosen = chosenBase.find(split.base);
        if (chosen == chosenBase.end()) {
            std::string base = CutBytes(split.base, room);
            bool toldApart = false;
            for (size_t n = 1;; ++n) {
                auto owner = baseOwner.find(base);
                if (owner == baseOwner.end() || owner->second == split.base)
                    break;
                const std::string marker = Marker(n);
                base = CutBytes(split.base, room > marker.size() ? room - marker.size() : 0);
                while (!base.empty() && (base.back() == '_' || base.back() == ' ' || base.back() == '-'))
                    base.pop_back();
                base += marker;
                toldApart = true;
            }
            baseOwner.emplace(base, split.base);
            chosen = chosenBase.emplace(split.base, base).first;
            if (toldApart)
                notes.push_back("frame names starting \"" + split.base + "\" are cut to \"" + base +
                                "\", told apart from other names cut alike");
            else
                notes.push_back("frame names starting \"" + split.base + "\" are cut to \"" + base + "\" (" +
                                std::to_string(kLongestFrameName) + " bytes at most)");
        }
        // A number too long for the file: cut as a whole.
        out.push_back(CutBytes(chosen->second + split.digits, kLongestFrameName));
    }
    return out;
}
