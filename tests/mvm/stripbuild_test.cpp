// Strips and fans: every triangle drawn exactly once, turned as it was given,
// and never more vertices sent than the greedy method sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "mvm/stripbuild.h"
#include "tests/mvm/sourcemeshes.h"

namespace {

// Turns the smallest corner to the front, so {4, 2, 9} becomes {2, 9, 4}. Rotation keeps the
// winding: (0 2 1) stays different from (0 1 2), which is how the tests notice a triangle drawn
// back to front.
IndexTriangle Canonical(IndexTriangle t)
{
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// Puts a list in an order that does not depend on the drawing order or, for triangles with three
// different corners, on the corner they start from. Duplicates are kept, so a triangle drawn twice
// or left out makes two sorted lists differ.
std::vector<IndexTriangle> Sorted(std::vector<IndexTriangle> triangles)
{
    for (auto& t : triangles)
        t = Canonical(t);
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// Triangles over few vertices: edges shared by many, repeats, both windings.
std::vector<IndexTriangle> Soup(int vertices, int triangles, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> pick(0, uint32_t(vertices - 1));
    std::vector<IndexTriangle> out;
    // Only triangles with three different corners count towards the total, so vertices must be at
    // least 3 or the loop does not end.
    while (out.size() < size_t(triangles)) {
        IndexTriangle t{pick(rng), pick(rng), pick(rng)};
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
            out.push_back(t);
    }
    return out;
}

// A disc: triangles round a centre, then a ring round that.
std::vector<IndexTriangle> Disc(uint32_t sides)
{
    std::vector<IndexTriangle> out;
    // Vertex 0 is the centre and 1 to sides the inner ring. The remainder closes the ring: with 16
    // sides, i = 15 gives {0, 1, 16}.
    for (uint32_t i = 0; i < sides; ++i)
        out.push_back({0, 1 + (i + 1) % sides, 1 + i});
    for (uint32_t i = 0; i < sides; ++i) {
        // The outer ring follows the inner one, from sides + 1. With 12 sides, i = 11 gives a =
        // 12, b = 1, c = 24, d = 13, which joins the last quad to the first.
        const uint32_t a = 1 + i, b = 1 + (i + 1) % sides, c = 1 + sides + i, d = 1 + sides + (i + 1) % sides;
        out.push_back({a, b, c});
        out.push_back({b, d, c});
    }
    return out;
}

TEST(StripBuild, CoversEveryTriangleOnceWithItsWinding)
{
    struct Case {
        const char* name;
        std::vector<IndexTriangle> triangles;
    } cases[] = {
        {"one triangle", {{{4, 2, 9}}}},
        {"a quad", {{{0, 1, 2}}, {{1, 3, 2}}}},
        {"a quad and its back", {{{0, 1, 2}}, {{1, 3, 2}}, {{0, 2, 1}}, {{1, 2, 3}}}},
        {"one triangle twice", {{{0, 1, 2}}, {{1, 2, 0}}}},
        {"corners repeated", {{{0, 0, 1}}, {{0, 1, 1}}, {{2, 2, 2}}, {{0, 1, 2}}}},
        {"a disc", Disc(12)},
        {"a full grid", Grid(10, 7, 0, false, 1)},
        {"a grid with holes", Grid(20, 20, 0.15, false, 2)},
        {"a grid with rows turned round", Grid(12, 9, 0.05, true, 3)},
        {"a grid in pieces", Grid(30, 30, 0.5, false, 4)},
        {"a large grid", Grid(90, 80, 0.02, false, 5)},
        {"few vertices, many triangles", Soup(6, 60, 6)},
        {"a soup", Soup(200, 500, 7)},
        {"a sparse soup", Soup(3000, 800, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = Sorted(c.triangles);
        uint64_t greedySent = 0;
        // Greedy goes first, since its vertex count is the limit the other method is held to.
        for (bool greedy : {true, false}) {
            const std::vector<StripList> lists = greedy ? GreedyStrips(c.triangles) : BuildStrips(c.triangles);
            std::vector<IndexTriangle> drawn;
            for (const StripList& list : lists) {
                ASSERT_GE(list.vertices.size(), 3u);
                for (const IndexTriangle& t : ListTriangles(list))
                    drawn.push_back(t);
            }
            EXPECT_EQ(Sorted(drawn), expected) << (greedy ? "greedy" : "built");
            if (greedy)
                greedySent = VerticesSent(lists);
            else
                EXPECT_LE(VerticesSent(lists), greedySent);
        }
    }
}

TEST(StripBuild, ListsDrawInGlOrder)
{
    // Strip 0 1 2 3 4: (0 1 2), (2 1 3), (2 3 4); fan 0 1 2 3: (0 1 2), (0 2 3).
    EXPECT_EQ(ListTriangles({false, {0, 1, 2, 3, 4}}),
              (std::vector<IndexTriangle>{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}));
    EXPECT_EQ(ListTriangles({true, {0, 1, 2, 3}}), (std::vector<IndexTriangle>{{0, 1, 2}, {0, 2, 3}}));
}

TEST(StripBuild, LongRunsBecomeOneList)
{
    // A strip of quads is one strip and a closed disc centre one fan, whatever order they come in.
    const auto strip = Grid(50, 1, 0, false, 9);
    EXPECT_EQ(BuildStrips(strip).size(), 1u);
    const auto disc = Disc(16);
    // Disc puts its centre triangles first, so the first 16 are the fan without the outer ring.
    std::vector<IndexTriangle> fan(disc.begin(), disc.begin() + 16);
    std::reverse(fan.begin(), fan.end());
    const auto lists = BuildStrips(fan);
    ASSERT_EQ(lists.size(), 1u);
    // The centre, 16 rim vertices, and the first rim vertex again to close the fan: 18.
    EXPECT_EQ(lists[0].vertices.size(), 18u);
}

} // namespace
