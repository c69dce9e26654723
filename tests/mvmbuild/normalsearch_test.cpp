// The normal search gives the table entry with the largest dot product.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "mvmbuild/normalsearch.h"
#include "viewer/model/normals.h"

namespace {

TEST(NormalSearch, EachTableEntryFindsItself)
{
    for (int i = 0; i < kNumVertexNormals; ++i) {
        const Vec3 n{VertexNormals[i][0], VertexNormals[i][1], VertexNormals[i][2]};
        EXPECT_EQ(NearestNormalIndex(n), i);
        EXPECT_EQ(NearestNormalIndex({n[0] * 40, n[1] * 40, n[2] * 40}), i) << "length does not matter";
    }
}

TEST(NormalSearch, AgreesWithEveryDotProduct)
{
    std::mt19937 rng(5);
    std::normal_distribution<float> d(0, 1);
    for (int k = 0; k < 20000; ++k) {
        // When k is a multiple of 3, z is shrunk a thousandfold, so the direction lies almost in
        // the xy plane.
        const Vec3 v{d(rng), d(rng), d(rng) * (k % 3 == 0 ? 1e-3f : 1.f)};
        const int found = NearestNormalIndex(v);
        const double dotFound = v[0] * VertexNormals[found][0] + v[1] * VertexNormals[found][1] + v[2] * VertexNormals[found][2];
        for (int i = 0; i < kNumVertexNormals; ++i) {
            const double dot = v[0] * VertexNormals[i][0] + v[1] * VertexNormals[i][1] + v[2] * VertexNormals[i][2];
            // Compares dot products rather than indices, so either of two entries that tie is
            // accepted; the 1e-6 allows for rounding when two are almost equal.
            ASSERT_LE(dot, dotFound + 1e-6) << "direction " << v[0] << " " << v[1] << " " << v[2];
        }
    }
}

TEST(NormalSearch, NoDirectionGivesUp)
{
    EXPECT_EQ(VertexNormals[kUpNormalIndex][2], 1.f);
    // Zero makes every dot product equal and NaN makes each one NaN, so neither singles out an
    // entry; the search answers with the fixed index whose z is 1.
    for (const Vec3& v : {Vec3{0, 0, 0}, Vec3{NAN, 0, 1}, Vec3{INFINITY, 0, 0}})
        EXPECT_EQ(NearestNormalIndex(v), kUpNormalIndex);
}

} // namespace
