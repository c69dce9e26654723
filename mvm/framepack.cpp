#include "mvm/framepack.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    for (auto set : sets) {
        if (set.empty())
            continue;
        if (first) {
            box.lo = box.hi = set[0];
            first = false;
        }
        // Written as the processor's minimum and maximum, without branches.
        for (const Vec3& p : set)
            for (int a = 0; a < 3; ++a) {
                box.lo[a] = p[a] < box.lo[a] ? p[a] : box.lo[a];
                box.hi[a] = p[a] > box.hi[a] ? p[a] : box.hi[a];
            }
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

// Steps of many values on one axis. The quotient is taken with the scale's
// reciprocal, within a few units in the last place of the division. A
// quotient farther from halfway between two steps than the drawing's
// rounding can move a drawn value has its nearest step in the one it
// rounds to; those nearer halfway, and any far outside the box, go the
// exact way (Step), which weighs the neighbours. The answers are the same.
class AxisSteps {
public:
    AxisSteps(float scale, float translate, uint32_t most)
        : scale_(scale), translate_(translate), most_(most)
    {
        if (!(scale > 0) || !std::isfinite(scale))
            return;
        fast_ = true;
        reciprocal_ = 1 / double(scale);
        // How far, in steps, a drawn value may lie from q x scale +
        // translate computed exactly, for any q of 0..most + 1: the float
        // product and sum each round by at most half a unit in the last
        // place of what they give (and by a denormal's least step near 0).
        const double s = scale, largest = std::fabs(double(translate)) + (double(most) + 1) * s;
        slack_ = (0x1p-23 * largest * 1.01 + 0x1p-148) / s;
        // Twice that on either side, and a hair for the quotient's rounding;
        // past half a step every value goes the exact way.
        within_ = std::max(0.0, 0.5 - (2 * slack_ + 1e-9));
    }

    // Whether no two steps can be drawn at one value: the drawing's
    // rounding moves each by less than a quarter of a step.
    bool StepsDrawnApart() const { return fast_ && slack_ < 0.25; }

    // The steps of one axis of `positions` into `steps`; the largest error.
    // The fast way takes two values at a time on SSE2 registers (every
    // x86-64 processor has them), without branches; the values it leaves go
    // the exact way.
    double Many(std::span<const Vec3> positions, int axis, std::vector<PackedVertex>& steps) const
    {
        double largest = 0;
        size_t i = 0;
#ifdef __SSE2__
        if (fast_) {
            const __m128d t = _mm_set1_pd(translate_), reciprocal = _mm_set1_pd(reciprocal_);
            const __m128d round = _mm_set1_pd(0x1.8p52), far = _mm_set1_pd(1e6), within = _mm_set1_pd(within_);
            const __m128d top = _mm_set1_pd(most_), zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0);
            const __m128 scale = _mm_set1_ps(scale_), translate = _mm_set1_ps(translate_);
            __m128d worst = zero;
            for (; i + 2 <= positions.size(); i += 2) {
                const __m128d value = _mm_set_pd(positions[i + 1][axis], positions[i][axis]);
                const __m128d x = _mm_mul_pd(_mm_sub_pd(value, t), reciprocal);
                // Adding and taking away 1.5 x 2^52 rounds x to a whole number.
                const __m128d guess = _mm_sub_pd(_mm_add_pd(x, round), round);
                const __m128d ok = _mm_and_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, x), far),
                                              _mm_cmplt_pd(_mm_andnot_pd(sign, _mm_sub_pd(x, guess)), within));
                const __m128d clamped = _mm_min_pd(_mm_max_pd(_mm_and_pd(ok, guess), zero), top);
                const __m128i q = _mm_cvttpd_epi32(clamped);
                const __m128 drawn = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(q), scale), translate);
                const __m128d error = _mm_andnot_pd(sign, _mm_sub_pd(_mm_cvtps_pd(drawn), value));
                const int fast = _mm_movemask_pd(ok);
                if (fast == 3) {
                    steps[i][axis] = static_cast<uint32_t>(_mm_cvtsi128_si32(q));
                    steps[i + 1][axis] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(q, 4)));
                    worst = _mm_max_pd(worst, error);
                    continue;
                }
                for (size_t k = i; k < i + 2; ++k) {
                    double e;
                    steps[k][axis] = Step(positions[k][axis], scale_, translate_, most_, e);
                    largest = std::max(largest, e);
                }
            }
            double both[2];
            _mm_storeu_pd(both, worst);
            largest = std::max({largest, both[0], both[1]});
        }
#endif
        for (; i < positions.size(); ++i) {
            double error;
            steps[i][axis] = (*this)(positions[i][axis], error);
            largest = std::max(largest, error);
        }
        return largest;
    }

    uint32_t operator()(float value, double& error) const
    {
        if (fast_) {
            const double x = (double(value) - double(translate_)) * reciprocal_;
            // Adding and taking away 1.5 x 2^52 leaves x rounded to a whole
            // number (without a branch that could be mispredicted).
            const double guess = (x + 0x1.8p52) - 0x1.8p52;
            if (std::fabs(x) < 1e6 && std::fabs(x - guess) < within_) {
                const int32_t whole = static_cast<int32_t>(guess);
                const auto q = static_cast<uint32_t>(std::min(std::max(whole, 0), static_cast<int32_t>(most_)));
                error = std::fabs(double(DrawnValue(q, scale_, translate_)) - double(value));
                return q;
            }
        }
        return Step(value, scale_, translate_, most_, error);
    }

private:
    float scale_, translate_;
    uint32_t most_;
    bool fast_ = false;
    double reciprocal_ = 0, within_ = 0, slack_ = 1;
};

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
// `base`; false when there is none (the values lie on no such grid). With
// `steps`, the step of each value of the one set is kept there: the step
// drawn exactly at it with that scale.
bool ExactScale(std::span<const std::span<const Vec3>> sets, int axis, float base, float translate, uint32_t most,
                float& scale, std::vector<PackedVertex>* steps = nullptr)
{
    uint32_t low = Bits(base / 2), high = Bits(base * 2);
    const AxisSteps near(base, translate, most);
    for (auto set : sets)
        for (size_t i = 0; i < set.size(); ++i) {
            const float value = set[i][axis];
            double error;
            const uint32_t q = near(value, error);
            if (steps)
                (*steps)[i][axis] = q;
            // Where both ends of the range draw the value exactly, every
            // scale between them does too: the range stays as it is.
            if (q != 0 && DrawnValue(q, FromBits(low), translate) == value &&
                DrawnValue(q, FromBits(high), translate) == value)
                continue;
            if (!ScalesDrawingAt(value, q, translate, low, high))
                return false;
        }
    const uint32_t b = Bits(base);
    scale = FromBits(b < low ? low : b > high ? high : b);
    return true;
}

// The packing of one axis of `box`; with `steps`, true when the steps of
// the one set are found on the way (every value drawn exactly).
bool AxisPacking(const PositionBox& box, int a, uint32_t most, std::span<const std::span<const Vec3>> sets,
                 FramePacking& packing, std::vector<PackedVertex>* steps = nullptr)
{
    packing.translate[a] = box.lo[a];
    // A flat axis stores 0 everywhere, drawn exactly at the low corner.
    const float extent = box.hi[a] - box.lo[a];
    if (!(extent > 0)) {
        packing.scale[a] = 1;
        return false;
    }
    const float base = extent / static_cast<float>(most);
    packing.scale[a] = base;
    // Positions unpacked from a frame lie on the grid of its scale, which
    // the rounding of the box's top corner may have moved away from the
    // quotient: that scale brings back the very same integers.
    float exact;
    if (!(std::isfinite(base * 2) && base / 2 > 0 && ExactScale(sets, a, base, box.lo[a], most, exact, steps)))
        return false;
    packing.scale[a] = exact;
    // Each value is drawn exactly at its step; where no other step is drawn
    // there, it is the nearest step, the one packing would find.
    return AxisSteps(exact, box.lo[a], most).StepsDrawnApart();
}

// One axis of `positions` packed with `packing`; its largest error.
double PackAxis(std::span<const Vec3> positions, int a, const FramePacking& packing, uint32_t most,
                std::vector<PackedVertex>& steps)
{
    return AxisSteps(packing.scale[a], packing.translate[a], most).Many(positions, a, steps);
}

} // namespace

FramePacking PackingFor(const PositionBox& box, int32_t version, std::span<const std::span<const Vec3>> sets)
{
    const auto levels = PackLevels(version);
    FramePacking packing;
    for (int a = 0; a < 3; ++a)
        AxisPacking(box, a, levels[a], sets, packing);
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
        const double axisError = PackAxis(positions, a, packing, levels[a], out.steps);
        // Dividing the axis's largest error by its scale gives the same
        // largest quotient as dividing each error: division by a positive
        // number keeps the order.
        largestError = std::max(largestError, axisError);
        largestErrorSteps = std::max(largestErrorSteps, axisError / double(packing.scale[a]));
    }
    out.largestError = largestError;
    out.largestErrorSteps = largestErrorSteps;
}

void PackFrame(std::span<const Vec3> positions, int32_t version, PackedPositions& out)
{
    const auto levels = PackLevels(version);
    const std::span<const Vec3> sets[] = {positions};
    const PositionBox box = BoxAround(positions);
    out.steps.resize(positions.size());
    double largestError = 0, largestErrorSteps = 0;
    for (int a = 0; a < 3; ++a) {
        if (AxisPacking(box, a, levels[a], sets, out.packing, &out.steps))
            continue;  // every value drawn exactly at its step
        const double axisError = PackAxis(positions, a, out.packing, levels[a], out.steps);
        largestError = std::max(largestError, axisError);
        largestErrorSteps = std::max(largestErrorSteps, axisError / double(out.packing.scale[a]));
    }
    out.largestError = largestError;
    out.largestErrorSteps = largestErrorSteps;
}
