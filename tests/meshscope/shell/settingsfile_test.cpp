// The settings file's values apart from the windows: what is read, with its
// defaults, and the exact file written back with other programs' keys.
#include <gtest/gtest.h>

#include "platform/inifile.h"
#include "meshscope/shell/settingsfile.h"

namespace {

// The file as WriteString of each key in turn makes it: our keys in their
// order, then each key of the old file that the new one does not hold.
std::string KeyByKey(const ViewerSettings& s, const IniFile& old)
{
    IniFile ini;
    ini.WriteString("Misc", "QorPath", s.qorPath);
    for (size_t k = 0; k < kToolWindowCount; ++k) {
        const WindowPlace& p = s.places[k];
        ini.WriteInteger(ToolWindowSection(k), "Left", p.left);
        ini.WriteInteger(ToolWindowSection(k), "Top", p.top);
        ini.WriteInteger(ToolWindowSection(k), "width", p.width);
        ini.WriteInteger(ToolWindowSection(k), "height", p.height);
        ini.WriteBool(ToolWindowSection(k), "Visible", p.visible);
    }
    for (const auto& section : old.Sections())
        for (const auto& key : old.Keys(section))
            if (!ini.ValueExists(section, key))
                ini.WriteString(section, key, old.ReadString(section, key, ""));
    return ini.Text();
}

TEST(SettingsFile, ReadsEveryValueAndTheDefaultsOfTheRest)
{
    const ViewerSettings none = ReadViewerSettings(IniFile());
    EXPECT_EQ(none.qorPath, "c:\\Program Files\\Qorvane\\data");
    EXPECT_EQ(none.places[kFrameFormPlace].top, 100);
    EXPECT_EQ(none.places[kSkinFormPlace].width, 270);
    EXPECT_EQ(none.places[kMessageFormPlace].height, 100);

    const ViewerSettings s = ReadViewerSettings(IniFile::FromText(
        "[misc]\nqorpath= /games/data \n[FRAMEFORM]\nLeft=0x20\nTop=$64\nwidth=abc\nVisible=7\n[SkinForm]\nheight=-5\n"));
    EXPECT_EQ(s.qorPath, "/games/data");
    const WindowPlace& frame = s.places[kFrameFormPlace];
    EXPECT_EQ(frame.left, 32);
    EXPECT_EQ(frame.top, 100);
    EXPECT_EQ(frame.width, 170);  // malformed: the default
    EXPECT_TRUE(frame.visible);
    EXPECT_EQ(s.places[kSkinFormPlace].height, -5);
    EXPECT_FALSE(s.places[kSkinFormPlace].visible);
}

TEST(SettingsFile, WritesOurKeysFirstAndKeepsEveryOtherKey)
{
    ViewerSettings s = DefaultViewerSettings();
    s.qorPath = "/games/data";
    s.places[kSkinFormPlace] = {40, 50, 300, 160, true};
    EXPECT_EQ(ViewerSettingsIni(s, IniFile::FromText("[Misc]\nQorPath=/old\nTheme=dark\n[FrameForm]\nVisible=1\n[Plugins]\nx=1\n"))
                  .Text(),
              "[Misc]\nQorPath=/games/data\nTheme=dark\n\n"
              "[FrameForm]\nLeft=0\nTop=100\nwidth=170\nheight=270\nVisible=0\n\n"
              "[SkinForm]\nLeft=40\nTop=50\nwidth=300\nheight=160\nVisible=1\n\n"
              "[Messageform]\nLeft=0\nTop=0\nwidth=260\nheight=100\nVisible=0\n\n"
              "[Plugins]\nx=1\n");

    // Whatever the old file holds, the result is the key-by-key one.
    const char* olds[] = {
        "",
        "junk before\n[plugins]\na=1\n[PLUGINS]\nA=2\nb=3\n\n\n[misc]\nQORPATH=x\nextra= y \n",
        "[Messageform]\nColour=red\n[Messageform]\nleft=9\n[ Other ]\nk=v=w\n[]\n=no key\n;c=1\n",
        "[FrameForm]\nline=a\rb\n[a\rb]\nk=1\n",
    };
    const char* paths[] = {"/d", " spaced ", "two\nlines", ""};
    for (const char* old : olds)
        for (const char* path : paths) {
            SCOPED_TRACE(std::string(old) + " / " + path);
            s.qorPath = path;
            const IniFile oldIni = IniFile::FromText(old);
            EXPECT_EQ(ViewerSettingsIni(s, oldIni).Text(), KeyByKey(s, oldIni));
        }
}

// A name with a line break is written with a space; it must not take the
// place of another program's key that really has that name, wherever it
// stands in the old file.
TEST(SettingsFile, AKeyWithALineBreakNeverHidesTheKeyItIsWrittenAs)
{
    for (const char* old : {"[FrameForm]\nodd\rkey=170\nodd key=2\n", "[Plugins]\nodd\rkey=170\n[plugins]\nodd key=2\n",
                            "[a\rb]\nk=170\n[a b]\nk=2\n"}) {
        SCOPED_TRACE(old);
        const IniFile written = IniFile::FromText(ViewerSettingsIni(DefaultViewerSettings(), IniFile::FromText(old)).Text());
        const IniFile oldIni = IniFile::FromText(old);
        for (const auto& v : oldIni.Values())
            if (v.value == "2") {
                EXPECT_EQ(written.ReadString(v.section, v.key, ""), "2");
            }
    }
}

// Where windows have no places, Left and Top keep the old file's text for
// them (forms that a number would not give back), whatever the new values
// say; a position the old file lacks is written from the new values, and
// every other key is written as usual.
TEST(SettingsFile, StoredPositionsKeepTheirTextWhereWindowsHaveNoPlaces)
{
    struct Case {
        const char* old;
        const char* frameForm;  // the [FrameForm] section written
    };
    const Case cases[] = {
        {"[FrameForm]\nLeft=0x10\nTop=$20\n", "[FrameForm]\nLeft=0x10\nTop=$20\nwidth=5\nheight=6\nVisible=1\n"},
        {"[frameform]\nleft=-0007\n", "[FrameForm]\nLeft=-0007\nTop=2\nwidth=5\nheight=6\nVisible=1\n"},
        {"[FrameForm]\nLeft=not a number\nTop=+3\n",
         "[FrameForm]\nLeft=not a number\nTop=+3\nwidth=5\nheight=6\nVisible=1\n"},
        {"", "[FrameForm]\nLeft=1\nTop=2\nwidth=5\nheight=6\nVisible=1\n"},
    };
    ViewerSettings s = DefaultViewerSettings();
    s.places[kFrameFormPlace] = {1, 2, 5, 6, true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old);
        const IniFile old = IniFile::FromText(c.old);
        IniFile ini = ViewerSettingsIni(s, old);
        const std::string usual = ini.Text();
        KeepStoredPositions(ini, old);
        const std::string text = ini.Text();
        EXPECT_NE(text.find(c.frameForm), std::string::npos) << text;
        // The other windows' sections are as the usual write makes them.
        EXPECT_EQ(text.substr(text.find("[SkinForm]")), usual.substr(usual.find("[SkinForm]")));
    }
}

} // namespace
