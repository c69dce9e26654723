// Exports checked by other programs: the Khronos glTF validator (installed
// into the build tree by `make test`) finds no error, and assimp reads the
// expected counts back.
#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <map>
#include <sstream>

#include "tests/support/mvmbuilder.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/export/modelexport.h"

namespace fs = std::filesystem;

namespace {

const std::string kNpmDir = std::string(QOR_BINARY_DIR) + "/npm";
const std::string kValidator = std::string(QOR_SOURCE_DIR) + "/tests/support/gltf-validate.js";

// Version 1 with two sequences over six vertices; every vertex moves.
MvmBuilder Walker(int32_t version)
{
    MvmBuilder b;
    b.Version(version).Skin("models/t/body.pcx").Skin("models/t/head.pcx").Skin("models/t/none.pcx");
    const char* names[] = {"walk1", "walk2", "walk3", "pain1", "pain2"};
    for (uint32_t f = 0; f < 5; ++f) {
        std::vector<MvmVertex> vs;
        for (uint32_t i = 0; i < 6; ++i)
            vs.push_back({i * 20 + f, (i % 3) * 30, (i / 3) * 40 + f * 2, uint8_t(i * 25)});
        b.Frame(names[f], {0.25f, 0.25f, 0.25f}, {-10, -10, -10}, vs);
    }
    b.Strip(0, {{0, 0, 0}, {1, 0.5f, 0}, {3, 0, 0.5f}, {4, 0.5f, 0.5f}, {4, 0.5f, 0.5f}, {5, 1, 1}});
    b.Fan(1, {{1, 0, 0}, {2, 1, 0}, {5, 1, 1}, {4, 0, 1}});
    b.Strip(2, {{0, 0, 0}, {2, 1, 0}, {5, 1, 1}});     // a skin that is missing
    b.Strip(99, {{3, 0, 0}, {0, 1, 0}, {5, 1, 1}});    // a slot outside the table
    return b.End();
}

// Enough vertices for 32-bit indices: 22,000 separate triangles.
MvmBuilder Large()
{
    MvmBuilder b;
    b.Skin("models/t/body.pcx");
    std::vector<MvmVertex> vs;
    for (uint32_t i = 0; i < 66000; ++i)
        vs.push_back({i % 2048, (i / 2048) * 8, (i * 7) % 2048, uint8_t(i % 162)});
    b.Frame("big1", {0.01f, 0.01f, 0.01f}, {0, 0, 0}, vs);
    b.Frame("big2", {0.02f, 0.01f, 0.01f}, {0, 0, 0}, vs);
    for (int32_t t = 0; t < 22000; ++t)
        b.Strip(0, {{t * 3, 0, 0}, {t * 3 + 1, 1, 0}, {t * 3 + 2, 0, 1}});
    return b.End();
}

struct Counts {
    int meshes, materials, animations, faces, vertices;  // vertices < 0: not checked
};

// The counts `assimp info` reports on the file as it stands (no post-processing).
Counts AssimpCounts(const std::string& file, std::string& report)
{
    const ProcessResult r = RunProgram({"/usr/bin/env", "assimp", "info", file, "--raw"});
    report = r.out + r.err;
    std::map<std::string, int> fields;
    int materials = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // "Meshes:             2"
        const auto colon = line.find(':');
        if (colon != std::string::npos && colon > 0 && line[0] != ' ') {
            const std::string value = line.substr(colon + 1);
            const auto digit = value.find_first_not_of(' ');
            if (digit != std::string::npos && std::isdigit(static_cast<unsigned char>(value[digit])))
                fields.try_emplace(line.substr(0, colon), std::atoi(value.c_str() + digit));
        }
        // "    'skin0' (prop) ...": materials by our names; assimp adds a default one of its own.
        const auto quote = line.find_first_not_of(' ');
        if (quote != std::string::npos && quote > 0 && line[quote] == '\'' &&
            (line.compare(quote, 5, "'skin") == 0 || line.compare(quote, 12, "'untextured'") == 0) &&
            line.find("' (prop)") != std::string::npos)
            ++materials;
    }
    auto field = [&](const char* name) { return fields.count(name) ? fields[name] : -1; };
    return {field("Meshes"), materials, field("Animations"), field("Faces"), field("Vertices")};
}

class ExportTools : public ::testing::Test, protected ScratchGameData {
protected:
    ExportTools() : ScratchGameData("export_tools", "models/t"), out_(dir_ + "/out")
    {
        fs::create_directories(out_);
        WriteBytes(data_ + "/models/t/body.wal", BlankWal(16, 16));
        PakBuilder()
            .AddCompressed("models/t/head.tga", MakeTga(TrueColorTga(8, 8, 32, false, [](int x, int y) {
                               return QuadrantColor(x, y, 8, 8) & 0x80FFFFFFu;
                           })))
            .Write(data_ + "/pak1.pak");
    }

    std::string Export(const MvmBuilder& b, const std::string& name, int32_t frame = 0)
    {
        TModel model;
        LoadModelFromBytes(model, b.Bytes());
        ExportOptions options;
        options.frame = frame;
        options.warn = [](const std::string&) {};
        ExportModel(model, out_ + "/" + name, options);
        return out_ + "/" + name;
    }

    std::string out_;
};

TEST_F(ExportTools, TheKhronosValidatorFindsNoError)
{
    if (!fs::exists(kNpmDir + "/node_modules/gltf-validator"))
        GTEST_SKIP() << "the glTF validator is not installed in " << kNpmDir << " (make test installs it)";
    // A name with a space and a non-ASCII letter: the buffer's and pictures' URIs are escaped.
    const std::vector<std::string> files = {Export(Walker(1), "walker1.glb"), Export(Walker(2), "mod\xC3\xA8le 2.gltf"),
                                            Export(Large(), "large.glb")};
    std::vector<std::string> args = {"/usr/bin/env", "QOR_NPM_DIR=" + kNpmDir, "node", kValidator};
    args.insert(args.end(), files.begin(), files.end());
    const ProcessResult r = RunProgram(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const auto& f : files)
        EXPECT_NE(r.out.find(f + ": 0 errors"), std::string::npos) << r.out << r.err;
}

TEST_F(ExportTools, AssimpReadsTheExpectedCounts)
{
    if (RunProgram({"/usr/bin/env", "assimp", "version"}).status != 0)
        GTEST_SKIP() << "assimp (Debian assimp-utils) is not installed";
    struct Case {
        std::string file;
        Counts expected;
    };
    // glTF: one mesh per primitive (3 skins, one without texture), one
    // animation per sequence, vertices split by texture coordinates. OBJ: one
    // mesh per material group.
    const Case cases[] = {
        {Export(Walker(1), "w1.glb"), {4, 4, 2, 4 + 2 + 1 + 1, 5 + 4 + 3 + 3}},
        {Export(Walker(2), "w2.gltf"), {4, 4, 2, 8, 15}},
        {Export(Walker(2), "w2.obj", 3), {4, 4, 0, 8, -1}},
        {Export(Large(), "large.glb"), {1, 1, 1, 22000, 66000}},
    };
    for (const Case& c : cases) {
        std::string report;
        const Counts got = AssimpCounts(c.file, report);
        EXPECT_EQ(got.meshes, c.expected.meshes) << c.file << "\n" << report;
        EXPECT_EQ(got.materials, c.expected.materials) << c.file;
        EXPECT_EQ(got.animations, c.expected.animations) << c.file;
        EXPECT_EQ(got.faces, c.expected.faces) << c.file;
        if (c.expected.vertices >= 0) {
            EXPECT_EQ(got.vertices, c.expected.vertices) << c.file;
        }
    }
}

} // namespace
