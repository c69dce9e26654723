// The settings loader on any text: the INI reader, the viewer's values read
// from it, and the file written back from those values and the old file.
// What is written must read back as the values that were written, and every
// other key of the old file must still be there with its value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/inifile.h"
#include "viewer/shell/settingsfile.h"

namespace {

// A line break inside a name or value is written as a space; such values
// cannot read back as they were.
bool OneLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool SameAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

bool IsOurKey(std::string_view section, std::string_view key)
{
    if (SameAscii(section, "misc"))
        return SameAscii(key, "qorpath");
    for (size_t i = 0; i < kToolWindowCount; ++i)
        if (SameAscii(section, ToolWindowSection(i)))
            for (std::string_view name : {"left", "top", "width", "height", "visible"})
                if (SameAscii(key, name))
                    return true;
    return false;
}

bool Same(const WindowPlace& a, const WindowPlace& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height && a.visible == b.visible;
}

int32_t Moved(int32_t v) { return v < INT32_MAX ? v + 1 : INT32_MIN; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxIniFileSize)
        return 0;  // the reader never parses a larger file
    const IniFile old = IniFile::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
    ViewerSettings values = ReadViewerSettings(old);

    // The windows moved and their visibility flipped before the close.
    for (WindowPlace& p : values.places) {
        p.left = Moved(p.left);
        p.height = Moved(p.height);
        p.visible = !p.visible;
    }
    const auto oldValues = old.Values();
    const IniFile again = IniFile::FromText(ViewerSettingsIni(values, oldValues).Text());

    const ViewerSettings back = ReadViewerSettings(again);
    if (OneLine(values.qorPath) && back.qorPath != values.qorPath)
        std::abort();
    for (size_t k = 0; k < kToolWindowCount; ++k)
        if (!Same(back.places[k], values.places[k]))
            std::abort();

    // Every other key of the old file must read back with its value: looked
    // up by name in a small file, through a sorted list in a large one.
    std::vector<std::pair<std::string, std::string>> kept;
    if (oldValues.size() > 64) {
        for (const IniFile::Value& v : again.Values())
            kept.emplace_back(Lower(v.section) + '\n' + Lower(v.key), v.value);
        std::sort(kept.begin(), kept.end());
    }
    for (const IniFile::Value& v : oldValues) {
        if (!OneLine(v.section) || !OneLine(v.key) || !OneLine(v.value) || IsOurKey(v.section, v.key))
            continue;
        if (kept.empty()) {
            if (!again.ValueExists(v.section, v.key) || again.ReadString(v.section, v.key, "") != v.value)
                std::abort();
            continue;
        }
        const std::string name = Lower(v.section) + '\n' + Lower(v.key);
        auto found = std::lower_bound(kept.begin(), kept.end(), name,
                                      [](const auto& entry, const std::string& n) { return entry.first < n; });
        if (found == kept.end() || found->first != name || found->second != v.value)
            std::abort();
    }
    return 0;
}
