#include "mvmbuild/framepack.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

std::array<uint32_t, 3> PackLevels(int32_t version)
{
    if (version == 1)
        return {255, 255, 255};
    return {2047, 1023, 2047};
}

PositionBox BoxAround(std::span<const Vec3> positions)
{
    const std::span<const Vec3> sets[] = {positions};
    return BoxAround(std::span<const std::span<const Vec3>>(sets));
}

PositionBox BoxAround(std::span<const std::span<const Vec3>> sets)
{
    PositionBox box;
    bool first = true;
    for (auto set : sets)
        for (const Vec3& p : set) {
            for (int a = 0; a < 3; ++a) {
                if (first || p[a] < box.lo[a])
                    box.lo[a] = p[a];
                if (first || p[a] > box.hi[a])
                    box.hi[a] = p[a];
            }
            first = false;
        }
    return box;
}

namespace {

// std::round without the library call: half away from zero, exact, since a
// double's whole part and fraction are both exact. Past 2^52 every double is
// whole; NaN and infinities keep the library's answer.
double RoundHalfAway(double x)
{
    if (!(std::fabs(x) < 4503599627370496.0))
        return std::round(x);
    const double whole = static_cast<double>(static_cast<int64_t>(x));
    const double rest = x - whole;
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

// The step of `value` and how far from it that step is drawn.
inline uint32_t Step(float value, float scale, float translate, uint32_t most, double& error)
{
    if (!(scale > 0)) {
        error = std::fabs(double(DrawnValue(0, scale, translate)) - double(value));
        return 0;
    }
    const double guess = RoundHalfAway((double(value) - double(translate)) / double(scale));
    // Written so that a NaN or infinite quotient (a scale far below the
    // value) lands on 0 or `most` before it becomes an integer.
    const auto clamp = [most](double q) { return !(q > 0) ? 0u : q >= double(most) ? most : static_cast<uint32_t>(q); };
    // The quotient's rounding may be one step off what the float drawing
    // makes of it; the neighbour on the value's side decides. (The drawn
    // value never falls as the step grows, so the step on the other side
    // lies at least as far away.)
    uint32_t best = clamp(guess);
    const float drawn = DrawnValue(best, scale, translate);
    error = std::fabs(double(drawn) - double(value));
    if (drawn != value && !std::isnan(drawn)) {
        const uint32_t c = clamp(drawn > value ? guess - 1 : guess + 1);
        const double other = std::fabs(double(DrawnValue(c, scale, translate)) - double(value));
        if (other < error) {
            best = c;
            error = other;
        }
    }
    return best;
}

inline uint32_t Step(float value, float scale, float translate, uint32_t most)
{
    double error;
    return Step(value, scale, translate, most, error);
}

} // namespace

uint32_t NearestStep(float value, float scale, float translate, uint32_t most)
{
    return Step(value, scale, translate, most);
}

namespace {

// Positive floats in order of their bits are in order of their values.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
float FromBits(uint32_t b) { return std::bit_cast<float>(b); }

// The floats s in [low, high] (bits) for which q x s + translate is drawn
// exactly at `value`: one range, since the drawn value never falls as s grows.
bool ScalesDrawingAt(float value, uint32_t q, float translate, uint32_t& low, uint32_t& high)
{
    if (q == 0)
        return translate == value;
    // The first scale drawn at or past the value, and the last one not past it.
    uint32_t a = low, b = high + 1;
    while (a < b) {
        const uint32_t m = a + (b - a) / 2;
        if (DrawnValue(q, FromBits(m), translate) < value)
            a = m + 1;
        else
            b = m;
    }
    uint32_t c = a, d = high + 1;
    while (c < d) {
        const uint32_t m = c + (d - c) / 2;
        if (DrawnValue(q, FromBits(m), translate) <= value)
            c = m + 1;
        else
            d = m;
    }
    if (a >= c)
        return false;  // no scale draws it there
    low = a;
    high = c - 1;
    return true;
}

// A scale that draws every value of `axis` exactly where it lies, near
// `base`; false when there is none (the values lie on no such grid).
bool ExactScale(std::span<const std::span<const Vec3>> sets, int axis, float base, float translate, uint32_t most,
                float& scale)
{
    uint32_t low = Bits(base / 2), high = Bits(base * 2);
    for (auto set : sets)
        for (const Vec3& p : set)
            if (!ScalesDrawingAt(p[axis], Step(p[axis], base, translate, most), translate, low, high))
                return false;
    const uint32_t b = Bits(base);
    scale = FromBits(b < low ? low : b > high ? high : b);
    return true;
}

} // namespace

FramePacking PackingFor(const PositionBox& box, int32_t version, std::span<const std::span<const Vec3>> sets)
{
    const auto levels = PackLevels(version);
    FramePacking packing;
    for (int a = 0; a < 3; ++a) {
        packing.translate[a] = box.lo[a];
        // A flat axis stores 0 everywhere, drawn exactly at the low corner.
        const float extent = box.hi[a] - box.lo[a];
        if (!(extent > 0)) {
            packing.scale[a] = 1;
            continue;
        }
        const float base = extent / static_cast<float>(levels[a]);
        packing.scale[a] = base;
        // Positions unpacked from a frame lie on the grid of its scale, which
        // the rounding of the box's top corner may have moved away from the
        // quotient: that scale brings back the very same integers.
        float exact;
        if (std::isfinite(base * 2) && base / 2 > 0 && ExactScale(sets, a, base, box.lo[a], levels[a], exact))
            packing.scale[a] = exact;
    }
    return packing;
}

PackedPositions PackPositions(std::span<const Vec3> positions, const FramePacking& packing, int32_t version)
{
    PackedPositions out;
    PackPositions(positions, packing, version, out);
    return out;
}

void PackPositions(std::span<const Vec3> positions, const FramePacking& packing, int32_t version, PackedPositions& out)
{
    const auto levels = PackLevels(version);
    out.packing = packing;
    out.steps.resize(positions.size());
    double largestError = 0, largestErrorSteps = 0;
    for (int a = 0; a < 3; ++a) {
        const float scale = packing.scale[a], translate = packing.translate[a];
        const uint32_t most = levels[a];
        double axisError = 0;
        for (size_t i = 0; i < positions.size(); ++i) {
            double error;
            out.steps[i][a] = Step(positions[i][a], scale, translate, most, error);
            axisError = std::max(axisError, error);
        }
        // Dividing the axis's largest error by its scale gives the same
        // largest quotient as dividing each error: division by a positive
        // number keeps the order.
        largestError = std::max(largestError, axisError);
        largestErrorSteps = std::max(largestErrorSteps, axisError / double(scale));
    }
    out.largestError = largestError;
    out.largestErrorSteps = largestErrorSteps;
}
