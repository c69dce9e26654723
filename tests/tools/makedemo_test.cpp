// The demo data that `make run`, the README's pictures and its examples use:
// a figure that walks and stands, with both skin lookups (a package entry
// and a loose file) and the frame names the README's commands give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tests/support/testsupport.h"
#include "meshscope/gamedata/qorwals.h"
#include "mvm/framearrays.h"
#include "mvm/models.h"
#include "mvm/sequences.h"

namespace {

class Demo : public ScratchGameData, public ::testing::Test {
protected:
    Demo() : ScratchGameData("makedemo", "")
    {
        const ProcessResult run = RunProgram({QOR_BINARY_DIR "/tools/makedemo", data_});
        EXPECT_EQ(run.status, 0) << run.err;
        LoadModel(model_, data_ + "/demo.mvm");
    }

    FrameArrays Frame(int32_t frame)
    {
        FrameArrays arrays;
        DecodeFrameArrays(model_, frame, arrays);
        return arrays;
    }

    TModel model_;
};

// The largest distance any vertex moves between two frames.
float LargestMove(const FrameArrays& a, const FrameArrays& b)
{
    float most = 0;
    for (size_t i = 0; i + 2 < a.positions.size(); i += 3)
        most = std::max(most, std::hypot(a.positions[i] - b.positions[i], a.positions[i + 1] - b.positions[i + 1],
                                         a.positions[i + 2] - b.positions[i + 2]));
    return most;
}

// How far apart the feet are, front to back: the spread of the forward
// coordinate (GL z) among the vertices near the lowest one.
float Stride(const FrameArrays& a)
{
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = 0; i + 2 < a.positions.size(); i += 3)
        if (a.positions[i + 1] < a.bounds.min[1] + 3) {
            lo = std::min(lo, a.positions[i + 2]);
            hi = std::max(hi, a.positions[i + 2]);
        }
    return hi - lo;
}

} // namespace

TEST_F(Demo, AFigureWalksAndStandsInLoops)
{
    ASSERT_TRUE(model_.HasModel());
    std::vector<std::string> labels;
    for (const FrameSequence& s : SplitSequences(model_))
        labels.push_back(SequenceLabel(s));
    EXPECT_EQ(labels, (std::vector<std::string>{"walk (8)", "stand (4)"}));
    EXPECT_EQ(FrameName(model_, 3), "walk04");  // README: meshscope --render ... --frame walk04

    // Upright in every frame: about 56 units high, narrower than high.
    for (int32_t f = 0; f < model_.numFrames; ++f) {
        const FrameBounds b = Frame(f).bounds;
        const float high = b.max[1] - b.min[1], wide = b.max[0] - b.min[0];
        EXPECT_TRUE(high > 52 && high < 62) << FrameName(model_, f) << " is " << high << " high";
        EXPECT_LT(wide, high * 0.6f) << FrameName(model_, f);
    }

    // Every step of each sequence moves, and the step from the last frame
    // back to the first is no bigger than the others: the loops do not jump.
    for (const FrameSequence& s : SplitSequences(model_)) {
        float largest = 0;
        for (int32_t f = s.first; f < s.Last(); ++f) {
            const float move = LargestMove(Frame(f), Frame(f + 1));
            EXPECT_GT(move, 0.5f) << s.name << " from frame " << f;
            largest = std::max(largest, move);
        }
        EXPECT_LE(LargestMove(Frame(s.Last()), Frame(s.first)), largest * 1.05f) << s.name;
    }

    // A stride: the feet pass each other, then stand well apart.
    EXPECT_LT(Stride(Frame(0)), 8.f);
    EXPECT_GT(Stride(Frame(2)), 15.f);
    EXPECT_GT(Stride(Frame(6)), 15.f);
    EXPECT_LT(Stride(Frame(8)), 8.f);  // standing
}

TEST_F(Demo, ItsSkinsComeFromThePackageAndALooseFile)
{
    ASSERT_EQ(model_.numSkins, 2);
    EXPECT_EQ(SkinName(model_, 0), "models/demo/body.wal");
    EXPECT_EQ(SkinName(model_, 1), "models/demo/overalls.tga");
    EXPECT_TRUE(InPakFiles("models/demo/body.wal"));
    EXPECT_FALSE(std::filesystem::exists(LoosePath("models/demo/body.wal")));
    EXPECT_FALSE(InPakFiles("models/demo/overalls.tga"));
    EXPECT_TRUE(GameFileExists("models/demo/overalls.tga"));

    RgbPicture body;
    ASSERT_TRUE(ReadWalRgb("models/demo/body.wal", body));
    EXPECT_EQ(body.width, 256);
    EXPECT_EQ(body.height, 256);
    // The texture coordinates stay on the skin.
    for (int32_t f : {0, 11}) {
        const FrameArrays a = Frame(f);
        ASSERT_FALSE(a.texCoords.empty());
        for (float st : a.texCoords)
            EXPECT_TRUE(st > 0 && st < 1) << st;
    }
}
