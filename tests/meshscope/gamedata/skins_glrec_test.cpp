// The model's skin slots: which file each skin comes from, what a slot holds
// afterwards, which textures are deleted, and the custom skin's log lines.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "platform/tempdir.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/glrecorder.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/skins.h"
#include "platform/logmessage.h"

namespace {

// Gives a 32-bit picture of one colour. It is uploaded with 4 components and a WAL with 3, so the
// uploads show which kind of file a skin came from.
std::vector<uint8_t> Tga32(int w, int h)
{
    return MakeTga(TrueColorTga(w, h, 32, false, [](int, int) { return 0x80FF8000u; }));
}

// The uploads as (components, width, height).
std::vector<std::array<int, 3>> Uploads()
{
    std::vector<std::array<int, 3>> out;
    // Arguments 2, 3 and 4 of glTexImage2D are the internal format, here given as a component
    // count, the width and the height.
    for (const auto& c : GlCallsNamed("glTexImage2D"))
        out.push_back({int(c.args[2]), int(c.args[3]), int(c.args[4])});
    return out;
}

// Lists the deleted texture names in call order, taking one name from each call.
std::vector<uint32_t> Deleted()
{
    std::vector<uint32_t> out;
    for (const auto& c : GlCallsNamed("glDeleteTextures"))
        out.push_back(static_cast<uint32_t>(c.args[1]));
    return out;
}

// ScratchGameData supplies the folders and log_, and makes models/m for the loose files. The GL
// recorder is shared by the tests, so SetUp drops what an earlier one recorded.
class SkinSlots : public ::testing::Test, protected ScratchGameData {
protected:
    SkinSlots() : ScratchGameData("skin_slots", "models/m") {}
    void SetUp() override { ClearGlCalls(); }
    void Loose(const std::string& gamePath, const std::vector<uint8_t>& bytes) { WriteBytes(data_ + "/" + gamePath, bytes); }
};

TEST_F(SkinSlots, AMissingSkinEmptiesItsSlotAndTheNextSkinsStillLoad)
{
    // The two sizes differ so that each upload can be matched to its file. There is no b.wal or
    // b.tga, which makes the middle skin the missing one.
    Loose("models/m/a.wal", BlankWal(16, 16));
    Loose("models/m/c.wal", BlankWal(32, 8));
    TModel m = ModelWithSkins({"models/m/a.pcx", "models/m/b.pcx", "models/m/c.pcx"});
    // Any non-zero number will do as an old texture, since the GL calls are only recorded.
    m.skinTextures[1] = 900;  // from an earlier model
    m.skinTextures[3] = 901;  // beyond this model's skins: left alone
    LoadModelSkins(m);
    EXPECT_NE(m.skinTextures[0], 0u);
    // The old texture is deleted and the slot set to 0; keeping 900 would leave the name of a
    // deleted texture in it.
    EXPECT_EQ(m.skinTextures[1], 0u);
    EXPECT_NE(m.skinTextures[2], 0u);
    EXPECT_NE(m.skinTextures[2], m.skinTextures[0]);
    // Only as many slots as the model has skins are visited, so slot 3 keeps its value and 901 is
    // not in the deleted list.
    EXPECT_EQ(m.skinTextures[3], 901u);
    EXPECT_EQ(Deleted(), std::vector<uint32_t>{900});
    EXPECT_EQ(Uploads(), (std::vector<std::array<int, 3>>{{3, 16, 16}, {3, 32, 8}}));
}

TEST_F(SkinSlots, SkinsComeFromTheWalFirstAndTheTgaSecondWhateverTheirExtension)
{
    // The WAL lies in a package and the BMP of the same name is a loose file, yet the WAL is the
    // one loaded.
    PakBuilder().AddCompressed("models/m/bmp.wal", BlankWal(8, 8)).Write(data_ + "/pak1.pak");
    Loose("models/m/bmp.bmp", MakeBmp24(4, 4, std::vector<uint32_t>(16, 0)));  // never read
    Loose("models/m/t.tga", Tga32(64, 64));
    // Both pictures are 16 x 16, so only the component count tells them apart: the 3 in the third
    // upload means the WAL won.
    Loose("models/m/both.wal", BlankWal(16, 16));
    Loose("models/m/both.tga", Tga32(16, 16));
    // The extension in the model is ignored: t.wal is found as t.tga, and "both" has none at all.
    // "none" has no file, so there are three uploads for four skins.
    TModel m = ModelWithSkins({"models/m/bmp.bmp", "models/m/t.wal", "models/m/both", "models/m/none"});
    LoadModelSkins(m);
    EXPECT_EQ(Uploads(), (std::vector<std::array<int, 3>>{{3, 8, 8}, {4, 64, 64}, {3, 16, 16}}));
    EXPECT_NE(m.skinTextures[0], 0u);
    EXPECT_NE(m.skinTextures[1], 0u);
    EXPECT_NE(m.skinTextures[2], 0u);
    EXPECT_EQ(m.skinTextures[3], 0u);
}

// A skin picture that cannot be read is passed over as a missing one: one
// "damaged" line after its lookup lines, then the lookup goes on as usual.
TEST_F(SkinSlots, ADamagedSkinIsLoggedAndLookedUpFurtherAsAMissingOne)
{
    auto cut = BlankWal(16, 16);
    // Cuts the file short, so it is found but reading its picture runs past the end.
    cut.resize(900);
    Loose("models/m/cut.wal", cut);
    // The WAL before it is damaged, so this file is what fills slot 0, seen as {4, 8, 8} below.
    Loose("models/m/cut.tga", Tga32(8, 8));
    PakBuilder()
        .AddStream("models/m/bad.wal", {0x05, 1, 2}, 2000)  // a literal run longer than the stream
        .AddCompressed("models/m/good.wal", BlankWal(32, 32))
        .Write(data_ + "/pak1.pak");
    TModel m = ModelWithSkins({"models/m/cut.pcx", "models/m/bad.pcx", "models/m/good.pcx"});
    // An old texture in the slot of bad.pcx, which finds no usable file: it must be deleted and
    // the slot emptied.
    m.skinTextures[1] = 700;
    LoadModelSkins(m);

    EXPECT_NE(m.skinTextures[0], 0u);
    EXPECT_EQ(m.skinTextures[1], 0u);
    EXPECT_NE(m.skinTextures[2], 0u);
    EXPECT_EQ(Uploads(), (std::vector<std::array<int, 3>>{{4, 8, 8}, {3, 32, 32}}));
    EXPECT_EQ(Deleted(), std::vector<uint32_t>{700});
    const std::string pak = data_ + "/pak1.pak";
    const std::string wal = TempFilePath("qortemp.wal"), tga = TempFilePath("qortemp.tga");
    // A loose file is used where it lies, while a packed one is first extracted to the temporary
    // folder. After a damaged WAL the TGA is tried: cut.tga is there, bad.tga is not. good.wal
    // loads at once, so no TGA line follows it.
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "using existing file \"" + data_ + "/models/m/cut.wal\"",
                        "damaged: models/m/cut.wal (Read beyond end of file)",
                        "using existing file \"" + data_ + "/models/m/cut.tga\"",
                        "extracting \"models/m/bad.wal\" to \"" + wal + "\"",
                        "trying " + pak,
                        "damaged: models/m/bad.wal (Damaged package entry)",
                        "extracting \"models/m/bad.tga\" to \"" + tga + "\"",
                        "trying " + pak,
                        "not found: models/m/bad.tga",
                        "extracting \"models/m/good.wal\" to \"" + wal + "\"",
                        "trying " + pak,
                    }));
}

TEST_F(SkinSlots, ReloadingDeletesEveryVisitedTextureAndMakesNewOnes)
{
    Loose("models/m/a.wal", BlankWal(16, 16));
    Loose("models/m/b.tga", Tga32(16, 16));
    TModel m = ModelWithSkins({"models/m/a.wal", "models/m/b.wal"});
    LoadModelSkins(m);
    // A copy, because the second load overwrites the slots.
    const auto first = m.skinTextures;
    // Leaves only the calls of the second load to be checked.
    ClearGlCalls();
    LoadModelSkins(m);
    EXPECT_EQ(Deleted(), (std::vector<uint32_t>{first[0], first[1]}));
    EXPECT_NE(m.skinTextures[0], 0u);
    EXPECT_NE(m.skinTextures[1], 0u);
    // The names must be new, which shows that the slots were really filled again and not left as
    // they were.
    EXPECT_NE(m.skinTextures[0], first[0]);
    EXPECT_NE(m.skinTextures[1], first[1]);
}

TEST_F(SkinSlots, NothingIsWrittenOutsideThe33Slots)
{
    Loose("models/m/a.wal", BlankWal(4, 4));
    // Seven names more than there are slots; the surplus must not be written past the end of the
    // array.
    std::vector<std::string> names(40, "models/m/a.wal");
    TModel m = ModelWithSkins(names);
    LoadModelSkins(m);
    EXPECT_EQ(Uploads().size(), 33u);
    for (uint32_t slot : m.skinTextures)
        EXPECT_NE(slot, 0u);

    ClearGlCalls();
    const auto before = m.skinTextures;
    // Valid slots are 0 to 32, so 33 and -1 lie just outside at either end. Such a call must not
    // even delete a texture.
    LoadCustomSkin(m, dir_ + "/x.tga", 33);
    LoadCustomSkin(m, dir_ + "/x.tga", -1);
    EXPECT_TRUE(GlCalls().empty());
    EXPECT_EQ(m.skinTextures, before);

    TModel none = ModelWithSkins({});
    // A negative count must act as no skins at all, without a GL call.
    none.numSkins = -5;
    LoadModelSkins(none);
    EXPECT_TRUE(GlCalls().empty());
}

TEST_F(SkinSlots, ACustomSkinIsLoadedByItsExactExtension)
{
    WriteBytes(dir_ + "/c.tga", Tga32(32, 32));
    WriteBytes(dir_ + "/m.tga", Tga32(16, 16));
    // 100 x 60 needs 6000 pixels. The size also sets this upload apart from the square TGAs.
    WriteBytes(dir_ + "/c.bmp", MakeBmp24(100, 60, std::vector<uint32_t>(6000, 0x123456)));
    // Exists beside c.tga with another size, so this case fails for its extension and not for a
    // missing file. It needs a file system that tells upper and lower case apart.
    WriteBytes(dir_ + "/C.TGA", Tga32(8, 8));
    struct Case {
        const char* what;
        std::string file;
        // Decides whether slot 2 starts with texture 555 or empty, and with it whether a deletion
        // is expected.
        bool hadTexture;
        std::vector<std::array<int, 3>> uploads;
        bool textured;
        std::vector<std::string> log;  // "#" stands for the new texture name
    } cases[] = {
        {"a TGA into an empty slot", dir_ + "/c.tga", false, {{4, 32, 32}}, true, {"Skin Gl_index: #"}},
        {"a TGA over a texture", dir_ + "/c.tga", true, {{4, 32, 32}}, true, {"Skin freed", "Skin Gl_index: #"}},
        {"a model's name loads its TGA", dir_ + "/m.mvm", false, {{4, 16, 16}}, true, {"Skin Gl_index: #"}},
        {"a BMP logs nothing", dir_ + "/c.bmp", true, {{3, 100, 60}}, true, {"Skin freed"}},
        {"a missing TGA leaves 0", dir_ + "/gone.tga", true, {}, false, {"Skin freed", "Skin Gl_index: 0"}},
        {"an upper-case extension loads nothing", dir_ + "/C.TGA", true, {}, false, {"Skin freed"}},
        {"a WAL is not a custom skin", dir_ + "/c.wal", false, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TModel m = ModelWithSkins({"a", "b", "c"});
        // The old texture is deleted even when nothing is loaded in its place, as the cases with
        // hadTexture true and textured false show.
        m.skinTextures[2] = c.hadTexture ? 555 : 0;
        ClearGlCalls();
        log_.clear();
        LoadCustomSkin(m, c.file, 2);
        EXPECT_EQ(Uploads(), c.uploads);
        EXPECT_EQ(Deleted(), c.hadTexture ? std::vector<uint32_t>{555} : std::vector<uint32_t>{});
        const uint32_t slot = m.skinTextures[2];
        EXPECT_EQ(slot != 0, c.textured);
        std::vector<std::string> expectedLog;
        // Takes each line by value, so that replacing "#" leaves the table alone. "Skin Gl_index:
        // 0" has no "#" and is compared as it stands.
        for (std::string line : c.log) {
            if (auto at = line.find('#'); at != std::string::npos)
                line.replace(at, 1, std::to_string(slot));
            expectedLog.push_back(line);
        }
        std::vector<std::string> skinLines;  // without the game-file lookup's lines
        for (const auto& line : log_)
            if (line.rfind("Skin ", 0) == 0)
                skinLines.push_back(line);
        EXPECT_EQ(skinLines, expectedLog);
        // The slot next to the one loaded must stay as it was.
        EXPECT_EQ(m.skinTextures[1], 0u);
    }
}

} // namespace
