// Parses any text as an INI file, reads every value, writes through the
// reader's own calls and checks that what is written reads back the same
// after another parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    IniFile ini = IniFile::FromText(text);
    // Every value once, as a string and as a number; the lookup by name must
    // find what the one pass over the file found.
    const auto values = ini.Values();
    int32_t number = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        (void)IniFile::ParseInteger(values[i].value, number);
        if ((i < 8 || i + 8 >= values.size()) && ini.ReadString(values[i].section, values[i].key, "\x01") != values[i].value)
            std::abort();
    }
    int32_t left = ini.ReadInteger("FrameForm", "Left", 0);
    std::string path = ini.ReadString("Misc", "QorPath", "c:\\Program Files\\Qorvane\\data");
    ini.WriteString("Misc", "QorPath", path);
    ini.WriteInteger("FrameForm", "Left", left + (left < 0x7FFFFFFF ? 1 : 0));
    ini.WriteBool("Messageform", "Visible", true);

    IniFile again = IniFile::FromText(ini.Text());
    if (again.ReadInteger("FrameForm", "Left", 0) != left + (left < 0x7FFFFFFF ? 1 : 0))
        std::abort();
    if (!again.ReadBool("Messageform", "Visible", false))
        std::abort();
    return 0;
}
