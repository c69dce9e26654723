// The texture loaders' GL calls, recorded: what each kind of picture uploads,
// with which parameters, and how each loader marks a failure.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <filesystem>
#include <sstream>

#include "qorwal/walfile.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/glrecorder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/textures.h"
#include "platform/logmessage.h"

namespace {

// The recorded calls as text, "glTexParameteri(3553,10242,10497)".
std::vector<std::string> Calls()
{
    // The layout must match that of Call() character for character, because the tests compare the
    // two as plain strings.
    std::vector<std::string> out;
    for (const auto& c : GlCalls()) {
        std::ostringstream s;
        s << c.name << "(";
        for (size_t i = 0; i < c.args.size(); ++i)
            s << (i ? "," : "") << c.args[i];
        s << ")";
        out.push_back(s.str());
    }
    return out;
}

// Builds the expected text of one call. Every argument is a long, so GL constants appear as
// decimal numbers, as in the recording.
std::string Call(const std::string& name, std::vector<long> args)
{
    std::ostringstream s;
    s << name << "(";
    for (size_t i = 0; i < args.size(); ++i)
        s << (i ? "," : "") << args[i];
    s << ")";
    return s.str();
}

// GLenum is unsigned, and a braced list refuses narrowing, so the cast keeps this valid where long
// has 32 bits.
std::string Param(GLenum p, GLint v) { return Call("glTexParameteri", {GL_TEXTURE_2D, long(p), v}); }

// The calls that make texture `name` of a w x h RGB picture that repeats at
// its edges and is filtered by `filter` both ways.
std::vector<std::string> RepeatingRgbUpload(uint32_t name, GLint filter, long w, long h)
{
    // The list is compared with the whole recording, so the order and the absence of other calls
    // are tested too. Alignment 1 is needed because RGB rows are not padded: a row 2 pixels wide
    // has 6 bytes, and GL's default alignment of 4 would step 8.
    return {
        Call("glGenTextures", {1, long(name)}),
        Call("glBindTexture", {GL_TEXTURE_2D, long(name)}),
        Call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}),
        Param(GL_TEXTURE_WRAP_S, GL_REPEAT),
        Param(GL_TEXTURE_WRAP_T, GL_REPEAT),
        Param(GL_TEXTURE_MAG_FILTER, filter),
        Param(GL_TEXTURE_MIN_FILTER, filter),
        Call("glTexImage2D", {GL_TEXTURE_2D, 0, 3, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE}),
    };
}

class TextureLoaders : public ::testing::Test, protected ScratchGameData {
protected:
    TextureLoaders() : ScratchGameData("texture_loaders", "skins") {}
    // The recording outlives a single test, so calls left by an earlier one are dropped first.
    void SetUp() override { ClearGlCalls(); }
    std::string WriteTga(const std::string& name, int w, int h, int bits, int type = 2)
    {
        // The writer is asked for 24 bits when 16 are wanted; the header and the pixel bytes are
        // then changed by hand. For 8 x 8 that cuts 192 bytes to 128, the right length for 16
        // bits, so only the depth can be the reason for refusal.
        TgaLayout s = TrueColorTga(w, h, bits == 16 ? 24 : bits, false, [](int, int) { return 0xFF808080u; });
        s.imageType = static_cast<uint8_t>(type);
        if (bits == 16) {
            s.bitsPerPixel = 16;
            s.pixels.resize(size_t(w) * h * 2);
        }
        const std::string path = dir_ + "/" + name;
        WriteBytes(path, MakeTga(s));
        return path;
    }
    // The first upload's name: textures are numbered by the recorder.
    uint32_t GeneratedName() const
    {
        auto gen = GlCallsNamed("glGenTextures");
        // Argument 0 is the count and argument 1 the generated name. The result is 0 when nothing
        // was generated, which callers can tell from a real name.
        return gen.empty() ? 0 : static_cast<uint32_t>(gen[0].args[1]);
    }
};

TEST_F(TextureLoaders, TgaUploadsFlippedRgbOrRgbaWithTheFilterOrClamp)
{
    // The last parameter of LoadTGATexture has two meanings. A filter is used for both directions
    // and no wrap mode is set; GL_CLAMP sets both wrap modes and filters linearly.
    struct Case {
        const char* what;
        int bits;
        int param;
        std::vector<std::string> middle;  // the calls between glPixelStorei and glTexImage2D
        long comps, format;
    } cases[] = {
        {"24-bit, linear", 24, GL_LINEAR,
         {Param(GL_TEXTURE_MAG_FILTER, GL_LINEAR), Param(GL_TEXTURE_MIN_FILTER, GL_LINEAR)}, 3, GL_RGB},
        {"32-bit, linear", 32, GL_LINEAR,
         {Param(GL_TEXTURE_MAG_FILTER, GL_LINEAR), Param(GL_TEXTURE_MIN_FILTER, GL_LINEAR)}, 4, GL_RGBA},
        {"24-bit, nearest", 24, GL_NEAREST,
         {Param(GL_TEXTURE_MAG_FILTER, GL_NEAREST), Param(GL_TEXTURE_MIN_FILTER, GL_NEAREST)}, 3, GL_RGB},
        {"32-bit, clamped (a sky face)", 32, GL_CLAMP,
         {Param(GL_TEXTURE_WRAP_S, GL_CLAMP), Param(GL_TEXTURE_WRAP_T, GL_CLAMP),
          Param(GL_TEXTURE_MAG_FILTER, GL_LINEAR), Param(GL_TEXTURE_MIN_FILTER, GL_LINEAR)},
         4, GL_RGBA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteTga("p.tga", 64, 32, c.bits);
        // Cleared in each round, because GeneratedName reads the first glGenTextures in the
        // recording and would otherwise return the previous case's name.
        ClearGlCalls();
        TextureInfo info;
        LoadTGATexture(path, info, c.param);
        const uint32_t name = GeneratedName();
        ASSERT_NE(name, 0u);
        std::vector<std::string> expected = {Call("glGenTextures", {1, long(name)}),
                                             Call("glBindTexture", {GL_TEXTURE_2D, long(name)}),
                                             Call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 1})};
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        // Width and height differ so that swapped sides would show.
        expected.push_back(Call("glTexImage2D", {GL_TEXTURE_2D, 0, c.comps, 64, 32, 0, c.format, GL_UNSIGNED_BYTE}));
        EXPECT_EQ(Calls(), expected);
        EXPECT_EQ(info.name, name);
        EXPECT_EQ(info.width, 64);
        EXPECT_EQ(info.height, 32);
    }
}

TEST_F(TextureLoaders, ATgaThatCannotBeHadMakesNoCallAndLeavesTheRecord)
{
    // In order: no such file, no such game file, a side above 512, sides that are not powers of
    // two, a side below 2, and a depth of 16 bits.
    const std::string cases[] = {
        dir_ + "/missing.tga", "skins/missing.tga", WriteTga("big.tga", 1024, 1024, 24),
        WriteTga("odd.tga", 640, 480, 24), WriteTga("one.tga", 1, 1, 24), WriteTga("sixteen.tga", 8, 8, 16),
    };
    for (const auto& name : cases) {
        SCOPED_TRACE(name);
        ClearGlCalls();
        // Width 5, height 6 and name 77 are marks that no load here would produce, so any write to
        // the record shows.
        TextureInfo info{5, 6, 77};
        LoadTGATexture(name, info, GL_LINEAR);
        EXPECT_TRUE(GlCalls().empty());
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 6);
        EXPECT_EQ(info.name, 77u);
    }
}

TEST_F(TextureLoaders, WalUploadsRgbThatRepeats)
{
    // Only the size matters here; the pixels play no part in the recorded calls.
    TFast256 pic;
    pic.SetSize(32, 16);
    WriteBytes(data_ + "/skins/w.wal", WalBytes("w.wal", pic));
    TextureInfo info;
    LoadWALTexture("skins/w.wal", info, GL_LINEAR);
    const uint32_t name = GeneratedName();
    EXPECT_EQ(Calls(), RepeatingRgbUpload(name, GL_LINEAR, 32, 16));
    EXPECT_EQ(info.name, name);
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 16);
}

TEST_F(TextureLoaders, AMissingWalSetsTheNameToMinusOneOnly)
{
    // Here a failure does write to the record, unlike with a TGA or a BMP: the name becomes -1,
    // which reads as 0xFFFFFFFF in an unsigned field. Callers of this loader must test for that
    // value and not for 0.
    TextureInfo info{5, 6, 77};
    LoadWALTexture("skins/none.wal", info, GL_LINEAR);
    EXPECT_TRUE(GlCalls().empty());
    EXPECT_EQ(info.name, 0xFFFFFFFFu);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 6);
    EXPECT_EQ(log_.back(), "File not found: skins/none.wal");
}

TEST_F(TextureLoaders, BmpUpToSide256UploadsRgbThatRepeats)
{
    const std::string path = dir_ + "/custom.bmp";
    // 100 x 60 has no side that is a power of two, which the TGA loader would refuse. The 6000
    // colours are 100 * 60.
    WriteBytes(path, MakeBmp24(100, 60, std::vector<uint32_t>(6000, 0x336699)));
    TextureInfo info;
    LoadBMPTexture(path, info, GL_NEAREST);
    const uint32_t name = GeneratedName();
    EXPECT_EQ(Calls(), RepeatingRgbUpload(name, GL_NEAREST, 100, 60));
    EXPECT_EQ(info.name, name);
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.height, 60);

    ClearGlCalls();
    // 256 is the largest side accepted; the next test refuses 257.
    WriteBytes(path, MakeBmp24(256, 256, std::vector<uint32_t>(65536, 0)));
    LoadBMPTexture(path, info, GL_LINEAR);
    EXPECT_EQ(info.width, 256);
    EXPECT_EQ(GlCallsNamed("glTexImage2D").size(), 1u);
}

TEST_F(TextureLoaders, ABmpTooLargeMissingOrDamagedMakesNoCallAndLeavesTheRecord)
{
    auto damaged = MakeBmp24(16, 16, std::vector<uint32_t>(256, 0));
    // Half the file still holds the whole header, which promises 16 x 16 pixels, but not the 768
    // bytes they need.
    damaged.resize(damaged.size() / 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: no file at all
    } cases[] = {
        {"257 x 16", MakeBmp24(257, 16, std::vector<uint32_t>(257 * 16, 0))},
        {"16 x 257", MakeBmp24(16, 257, std::vector<uint32_t>(257 * 16, 0))},
        {"cut short", damaged},
        {"missing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_ + "/c.bmp";
        // All cases share one path. Without the removal the "missing" case would find the file cut
        // short before it; removing a file that is not there is no error.
        std::filesystem::remove(path);
        if (!c.bytes.empty())
            WriteBytes(path, c.bytes);
        ClearGlCalls();
        TextureInfo info{5, 6, 77};
        EXPECT_NO_THROW(LoadBMPTexture(path, info, GL_LINEAR));
        EXPECT_TRUE(GlCalls().empty());
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 6);
        EXPECT_EQ(info.name, 77u);
    }
}

} // namespace
