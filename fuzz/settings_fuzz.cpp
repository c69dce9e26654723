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
#include <vector>

#include "platform/inifile.h"
#include "meshscope/shell/settingsfile.h"

namespace {

// A line break inside a name or value is written as a space; such values
// cannot read back as they were.
bool OneLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Names compare without regard to ASCII case, as the reader finds them.
int CompareNames(std::string_view a, std::string_view b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool NameLess(const IniFile::Value* a, const IniFile::Value* b)
{
    const int bySection = CompareNames(a->section, b->section);
    return bySection != 0 ? bySection < 0 : CompareNames(a->key, b->key) < 0;
}

bool SameAscii(std::string_view a, std::string_view b) { return CompareNames(a, b) == 0; }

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

    // Every other key of the old file must read back with its value: the
    // first few looked up by name, the rest in the written file's values
    // sorted by name (a lookup by name for each would make large files cost
    // the square of their length).
    std::vector<IniFile::Value> written;
    std::vector<const IniFile::Value*> byName;
    size_t checked = 0;
    for (const IniFile::Value& v : oldValues) {
        if (!OneLine(v.section) || !OneLine(v.key) || !OneLine(v.value) || IsOurKey(v.section, v.key))
            continue;
        if (checked++ < 4) {
            if (!again.ValueExists(v.section, v.key) || again.ReadString(v.section, v.key, "") != v.value)
                std::abort();
            continue;
        }
        if (byName.empty()) {
            written = again.Values();
            for (const IniFile::Value& w : written)
                byName.push_back(&w);
            std::sort(byName.begin(), byName.end(), NameLess);
        }
        auto found = std::lower_bound(byName.begin(), byName.end(), &v, NameLess);
        if (found == byName.end() || NameLess(&v, *found) || (*found)->value != v.value)
            std::abort();
    }
    return 0;
}
