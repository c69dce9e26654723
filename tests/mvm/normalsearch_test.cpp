// The normal search gives the table entry with the largest dot product.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mvm/normalsearch.h"
#include "mvm/normals.h"

namespace {

TEST(NormalSearch, EachTableEntryFindsItself)
{
    for (int i = 0; i < kNumVertexNormals; ++i) {
        const Vec3 n{VertexNormals[i][0], VertexNormals[i][1], VertexNormals[i][2]};
        EXPECT_EQ(NearestNormalIndex(n), i);
        EXPECT_EQ(NearestNormalIndex({n[0] * 40, n[1] * 40, n[2] * 40}), i) << "length does not matter";
    }
}

// The entry a search through the whole table finds: the first of the largest dot products.
int BruteForce(const Vec3& v)
{
    int best = 0;
    double bestDot = -INFINITY;
    for (int i = 0; i < kNumVertexNormals; ++i) {
        const double dot = double(v[0]) * VertexNormals[i][0] + double(v[1]) * VertexNormals[i][1] +
                           double(v[2]) * VertexNormals[i][2];
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
    }
    return best;
}

TEST(NormalSearch, AgreesWithTheWholeTable)
{
    std::mt19937 rng(5);
    std::normal_distribution<float> d(0, 1);
    std::vector<Vec3> directions;
    for (int k = 0; k < 100000; ++k)
        directions.push_back({d(rng), d(rng), d(rng) * (k % 3 == 0 ? 1e-3f : 1.f)});
    // Halfway between two neighbouring entries, and a hair to either side:
    // where the answer changes.
    std::uniform_real_distribution<float> hair(-1e-4f, 1e-4f);
    for (int a = 0; a < kNumVertexNormals; ++a)
        for (int b = a + 1; b < kNumVertexNormals; ++b) {
            const float* p = VertexNormals[a];
            const float* q = VertexNormals[b];
            if (p[0] * q[0] + p[1] * q[1] + p[2] * q[2] < 0.8f)
                continue;
            for (int k = 0; k < 4; ++k)
                directions.push_back({p[0] + q[0] + hair(rng), p[1] + q[1] + hair(rng), p[2] + q[2] + hair(rng)});
        }
    // Along the edges and corners of the cube the search divides directions by.
    for (float a : {-1.f, 1.f})
        for (float b : {-1.f, -0.5f, 0.f, 0.5f, 1.f})
            for (float c : {-1.f, 0.f, 1.f})
                directions.push_back({a, b, c}), directions.push_back({b, a, c}), directions.push_back({c, b, a});
    for (const Vec3& v : directions)
        ASSERT_EQ(NearestNormalIndex(v), BruteForce(v)) << "direction " << v[0] << " " << v[1] << " " << v[2];
}

// The remembering search answers as the plain one, whether directions
// repeat (the table's own, many times over: answered from memory), share a
// coordinate, never repeat (the memory stops being consulted), or come
// back after that; so do directions that differ in a sign or a last bit.
TEST(NormalSearch, RememberingGivesTheSameAnswers)
{
    std::mt19937 rng(9);
    std::normal_distribution<float> d(0, 1);
    std::vector<Vec3> directions;
    for (int round = 0; round < 40; ++round)
        for (int i = 0; i < kNumVertexNormals; ++i)
            directions.push_back({VertexNormals[i][0], VertexNormals[i][1], VertexNormals[i][2]});
    // Many that share one coordinate, so that some meet in the memory.
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 2000; ++k) {
            Vec3 v{d(rng), d(rng), d(rng)};
            v[size_t(axis)] = 0.25f;
            directions.push_back(v);
        }
    for (int k = 0; k < 20000; ++k)
        directions.push_back({d(rng), d(rng), d(rng)});
    for (int i = 0; i < kNumVertexNormals; ++i) {
        const float* n = VertexNormals[i];
        directions.push_back({n[0], n[1], n[2]});
        directions.push_back({-n[0], n[1], -n[2]});
        directions.push_back({std::nextafter(n[0], 2.f), n[1], n[2]});
    }
    NearestNormals nearest;
    for (const Vec3& v : directions)
        ASSERT_EQ(nearest(v), NearestNormalIndex(v)) << "direction " << v[0] << " " << v[1] << " " << v[2];
    NearestNormals fresh;
    for (size_t k = directions.size(); k-- > 0;)
        ASSERT_EQ(fresh(directions[k]), NearestNormalIndex(directions[k]));
}

TEST(NormalSearch, NoDirectionGivesUp)
{
    EXPECT_EQ(VertexNormals[kUpNormalIndex][2], 1.f);
    for (const Vec3& v : {Vec3{0, 0, 0}, Vec3{NAN, 0, 1}, Vec3{INFINITY, 0, 0}})
        EXPECT_EQ(NearestNormalIndex(v), kUpNormalIndex);
}

} // namespace
