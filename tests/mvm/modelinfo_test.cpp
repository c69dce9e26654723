// What `qormvm info` reads from a model file alone: the vertices that share
// a place in every frame with another but were kept apart for a normal
// index (hard edges), and how they come out as text and JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mvm/modelinfo.h"
#include "tests/support/mvmbuilder.h"

namespace {

// Two frames of four vertices; vertex 3 is given by each case.
std::vector<uint8_t> FourVertices(int32_t version, MvmVertex third0, MvmVertex third1)
{
    MvmBuilder b;
    b.Version(version).Skin("models/info/skin.wal");
    b.Frame("a1", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 5}, {9, 0, 0, 5}, {9, 9, 0, 5}, third0});
    b.Frame("a2", {1, 1, 1}, {0, 0, 0}, {{0, 0, 4, 5}, {9, 0, 4, 5}, {9, 9, 4, 6}, third1});
    b.Strip(0, {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}});
    return b.End().Bytes();
}

TEST(ModelInfo, VerticesKeptApartForTheirNormals)
{
    struct Case {
        const char* what;
        MvmVertex third0, third1;  // vertex 3 in each frame (vertex 0 is at (0,0,0), then (0,0,4), normal 5)
        int64_t keptApart;
    };
    const Case cases[] = {
        {"a place of its own", {0, 9, 0, 5}, {0, 9, 4, 5}, 0},
        {"on vertex 0, the same normals (a seam copy)", {0, 0, 0, 5}, {0, 0, 4, 5}, 0},
        {"on vertex 0, another normal in the first frame", {0, 0, 0, 7}, {0, 0, 4, 5}, 1},
        {"on vertex 0, another normal in the last frame", {0, 0, 0, 5}, {0, 0, 4, 9}, 1},
        {"on vertex 0 in the first frame only, another normal", {0, 0, 0, 7}, {0, 0, 5, 5}, 0},
        {"on vertex 2, whose normals it shares but in one frame", {9, 9, 0, 5}, {9, 9, 4, 5}, 1},
    };
    for (int32_t version : {1, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            const ModelInfo info = ReadModelInfo(FourVertices(version, c.third0, c.third1));
            EXPECT_EQ(info.vertices, 4);
            EXPECT_EQ(info.keptApart, c.keptApart);
        }
}

// A place held by several vertices counts each series of normals beyond
// the first once, however many vertices repeat it.
TEST(ModelInfo, EachSeriesOfNormalsAtAPlaceCountsOnce)
{
    MvmBuilder b;
    b.Version(1).Skin("models/info/skin.wal");
    // At (1,1,1): normals 3, 3, 8, 8, 12 -> three series, two kept apart.
    // At (2,2,2): normals 4, 4 -> one. Alone at (3,3,3).
    b.Frame("still", {1, 1, 1}, {0, 0, 0},
            {{1, 1, 1, 3}, {2, 2, 2, 4}, {1, 1, 1, 8}, {1, 1, 1, 3}, {3, 3, 3, 0}, {1, 1, 1, 12}, {2, 2, 2, 4}, {1, 1, 1, 8}});
    b.Strip(0, {{0, 0, 0}, {1, 1, 0}, {4, 1, 1}});
    const ModelInfo info = ReadModelInfo(b.End().Bytes());
    EXPECT_EQ(info.vertices, 8);
    EXPECT_EQ(info.keptApart, 2);

    const std::string text = ModelInfoText(info);
    EXPECT_NE(text.find("\nvertices: 8, 2 kept apart for their normals\n"), std::string::npos) << text;
    const auto doc = nlohmann::json::parse(ModelInfoJson(info));
    EXPECT_EQ(doc["vertices"]["count"], 8);
    EXPECT_EQ(doc["vertices"]["keptApartForNormals"], 2);
}

} // namespace
