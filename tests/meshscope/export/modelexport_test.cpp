// Exported files read back: glTF (binary and with its files beside it) through
// our own reader, OBJ and MTL as text lines, the skins' pictures, and the
// outputs that are refused without leaving anything behind.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <map>
#include <sstream>
#include <cerrno>
#include <sys/stat.h>

#include "qorwal/walfile.h"
#include "tests/support/glbreader.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "platform/fileio.h"
#include "meshscope/export/modelexport.h"
#include "mvm/normals.h"

namespace fs = std::filesystem;

namespace {

// Each of the first three vertices moves along a different axis and the fourth stays put, so a
// mixed-up axis shows as a wrong position. A shift of 3 gives (4, 2, 3), (4, 8, 6), (7, 8, 12) and
// (10, 11, 12). The last number is the normal index, vertex number times 10, which the normal
// checks rely on.
std::vector<MvmVertex> Vertices(uint32_t shift)
{
    return {{1 + shift, 2, 3, 0}, {4, 5 + shift, 6, 10}, {7, 8, 9 + shift, 20}, {10, 11, 12, 30}};
}

// Five frames in three sequences, two skin slots and one list without a
// texture; frame names with a Latin-1 byte.
MvmBuilder AnimatedModel(int32_t version)
{
    MvmBuilder b;
    b.Version(version).Skin("models/m/wal.pcx").Skin("models/m/tga.pcx");
    // The third name is split into two literals because a hex escape takes in as many hex digits
    // as follow it: "\xE91" would be read as one character.
    const char* names[] = {"walk1", "walk2", "\xE9t\xE9" "1", "walk3", "walk4"};
    // Frame f uses a shift of f * 3, so the shifts are 0, 3, 6, 9 and 12. Expected() repeats this
    // rule and the scale and translation given here, so the two must change together.
    for (uint32_t f = 0; f < 5; ++f)
        b.Frame(names[f], {0.5f, 1, 2}, {-1, 0, 1}, Vertices(f * 3));
    // Corners are given as vertex, s, t. This strip of four corners makes two triangles; the fan
    // and the last strip make one each. Slot 40 belongs to neither of the two skins.
    b.Strip(0, {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}});
    b.Fan(1, {{3, 0.25f, 0.75f}, {2, 0.5f, 0.5f}, {1, 0.75f, 0.25f}});
    b.Strip(40, {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}});
    return b.End();
}

// Model vertex i of frame f as exported: model (x, y, z) = stored x scale +
// translate, exported (y, z, x).
std::array<float, 3> Expected(uint32_t f, int i)
{
    // For frame 3 and vertex 1 the shift is 9, so the stored vertex is (4, 14, 6) and the result
    // is (14, 6 * 2 + 1, 4 * 0.5 - 1) = (14, 13, 1). Such values are exact in a float, which is
    // why callers may compare with ==.
    const MvmVertex v = Vertices(f * 3)[size_t(i)];
    return {float(v.y) * 1 + 0, float(v.z) * 2 + 1, float(v.x) * 0.5f - 1};
}

// A WAL of 4 x 2 pixels whose indexes are 0..7, each a colour of its own.
std::vector<uint8_t> ColourWal()
{
    TFast256 pic;
    pic.SetSize(4, 2);
    for (int i = 0; i < 8; ++i) {
        // The index equals the pixel number, so a picture with swapped rows or columns shows wrong
        // colours. Pixel 7 gets (210, 45, 35), and no component leaves the range of a byte.
        pic.Pixels[size_t(i)] = uint8_t(i);
        pic.Palette[size_t(i)].r = uint8_t(i * 30);
        pic.Palette[size_t(i)].g = uint8_t(255 - i * 30);
        pic.Palette[size_t(i)].b = uint8_t(i * 5);
    }
    return WalBytes("wal.wal", pic);
}

QImage PngImage(const std::vector<uint8_t>& bytes)
{
    // Naming the format makes other picture formats fail. A failed read gives a null image of size
    // 0 x 0, which the callers' size checks catch.
    return QImage::fromData(bytes.data(), int(bytes.size()), "PNG");
}

// The image of a material's base colour texture.
const nlohmann::json& ImageOf(const GltfRead& g, const nlohmann::json& material)
{
    // glTF goes from the material to a texture and from there to an image. The material must have
    // a base colour texture, as looking up an absent key in a const json object is undefined. The
    // result refers into g, which has to outlive it.
    const size_t texture = material["pbrMetallicRoughness"]["baseColorTexture"]["index"].get<size_t>();
    return g.json["images"][g.json["textures"][texture]["source"].get<size_t>()];
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before lists are compared.
    // Folders are listed too, and contents are not looked at.
    std::sort(names.begin(), names.end());
    return names;
}

// Provides game data in which the two skins of AnimatedModel() come from different sources, one a
// loose file and one a package, plus an output folder that starts empty. gtest builds a new
// fixture for each test, so warnings do not carry over.
class ModelExport : public ::testing::Test, protected ScratchGameData {
protected:
    ModelExport() : ScratchGameData("model_export", "models/m"), out_(dir_ + "/out")
    {
        fs::create_directories(out_);
        // The model names its skins as .pcx, while the data holds a .wal and a .tga of the same
        // base name. The export has to find these replacements.
        WriteBytes(data_ + "/models/m/wal.wal", ColourWal());
        PakBuilder()
            .AddCompressed("models/m/tga.tga", MakeTga(TrueColorTga(4, 4, 32, false, [](int x, int y) {
                               return QuadrantColor(x, y, 4, 4);
                           })))
            .Write(data_ + "/pak1.pak");
        options_.warn = [this](const std::string& text) { warnings_.push_back(text); };
    }

    // The builder's bytes pass through the real loader, so what is exported is a model as loaded
    // and not a hand-filled structure.
    TModel Model(const MvmBuilder& b)
    {
        TModel m;
        LoadModelFromBytes(m, b.Bytes());
        return m;
    }

    std::string out_;
    ExportOptions options_;
    std::vector<std::string> warnings_;
};

// Works without knowing the order of the exported vertices: each one is first identified by its
// frame 0 position and then followed through the morph targets.
TEST_F(ModelExport, GlbHoldsFrameZeroAsBaseAndEveryFrameAsAMorphTarget)
{
    for (int32_t version : {1, 2}) {
        const std::string path = out_ + "/v" + std::to_string(version) + ".glb";
        // The returned list names the files written. A .glb carries its buffer and pictures
        // inside, so it is one path.
        EXPECT_EQ(ExportModel(Model(AnimatedModel(version)), path, options_), std::vector<std::string>{path});
        const GltfRead g = ReadGlb(ReadBytes(path));
        const auto& mesh = g.json["meshes"][0];
        ASSERT_EQ(mesh["primitives"].size(), 3u);

        for (const auto& prim : mesh["primitives"]) {
            const auto base = g.Floats(prim["attributes"]["POSITION"]);
            const auto normals = g.Floats(prim["attributes"]["NORMAL"]);
            // Frame 0 has a target of its own although it equals the base; its deltas are zero.
            // Target numbers therefore equal frame numbers.
            ASSERT_EQ(prim["targets"].size(), 5u);
            // Which model vertex each exported vertex is: found from frame 0.
            std::vector<int> vertexOf;
            // Matching by position is unambiguous because the four vertices of frame 0 lie in
            // different places: (2, 7, -0.5), (5, 13, 1), (8, 19, 2.5) and (11, 25, 4).
            for (size_t v = 0; v < base.size() / 3; ++v) {
                int found = -1;
                for (int i = 0; i < 4; ++i)
                    if (Expected(0, i) == std::array<float, 3>{base[v * 3], base[v * 3 + 1], base[v * 3 + 2]})
                        found = i;
                ASSERT_GE(found, 0) << "vertex " << v << " is no vertex of frame 0";
                vertexOf.push_back(found);
                // Vertex number times 10 is the normal index set in Vertices(). The components are
                // reordered to (y, z, x) just like the positions; otherwise the lighting would not
                // fit the turned model.
                const float* n = VertexNormals[found * 10];
                EXPECT_EQ((std::array<float, 3>{normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]}),
                          (std::array<float, 3>{n[1], n[2], n[0]}));
            }
            for (uint32_t f = 0; f < 5; ++f) {
                // Targets hold differences from the base. Vertex 0 in frame 2 has a stored x of 7,
                // exported as z = 2.5; the base has -0.5, so its delta is 3.
                const auto delta = g.Floats(prim["targets"][f]["POSITION"]);
                const auto normalDelta = g.Floats(prim["targets"][f]["NORMAL"]);
                ASSERT_EQ(delta.size(), base.size());
                for (size_t v = 0; v < vertexOf.size(); ++v) {
                    const auto want = Expected(f, vertexOf[v]);
                    for (size_t c = 0; c < 3; ++c)
                        EXPECT_FLOAT_EQ(base[v * 3 + c] + delta[v * 3 + c], want[c])
                            << "version " << version << " frame " << f << " vertex " << v;
                }
                for (float d : normalDelta)
                    EXPECT_EQ(d, 0.0f);  // the fixture's normals do not change between frames
            }
        }
        // With all weights at zero a viewer that plays no animation shows the base mesh, which is
        // frame 0.
        EXPECT_EQ(mesh["weights"], nlohmann::json(std::vector<float>(5, 0.0f)));
    }
}

TEST_F(ModelExport, TargetNamesAndOneWeightsAnimationPerSequence)
{
    const std::string path = out_ + "/anim.glb";
    ExportModel(Model(AnimatedModel(2)), path, options_);
    const GltfRead g = ReadGlb(ReadBytes(path));
    // Frame names arrive as Latin-1 and JSON needs UTF-8, so the byte E9 becomes the pair C3 A9.
    EXPECT_EQ(g.json["meshes"][0]["extras"]["targetNames"],
              nlohmann::json({"walk1", "walk2", "\xC3\xA9t\xC3\xA9" "1", "walk3", "walk4"}));

    struct Sequence {
        std::string name;
        int first, count;
    };
    // A sequence is a run of neighbouring frames whose names agree once the trailing number is
    // dropped. The run of walk3 and walk4 is cut off from the first by another name, so it becomes
    // a sequence of its own, and " #2" keeps the animation names distinct.
    const Sequence expected[] = {{"walk", 0, 2}, {"\xC3\xA9t\xC3\xA9", 2, 1}, {"walk #2", 3, 2}};
    const auto& animations = g.json["animations"];
    ASSERT_EQ(animations.size(), 3u);
    for (size_t a = 0; a < 3; ++a) {
        const auto& anim = animations[a];
        const Sequence& s = expected[a];
        EXPECT_EQ(anim["name"], s.name);
        ASSERT_EQ(anim["channels"].size(), 1u);
        EXPECT_EQ(anim["channels"][0]["target"], nlohmann::json({{"node", 0}, {"path", "weights"}}));
        const auto& sampler = anim["samplers"][anim["channels"][0]["sampler"].get<size_t>()];
        EXPECT_EQ(sampler["interpolation"], "LINEAR");
        const auto times = g.Floats(sampler["input"]);
        const auto weights = g.Floats(sampler["output"]);
        ASSERT_EQ(times.size(), size_t(s.count));
        // The output is one flat list with five weights, one per target, for every key. Key k
        // starts at k * 5.
        ASSERT_EQ(weights.size(), size_t(s.count) * 5);
        for (int k = 0; k < s.count; ++k) {
            // Keys are 1/15 of a second apart and each animation starts at time 0, even when its
            // first frame is not frame 0.
            EXPECT_FLOAT_EQ(times[size_t(k)], float(k) / 15) << s.name << " key " << k;
            // At a key exactly one target has weight 1. For "walk #2", key 1 is frame 4, so
            // element 1 * 5 + 4 = 9 is the 1. Linear interpolation then blends between
            // neighbouring frames.
            for (int f = 0; f < 5; ++f)
                EXPECT_EQ(weights[size_t(k * 5 + f)], f == s.first + k ? 1.0f : 0.0f) << s.name << " key " << k;
        }
    }
}

TEST_F(ModelExport, EveryAccessorHasAViewAndPositionsCarryTheirBounds)
{
    const std::string path = out_ + "/a.glb";
    ExportModel(Model(AnimatedModel(2)), path, options_);
    const GltfRead g = ReadGlb(ReadBytes(path));
    // glTF lets an accessor without a view stand for zeros. The all-zero targets must not use that
    // shortcut here.
    for (const auto& a : g.json["accessors"])
        EXPECT_TRUE(a.contains("bufferView")) << a.dump();
    // Float data has to start at a multiple of its component size, which is 4 bytes.
    for (const auto& view : g.json["bufferViews"])
        EXPECT_EQ(view["byteOffset"].get<uint64_t>() % 4, 0u);
    // glTF requires min and max on position accessors. For a target they bound the deltas, not the
    // resulting positions, so base and targets are checked in the same way.
    for (const auto& prim : g.json["meshes"][0]["primitives"]) {
        std::vector<int> positions = {prim["attributes"]["POSITION"].get<int>()};
        for (const auto& t : prim["targets"])
            positions.push_back(t["POSITION"]);
        for (int accessor : positions) {
            const auto values = g.Floats(accessor);
            const auto& a = g.json["accessors"][size_t(accessor)];
            for (size_t c = 0; c < 3; ++c) {
                float lo = values[c], hi = values[c];
                // Starting at c with a step of 3 visits one component of each vertex. The
                // comparison below is exact, so the bounds must survive being written as text and
                // read back.
                for (size_t i = c; i < values.size(); i += 3)
                    lo = std::min(lo, values[i]), hi = std::max(hi, values[i]);
                EXPECT_EQ(a["min"][c].get<float>(), lo);
                EXPECT_EQ(a["max"][c].get<float>(), hi);
            }
        }
    }
}

TEST_F(ModelExport, SkinsBecomeMaterialsWithThePicturesTheViewerLoads)
{
    const std::string path = out_ + "/skins.glb";
    ExportModel(Model(AnimatedModel(2)), path, options_);
    // The list in slot 40 gets no warning because it lies outside the slot table. A slot inside
    // the table that has no name does get one, as slot 5 shows in the test of missing skins.
    EXPECT_TRUE(warnings_.empty());
    const GltfRead g = ReadGlb(ReadBytes(path));
    const auto& prims = g.json["meshes"][0]["primitives"];
    // Slot 0: the loose WAL, its palette colours, first row on top.
    const auto& m0 = g.json["materials"][prims[0]["material"].get<size_t>()];
    EXPECT_EQ(m0["name"], "skin0");
    const auto& img0 = ImageOf(g, m0);
    // The image is named after the file that was found, not after the .pcx name in the model.
    EXPECT_EQ(img0["name"], "models/m/wal.wal");
    EXPECT_EQ(img0["mimeType"], "image/png");
    const QImage wal = PngImage(g.ViewBytes(img0["bufferView"]));
    ASSERT_EQ(wal.size(), QSize(4, 2));
    // Pixel i is at column i % 4 and row i / 4. Pixel 5 is at (1, 1) and has the colour (150, 105,
    // 25).
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(wal.pixel(i % 4, i / 4), qRgb(i * 30, 255 - i * 30, i * 5)) << "pixel " << i;
    EXPECT_FALSE(m0.contains("alphaMode"));

    // Slot 1: the TGA from the package, stored bottom row first, shown the right way up, with alpha.
    const auto& m1 = g.json["materials"][prims[1]["material"].get<size_t>()];
    EXPECT_EQ(m1["name"], "skin1");
    // This mode makes a viewer cut out pixels by their alpha; the WAL above has no transparent
    // pixels and must leave the mode out.
    EXPECT_EQ(m1["alphaMode"], "MASK");
    const auto& img1 = ImageOf(g, m1);
    const QImage tga = PngImage(g.ViewBytes(img1["bufferView"]));
    // The pixel values below are written as 0xAARRGGBB, so the leading FF is full opacity.
    ASSERT_EQ(tga.size(), QSize(4, 4));
    EXPECT_EQ(tga.pixel(0, 0), 0xFFFF0000u);  // top left red
    EXPECT_EQ(tga.pixel(3, 0), 0xFF00FF00u);  // top right green
    EXPECT_EQ(tga.pixel(0, 3), 0xFF0000FFu);  // bottom left blue

    // The list outside the slot table: a material without a texture.
    const auto& m2 = g.json["materials"][prims[2]["material"].get<size_t>()];
    EXPECT_EQ(m2["name"], "untextured");
    EXPECT_FALSE(m2["pbrMetallicRoughness"].contains("baseColorTexture"));

    // The texture coordinates are the lists' own (t = 0 is the picture's top row).
    const auto uv = g.Floats(prims[1]["attributes"]["TEXCOORD_0"]);
    // The corners keep the order of the fan, (3, 2, 1), with s and t unchanged. The OBJ output
    // differs in both respects.
    EXPECT_EQ(uv, (std::vector<float>{0.25f, 0.75f, 0.5f, 0.5f, 0.75f, 0.25f}));
}

TEST_F(ModelExport, AMissingOrDamagedSkinGivesAWarningAndTheOthersAreStillFound)
{
    // Skin 0 is missing, skin 1 has a damaged WAL and a TGA, skin 2 is a loose WAL.
    WriteBytes(data_ + "/models/m/bad.wal", std::vector<uint8_t>(40, 7));
    WriteBytes(data_ + "/models/m/bad.tga", MakeTga(TrueColorTga(2, 2, 24, true, [](int, int) { return 0xFF102030u; })));
    MvmBuilder b;
    b.Skin("models/m/none.pcx").Skin("models/m/bad.pcx").Skin("models/m/wal.pcx");
    b.Frame("f", {1, 1, 1}, {0, 0, 0}, Vertices(0));
    // Slots 0 to 2 have names and slot 5 has none. Using all four covers a missing file, a damaged
    // file with a replacement, a plain success and an unnamed slot in one export.
    for (int32_t slot : {0, 1, 2, 5})
        b.Strip(slot, {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}});
    const std::string path = out_ + "/partial.glb";
    ExportModel(Model(b.End()), path, options_);

    // The damaged WAL of skin 1 is absent from this list, since the TGA took its place and no
    // triangle lost its texture. The damage is reported in the log instead.
    EXPECT_EQ(warnings_, (std::vector<std::string>{
                             "skin 0 (models/m/none.pcx) was not found; its triangles have no texture",
                             "the model names no skin 5; its triangles have no texture"}));
    EXPECT_NE(std::find(log_.begin(), log_.end(), "damaged: models/m/bad.wal (Read beyond end of file)"), log_.end());
    const GltfRead g = ReadGlb(ReadBytes(path));
    std::vector<bool> textured;
    // The materials follow the lists in order, here slots 0, 1, 2 and 5.
    for (const auto& m : g.json["materials"])
        textured.push_back(m["pbrMetallicRoughness"].contains("baseColorTexture"));
    EXPECT_EQ(textured, (std::vector<bool>{false, true, true, false}));
    // Skins without a picture take no image entry, so image numbers are not skin numbers: skin 1
    // is image 0.
    EXPECT_EQ(g.json["images"][0]["name"], "models/m/bad.tga");
    EXPECT_EQ(g.json["images"][1]["name"], "models/m/wal.wal");
}

TEST_F(ModelExport, GltfWritesItsBufferAndSkinsBesideIt)
{
    // The space in the name matters: the main file keeps it, while the files beside it get an
    // underscore, so their names can serve as URIs without escaping.
    const std::string path = out_ + "/my model.gltf";
    const auto written = ExportModel(Model(AnimatedModel(1)), path, options_);
    EXPECT_EQ(written, (std::vector<std::string>{path, out_ + "/my_model.bin", out_ + "/my_model_skin0.png",
                                                 out_ + "/my_model_skin1.png"}));
    // Comparing the whole folder also shows that no temporary files remain.
    EXPECT_EQ(FilesIn(out_), (std::vector<std::string>{"my model.gltf", "my_model.bin", "my_model_skin0.png",
                                                       "my_model_skin1.png"}));
    for (const auto& f : written)
        EXPECT_NE(std::find(log_.begin(), log_.end(), "Exported: " + f), log_.end()) << f;

    const GltfRead g = ReadGltfFile(path);
    EXPECT_EQ(g.json["buffers"][0]["uri"], "my_model.bin");
    EXPECT_EQ(g.json["images"][0]["uri"], "my_model_skin0.png");
    EXPECT_EQ(g.json["nodes"][0]["name"], "my model");
    EXPECT_EQ(PngImage(ReadBytes(out_ + "/my_model_skin0.png")).size(), QSize(4, 2));
    // The same document as the binary form, but for where the buffer and pictures live.
    ExportModel(Model(AnimatedModel(1)), out_ + "/my model.glb", options_);
    const GltfRead glb = ReadGlb(ReadBytes(out_ + "/my model.glb"));
    EXPECT_EQ(g.json["accessors"].size(), glb.json["accessors"].size());
    // The samplers refer to accessors by number, so equal animations mean that both forms number
    // their accessors alike.
    EXPECT_EQ(g.json["animations"], glb.json["animations"]);
    const auto& prim = g.json["meshes"][0]["primitives"][0];
    EXPECT_EQ(g.Floats(prim["targets"][4]["POSITION"]), glb.Floats(prim["targets"][4]["POSITION"]));
}

TEST_F(ModelExport, ObjHoldsTheChosenFrameWithItsMaterials)
{
    // Frames count from 0, so this is "walk3", which has a shift of 9.
    options_.frame = 3;
    options_.name = "two\nlines";  // a line break would end the "o" line early
    const std::string path = out_ + "/frame.obj";
    const auto written = ExportModel(Model(AnimatedModel(2)), path, options_);
    EXPECT_EQ(written, (std::vector<std::string>{path, out_ + "/frame.mtl", out_ + "/frame_skin0.png",
                                                 out_ + "/frame_skin1.png"}));

    std::vector<std::array<float, 3>> v, vn;
    std::vector<std::array<float, 2>> vt;
    // Grouping by the latest "usemtl" lets the face checks below work whatever the order of the
    // materials in the file.
    std::map<std::string, std::vector<std::array<int, 3>>> faces;  // by material, as v indexes
    std::string material, mtllib;
    std::istringstream obj(ReadText(path));
    for (std::string line; std::getline(obj, line);) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "v" || key == "vn") {
            std::array<float, 3> x{};
            in >> x[0] >> x[1] >> x[2];
            (key == "v" ? v : vn).push_back(x);
        } else if (key == "vt") {
            std::array<float, 2> x{};
            in >> x[0] >> x[1];
            vt.push_back(x);
        } else if (key == "usemtl") {
            in >> material;
        } else if (key == "mtllib") {
            in >> mtllib;
        } else if (key == "f") {
            std::array<int, 3> face{};
            for (int& corner : face) {
                std::string ref;
                in >> ref;
                int a = 0, b = 0, c = 0;
                ASSERT_EQ(std::sscanf(ref.c_str(), "%d/%d/%d", &a, &b, &c), 3) << line;
                // The export gives each vertex its own position, texture coordinate and normal
                // under one shared number. That is why the three lists must have equal lengths,
                // and why one index per corner is enough to keep.
                EXPECT_TRUE(a == b && b == c) << line;
                corner = a;
            }
            faces[material].push_back(face);
        }
    }
    EXPECT_EQ(mtllib, "frame.mtl");
    EXPECT_NE(ReadText(path).find("\no two_lines\n"), std::string::npos);
    ASSERT_EQ(v.size(), vt.size());
    ASSERT_EQ(v.size(), vn.size());
    EXPECT_EQ(faces["skin0"].size(), 2u);
    EXPECT_EQ(faces["skin1"].size(), 1u);
    EXPECT_EQ(faces["untextured"].size(), 1u);
    // Every vertex is one of frame 3's, at its place.
    for (const auto& p : v) {
        bool found = false;
        for (int i = 0; i < 4; ++i)
            found = found || Expected(3, i) == p;
        EXPECT_TRUE(found) << p[0] << " " << p[1] << " " << p[2];
    }
    // The fan of slot 1 over (3, 2, 1) with t turned for OBJ: (0.25, 1 - 0.75) ...
    const auto& fan = faces["skin1"][0];
    // OBJ numbers vertices from 1, hence the - 1. The fan (3, 2, 1) arrives as 3, 1, 2: the last
    // two corners are swapped, which reverses the winding.
    EXPECT_EQ(v[size_t(fan[0] - 1)], Expected(3, 3));
    EXPECT_EQ(v[size_t(fan[1] - 1)], Expected(3, 1));
    EXPECT_EQ(v[size_t(fan[2] - 1)], Expected(3, 2));
    // OBJ counts t from the bottom of the picture, so vertex 3 goes from 0.75 to 0.25 and vertex 1
    // from 0.25 to 0.75.
    EXPECT_EQ(vt[size_t(fan[0] - 1)], (std::array<float, 2>{0.25f, 0.25f}));
    EXPECT_EQ(vt[size_t(fan[1] - 1)], (std::array<float, 2>{0.75f, 0.75f}));

    const std::string mtl = ReadText(out_ + "/frame.mtl");
    // The texture is multiplied by Kd, so white leaves its colours as they are.
    EXPECT_NE(mtl.find("newmtl skin0\nKd 1 1 1\nmap_Kd frame_skin0.png\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("newmtl skin1\nKd 1 1 1\nmap_Kd frame_skin1.png\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("newmtl untextured\nKd 1 1 1\n"), std::string::npos) << mtl;
}

TEST_F(ModelExport, RefusedOutputsLeaveEveryFileAsItWas)
{
    const TModel model = Model(AnimatedModel(2));
    // Files of an earlier export that a failed one must not touch.
    WriteBytes(out_ + "/old.obj", {'o', 'l', 'd'});
    WriteBytes(out_ + "/old.mtl", {'m', 't', 'l'});
    // Folders occupy names that an export needs: the .gltf itself, the buffer beside busy.gltf,
    // and the last picture of busy.obj. A file cannot replace a folder.
    fs::create_directories(out_ + "/dir.gltf");
    fs::create_directories(out_ + "/busy.bin");
    fs::create_directories(out_ + "/busy_skin1.png");
    const std::vector<std::string> before = FilesIn(out_);

    struct Case {
        const char* what;
        std::string path;
        std::string error;
    };
    // Error 21 is EISDIR on Linux. The last two cases fail on a companion file, so the main file
    // must not appear either, although its own name is free.
    const Case cases[] = {
        {"an unknown extension", out_ + "/model.fbx",
         "Cannot export to \"" + out_ + "/model.fbx\": the name must end in .glb, .gltf or .obj"},
        {"an extension in capitals", out_ + "/model.GLB",
         "Cannot export to \"" + out_ + "/model.GLB\": the name must end in .glb, .gltf or .obj"},
        {"a missing folder", out_ + "/none/model.glb", "File not found"},
        {"a folder in the way", out_ + "/dir.gltf", "I/O error 21"},
        {"a folder in the way of the buffer", out_ + "/busy.gltf", "I/O error 21"},
        {"a folder in the way of the last picture", out_ + "/busy.obj", "I/O error 21"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorTextOf([&] { ExportModel(model, c.path, options_); }), c.error) << c.what;
    // One comparison after all the cases is enough, as anything left by any of them would still be
    // in the folder.
    EXPECT_EQ(FilesIn(out_), before);

    // Putting any of the four files in place fails: those already there go
    // back (the replaced .obj and .mtl get their old content, a new picture goes).
    for (int failing = 1; failing <= 4; ++failing) {
        // The count restarts in each round, so round 3 lets two files go into place and fails the
        // third.
        int renames = 0;
        // The callback returns an errno value, or 0 to let the step go ahead. Other steps do not
        // raise the count, and since the count equals the chosen number just once, later renames
        // are not made to fail.
        SetAtomicWriteFault([&](AtomicWriteStep step) {
            return step == AtomicWriteStep::Rename && ++renames == failing ? ENOSPC : 0;
        });
        EXPECT_EQ(ErrorTextOf([&] { ExportModel(model, out_ + "/old.obj", options_); }), "Disk full") << failing;
        // The callback refers to the local variables of this round, so it has to be removed before
        // they go out of scope.
        SetAtomicWriteFault({});
        EXPECT_EQ(FilesIn(out_), before) << failing;
    }
    // FilesIn() compares names alone, so the restored contents need a check of their own.
    EXPECT_EQ(ReadBytes(out_ + "/old.obj"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ReadBytes(out_ + "/old.mtl"), (std::vector<uint8_t>{'m', 't', 'l'}));

    // A read-only file is not replaced, even by root.
    ::chmod((out_ + "/old.mtl").c_str(), 0444);
    // On POSIX a rename needs write permission for the folder, not for the file being replaced, so
    // the export has to test the file's own mode. The .obj is writable and still stays as it was,
    // because its .mtl is refused.
    EXPECT_EQ(ErrorTextOf([&] { ExportModel(model, out_ + "/old.obj", options_); }), "File access denied");
    EXPECT_EQ(FilesIn(out_), before);
    EXPECT_EQ(ReadBytes(out_ + "/old.obj"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(ModelExport, ReplacingFilesKeepsTheirPermissions)
{
    WriteBytes(out_ + "/keep.obj", {'x'});
    ::chmod((out_ + "/keep.obj").c_str(), 0640);
    ExportModel(Model(AnimatedModel(2)), out_ + "/keep.obj", options_);
    struct stat st {};
    ASSERT_EQ(::stat((out_ + "/keep.obj").c_str(), &st), 0);
    // A file put in place by renaming is a new one with its own mode, so the old mode has to be
    // carried over. The mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The old file held one byte, so a larger size proves that it was really replaced and the mode
    // was not merely left alone.
    EXPECT_GT(st.st_size, 100);
}

} // namespace
