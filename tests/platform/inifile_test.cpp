#include "platform/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/ioerror.h"
#include "tests/support/testsupport.h"

TEST(IniFile, NamesMatchWithoutRegardToCase)
{
    auto ini = IniFile::FromText("[FrameForm]\r\nLEFT=5\n  Width = 170 \n[misc]\nQorPath=/data/game\n");
    EXPECT_EQ(ini.ReadInteger("frameform", "left", 0), 5);
    EXPECT_EQ(ini.ReadInteger("FRAMEFORM", "width", 0), 170);
    EXPECT_EQ(ini.ReadString("Misc", "qorpath", "x"), "/data/game");
    EXPECT_EQ(ini.ReadString("Misc", "Other", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Nowhere", "QorPath", "dflt"), "dflt");
}

TEST(IniFile, IntegerValues)
{
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"32", 32},          {"-7", -7},          {"0x20", 32},          {"0X1f", 31},
        {"$20", 32},         {"$ff", 255},        {"-$10", -16},         {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},               {"-2147483648", -2147483647 - 1},
        // malformed or out of range: the default (99)
        {"", 99},            {"abc", 99},         {"12abc", 99},         {"0x", 99},
        {"$", 99},           {"$1G", 99},         {"1.5", 99},           {"2147483648", 99},
        {"0x100000000", 99}, {"--1", 99},
    };
    for (const auto& c : cases) {
        auto ini = IniFile::FromText(std::string("[S]\nk=") + c.text + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "k", 99), c.expected) << "value \"" << c.text << "\"";
    }
    auto ini = IniFile::FromText("[S]\non=$1\noff=0\nbad=yes\n");
    EXPECT_TRUE(ini.ReadBool("S", "on", false));
    EXPECT_FALSE(ini.ReadBool("S", "off", true));
    EXPECT_TRUE(ini.ReadBool("S", "bad", true));
    EXPECT_FALSE(ini.ReadBool("S", "missing", false));
}

TEST(IniFile, WritingKeepsSpellingOrderAndUnknownLines)
{
    auto ini = IniFile::FromText("; kept comment\n[Other]\nfoo=bar\n\n[FRAMEFORM]\nExtra=1\nLEFT=9\n");
    ini.WriteString("Misc", "QorPath", "/games/data");
    ini.WriteInteger("FrameForm", "Left", 32);
    ini.WriteInteger("FrameForm", "width", 170);
    ini.WriteBool("FrameForm", "Visible", true);
    ini.WriteInteger("frameform", "left", 33);  // a later write of the same key stays in place
    EXPECT_EQ(ini.Text(),
              "; kept comment\n[Other]\nfoo=bar\n\n[FRAMEFORM]\nExtra=1\nleft=33\nwidth=170\nVisible=1\n\n"
              "[Misc]\nQorPath=/games/data\n");
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Other", "FRAMEFORM", "Misc"}));
    EXPECT_EQ(ini.Keys("FrameForm"), (std::vector<std::string>{"Extra", "left", "width", "Visible"}));

    IniFile fresh;
    fresh.WriteString("A", "k", "line\nbreak");  // cannot split into two lines
    fresh.WriteInteger("B", "n", -3);
    EXPECT_EQ(fresh.Text(), "[A]\nk=line break\n\n[B]\nn=-3\n");
}

TEST(IniFile, SaveAndReloadThroughTheFile)
{
    std::string dir = ScratchDir("inifile");
    std::string path = dir + "/test.ini";
    IniFile missing(path);
    EXPECT_FALSE(missing.Existed());
    EXPECT_EQ(missing.ReadInteger("S", "k", 4), 4);

    missing.WriteInteger("S", "k", 5);
    missing.Save();
    IniFile back(path);
    EXPECT_TRUE(back.Existed());
    EXPECT_EQ(back.ReadInteger("s", "K", 0), 5);
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'[', 'S', ']', '\n', 'k', '=', '5', '\n'}));

    // A file without any write permission is refused and keeps its content.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    back.WriteInteger("S", "k", 6);
    try {
        back.Save();
        FAIL() << "a read-only file was written";
    } catch (const QorError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
    EXPECT_EQ(IniFile(path).ReadInteger("S", "k", 0), 5);
}
