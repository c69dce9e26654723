#include "mvm/normalsearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "mvm/normals.h"

namespace {

double Dot(const double* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Directions fall into the cells of a cube around the origin: the face of
// the largest coordinate, then a kCells x kCells grid on that face. Each
// cell keeps, in table order, the entries that can be nearest to some
// direction inside it: those whose angle from the cell's middle exceeds the
// nearest entry's by at most twice the cell's angular radius. So the search
// looks at a few entries and still finds what comparing all of them finds.
constexpr int kCells = 32;

// Multiplying by the reciprocal may move a direction by a rounding across a
// cell's edge; the cells' candidate lists reach far past that.
int FaceOf(const double* d, double& u, double& v)
{
    const double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    if (ax >= ay && ax >= az) {
        const double r = 1 / ax;
        u = d[1] * r, v = d[2] * r;
        return d[0] > 0 ? 0 : 1;
    }
    if (ay >= az) {
        const double r = 1 / ay;
        u = d[0] * r, v = d[2] * r;
        return d[1] > 0 ? 2 : 3;
    }
    const double r = 1 / az;
    u = d[0] * r, v = d[1] * r;
    return d[2] > 0 ? 4 : 5;
}

// The unit direction of face point (u, v), both in -1..1.
std::array<double, 3> FacePoint(int face, double u, double v)
{
    const double s = face % 2 == 0 ? 1 : -1;
    std::array<double, 3> d{};
    if (face < 2)
        d = {s, u, v};
    else if (face < 4)
        d = {u, s, v};
    else
        d = {u, v, s};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d)
        c /= length;
    return d;
}

int CellIndex(double t) { return std::clamp(static_cast<int>((t + 1) / 2 * kCells), 0, kCells - 1); }

double Angle(const double* a, const double* b)
{
    return std::acos(std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0));
}

struct Cells {
    std::vector<uint8_t> entries;                        // every cell's candidates, one after the other
    std::array<uint32_t, 6 * kCells * kCells + 1> start{};  // where each cell's candidates begin

    Cells()
    {
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < kCells; ++i)
                for (int j = 0; j < kCells; ++j) {
                    start[size_t((face * kCells + i) * kCells + j)] = static_cast<uint32_t>(entries.size());
                    const double u0 = -1 + 2.0 * i / kCells, u1 = -1 + 2.0 * (i + 1) / kCells;
                    const double v0 = -1 + 2.0 * j / kCells, v1 = -1 + 2.0 * (j + 1) / kCells;
                    const auto middle = FacePoint(face, (u0 + u1) / 2, (v0 + v1) / 2);
                    // The cell's edges are arcs of great circles, so its
                    // farthest point from the middle is a corner.
                    double radius = 0;
                    for (double u : {u0, u1})
                        for (double v : {v0, v1})
                            radius = std::max(radius, Angle(middle.data(), FacePoint(face, u, v).data()));
                    // Angles compared through their cosines (the larger
                    // the dot product, the smaller the angle).
                    std::array<double, kNumVertexNormals> dots{};
                    double largest = -1;
                    for (int n = 0; n < kNumVertexNormals; ++n) {
                        dots[size_t(n)] = Dot(middle.data(), VertexNormals[n]);
                        largest = std::max(largest, dots[size_t(n)]);
                    }
                    // A margin for the rounding of the table and of the angles.
                    const double reach = std::acos(std::clamp(largest, -1.0, 1.0)) + 2 * radius + 1e-4;
                    const double least = reach >= std::numbers::pi ? -2.0 : std::cos(reach);
                    for (int n = 0; n < kNumVertexNormals; ++n)
                        if (dots[size_t(n)] >= least)
                            entries.push_back(static_cast<uint8_t>(n));
                }
        start.back() = static_cast<uint32_t>(entries.size());
    }
};

const Cells& CellTable()
{
    static const Cells cells;
    return cells;
}

} // namespace

uint8_t NearestNormalIndex(const Vec3& v)
{
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || (v[0] == 0 && v[1] == 0 && v[2] == 0))
        return kUpNormalIndex;
    // The length does not change which dot product is largest, so the
    // direction is compared as it is.
    const double d[3] = {v[0], v[1], v[2]};
    double u, w;
    const int face = FaceOf(d, u, w);
    const Cells& cells = CellTable();
    const size_t cell = size_t((face * kCells + CellIndex(u)) * kCells + CellIndex(w));
    const uint32_t from = cells.start[cell], to = cells.start[cell + 1];
    if (to - from == 1)
        return cells.entries[from];  // the one entry that can be nearest
    int best = -1;
    double bestDot = -INFINITY;
    for (uint32_t k = from; k < to; ++k) {
        const int n = cells.entries[k];
        const double dot = Dot(d, VertexNormals[n]);
        if (dot > bestDot || (dot == bestDot && n < best)) {
            bestDot = dot;
            best = n;
        }
    }
    return static_cast<uint8_t>(best);
}

uint8_t NearestNormals::operator()(const Vec3& v)
{
    // After a fair trial, the memory is consulted only while it answers at
    // least one search in four.
    if (asked_ >= 4096 && found_ * 4 < asked_)
        return NearestNormalIndex(v);
    ++asked_;
    const std::array<uint32_t, 3> bits{std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]),
                                       std::bit_cast<uint32_t>(v[2])};
    const uint64_t hash = (bits[0] * 0x9E3779B97F4A7C15ull) ^ (bits[1] * 0xC2B2AE3D27D4EB4Full) ^
                          (bits[2] * 0x165667B19E3779F9ull);
    Entry& e = memo_[(hash >> 40) % memo_.size()];
    if (e.index >= 0 && e.bits == bits) {
        ++found_;
        return static_cast<uint8_t>(e.index);
    }
    const uint8_t index = NearestNormalIndex(v);
    e.bits = bits;
    e.index = index;
    return index;
}
