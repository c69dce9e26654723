/*
 * Feeds IniFile short texts and compares what the read and write calls return, then does the same
 * through real files in a scratch folder. Text goes in by FromText or by a path, is changed in
 * memory by the Write calls, and comes out by Text or reaches the disk by Save. Reads take a
 * default, which comes back when the key is missing or its number is malformed. Errors are
 * compared by their message text.
 */
#include "platform/inifile.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ioerror.h"
#include "tests/support/testsupport.h"

TEST(IniFile, NamesMatchWithoutRegardToCase)
{
    // Mixes both line endings, an indented line and blanks around the equals sign: "  Width = 170
    // " has to be found as "width" and give 170.
    auto ini = IniFile::FromText("[FrameForm]\r\nLEFT=5\n  Width = 170 \n[misc]\nQorPath=/data/game\n");
    EXPECT_EQ(ini.ReadInteger("frameform", "left", 0), 5);
    EXPECT_EQ(ini.ReadInteger("FRAMEFORM", "width", 0), 170);
    EXPECT_EQ(ini.ReadString("Misc", "qorpath", "x"), "/data/game");
    // A missing key and a missing section both fall back to the default.
    EXPECT_EQ(ini.ReadString("Misc", "Other", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Nowhere", "QorPath", "dflt"), "dflt");
}

TEST(IniFile, IntegerValues)
{
    // Hexadecimal is taken as a 32-bit pattern, so $FFFFFFFF is -1, while decimal 2147483648 is
    // one past the largest int32_t and gives the default.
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
    // No valid row expects 99, so getting 99 shows that the text was rejected.
    for (const auto& c : cases) {
        auto ini = IniFile::FromText(std::string("[S]\nk=") + c.text + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "k", 99), c.expected) << "value \"" << c.text << "\"";
    }
    auto ini = IniFile::FromText("[S]\non=$1\noff=0\nbad=yes\n");
    // The first two defaults are the opposite of the expected result, so a value that was ignored
    // would show.
    EXPECT_TRUE(ini.ReadBool("S", "on", false));
    EXPECT_FALSE(ini.ReadBool("S", "off", true));
    EXPECT_TRUE(ini.ReadBool("S", "bad", true));
    EXPECT_FALSE(ini.ReadBool("S", "missing", false));
}

TEST(IniFile, WritingKeepsSpellingOrderAndUnknownLines)
{
    auto ini = IniFile::FromText("; kept comment\n[Other]\nfoo=bar\n\n[FRAMEFORM]\nExtra=1\nLEFT=9\n");
    // Misc is not there yet, so it goes to the end after a blank line, even though it is written
    // first.
    ini.WriteString("Misc", "QorPath", "/games/data");
    // The section is found as [FRAMEFORM] and its heading stays as it is, but the key takes the
    // spelling of the latest write: LEFT=9 ends as left=33 in the same place.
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
    // The blank line separates sections, so none stands before the first one.
    EXPECT_EQ(fresh.Text(), "[A]\nk=line break\n\n[B]\nn=-3\n");
}

TEST(IniFile, SaveAndReloadThroughTheFile)
{
    std::string dir = ScratchDir("inifile");
    std::string path = dir + "/test.ini";
    // Opening a path with no file behind it is not an error; it acts as an empty file until Save
    // creates it.
    IniFile missing(path);
    EXPECT_FALSE(missing.Existed());
    EXPECT_EQ(missing.ReadInteger("S", "k", 4), 4);

    missing.WriteInteger("S", "k", 5);
    missing.Save();
    // A second object has to read the file itself, so the 5 cannot come from memory.
    IniFile back(path);
    EXPECT_TRUE(back.Existed());
    EXPECT_EQ(back.ReadInteger("s", "K", 0), 5);
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'[', 'S', ']', '\n', 'k', '=', '5', '\n'}));

    // A file without any write permission is refused and keeps its content.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // This changes only the copy in memory; the last check opens the path anew to see that the
    // disk still holds 5.
    back.WriteInteger("S", "k", 6);
    try {
        back.Save();
        FAIL() << "a read-only file was written";
    } catch (const QorError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
    EXPECT_EQ(IniFile(path).ReadInteger("S", "k", 0), 5);
}

// Values() and AddMissingValues() are the one-pass forms of the loops over
// Sections(), Keys(), ReadString(), ValueExists() and WriteString(); they
// must give exactly what those loops give.
TEST(IniFile, TheOnePassFormsGiveWhatTheKeyByKeyLoopsGive)
{
    // Covers a key before any section, keys and sections repeated in another case, a value with
    // its own equals sign, empty sections and values, a commented-out key and a heading with
    // blanks inside.
    const char* texts[] = {
        "",
        "loose=1\n[A]\nk=1\nK=2\n\n[b]\nx=y=z\n[a]\nk=3\nnew=4\n\n\n",
        "; comment\n[Misc]\nQorPath=/d\nextra=1\n[FrameForm]\nLeft=3\n[Other]\n[Other]\nq=\n#k=v\n",
        "[A]\n[B]\n[A]\nz=1\n\n[ B ]\ny=2\n[c]\n",
        "[FRAMEFORM]\nextra=5\nleft=7\n\n[misc]\nqorpath=x\n\n\n[Z]\nk=\n",
    };
    // The bases are an empty file, one that already holds some of the keys, and one that ends in
    // blank lines.
    const char* bases[] = {"", "[Misc]\nQorPath=/q\n\n[FrameForm]\nLeft=1\n", "[z]\nk=0\n\n\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const IniFile old = IniFile::FromText(text);
        std::vector<IniFile::Value> looped;
        for (const auto& section : old.Sections())
            for (const auto& key : old.Keys(section))
                looped.push_back({section, key, old.ReadString(section, key, "")});
        const auto values = old.Values();
        // Stops here on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(values.size(), looped.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].section, looped[i].section);
            EXPECT_EQ(values[i].key, looped[i].key);
            EXPECT_EQ(values[i].value, looped[i].value);
        }
        for (const char* base : bases) {
            SCOPED_TRACE(base);
            IniFile keyByKey = IniFile::FromText(base);
            // Existence is asked again after each write, so a value added earlier in the loop
            // counts as present for a later one of the same name.
            for (const auto& v : looped)
                if (!keyByKey.ValueExists(v.section, v.key))
                    keyByKey.WriteString(v.section, v.key, v.value);
            IniFile onePass = IniFile::FromText(base);
            onePass.AddMissingValues(values);
            EXPECT_EQ(onePass.Text(), keyByKey.Text());
        }
    }
}

TEST(IniFile, AFileLargerThanTheLimitIsNotRead)
{
    const std::string dir = ScratchDir("inifile_limit");
    const std::string path = dir + "/large.ini";
    std::string text = "[S]\nk=1\n";
    // Pads with empty lines to exactly the limit, which is still accepted.
    text.resize(kMaxIniFileSize, '\n');
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(IniFile(path).ReadInteger("S", "k", 0), 1);

    // One byte more, or a sparse file of 4 GiB, is refused before it is read.
    ASSERT_EQ(::truncate(path.c_str(), kMaxIniFileSize + 1), 0);
    EXPECT_EQ(ErrorTextOf([&] { IniFile ini(path); }), IoErrorText(EFBIG));
    // 4 GiB is 2 to the 32nd, which would wrap to 0 in a 32-bit size; the ll suffix keeps the
    // shift itself in 64 bits.
    ASSERT_EQ(::truncate(path.c_str(), 4ll << 30), 0);
    EXPECT_EQ(ErrorTextOf([&] { IniFile ini(path); }), IoErrorText(EFBIG));
}
