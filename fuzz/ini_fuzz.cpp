// Parses any text as an INI file, reads and writes through it, and checks
// that what is written reads back the same after another parse.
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
    for (const auto& section : ini.Sections())
        for (const auto& key : ini.Keys(section)) {
            (void)ini.ReadString(section, key, "");
            (void)ini.ReadInteger(section, key, 0);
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
