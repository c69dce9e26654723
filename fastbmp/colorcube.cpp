#include "fastbmp/colorcube.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int kCells = 32;

inline int CellOf(uint8_t blue, uint8_t green, uint8_t red)
{
    return (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
}

// A box while the cube is cut: its ranges and the occupied cells inside it
// (cell = red << 10 | green << 5 | blue), a run of one array that the cuts
// split in place. Working on the cells rather than on the box's volume keeps
// a cut proportional to what the picture holds, and the one array spares an
// allocation per box.
struct WorkBox {
    CubeBox box;
    uint32_t first = 0;  // the box's cells are cells[first, last)
    uint32_t last = 0;
};

inline int Coord(uint16_t cell, size_t axis) { return (cell >> (10 - 5 * axis)) & 31; }

// The cells present on each axis of a run of cells, one bit per coordinate.
struct AxisMasks {
    uint32_t red = 0, green = 0, blue = 0;
    void Add(uint16_t cell)
    {
        red |= 1u << (cell >> 10);
        green |= 1u << ((cell >> 5) & 31);
        blue |= 1u << (cell & 31);
    }
};

// Narrows the box to the smallest ranges that still hold every occupied cell
// inside it. Every box made by the cut holds at least one (a shrunk box has
// occupied cells on both faces of each axis, so both halves of a split do).
void Shrink(CubeBox& box, const AxisMasks& m)
{
    if (m.red == 0)
        return;
    const uint32_t masks[3] = {m.red, m.green, m.blue};
    for (size_t a = 0; a < 3; ++a) {
        box.min[a] = std::countr_zero(masks[a]);
        box.max[a] = 31 - std::countl_zero(masks[a]);
    }
}

// The first axis (red, green, blue) with the box's widest range.
size_t WidestAxis(const CubeBox& box)
{
    size_t best = 0;
    for (size_t a = 1; a < 3; ++a)
        if (box.max[a] - box.min[a] > box.max[best] - box.min[best])
            best = a;
    return best;
}

int WidestExtent(const CubeBox& box)
{
    const size_t a = WidestAxis(box);
    return box.max[a] - box.min[a];
}

} // namespace

int ExactPalette(std::span<const uint8_t> bgr, std::array<BgrQuad, 256>& palette, std::vector<uint8_t>& indexes)
{
    // Open addressing over 24-bit colours; a key of 0 marks a free slot, so
    // keys are colour + 1. 1024 slots keep the table at most a quarter full.
    constexpr uint32_t kSlots = 1024;
    std::array<uint32_t, kSlots> keys{};
    std::array<uint8_t, kSlots> entry{};
    std::array<uint32_t, 256> colours{};
    int count = 0;
    const size_t n = bgr.size() / 3;
    indexes.resize(n);
    uint32_t lastKey = 0;
    uint8_t lastEntry = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = bgr.data() + 3 * i;
        uint32_t key = (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) + 1;
        if (key != lastKey) {
            uint32_t slot = (key * 2654435761u) >> 22;  // top 10 bits
            while (keys[slot] != 0 && keys[slot] != key)
                slot = (slot + 1) & (kSlots - 1);
            if (keys[slot] == 0) {
                if (count == 256)
                    return 0;
                keys[slot] = key;
                entry[slot] = static_cast<uint8_t>(count);
                colours[static_cast<size_t>(count)] = key - 1;
                ++count;
            }
            lastKey = key;
            lastEntry = entry[slot];
        }
        indexes[i] = lastEntry;
    }
    for (int t = 0; t < count; ++t) {
        uint32_t c = colours[static_cast<size_t>(t)];
        palette[static_cast<size_t>(t)] = BgrQuad{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                                  static_cast<uint8_t>(c >> 16), 0};
    }
    return count;
}

namespace {

// The boxes that may still be cut, by the extent of their widest range: bit
// i of byExtent[e] stands for box i (at most 256 boxes).
class WidestQueue {
public:
    void Push(size_t index, int extent)
    {
        // A range of extent 0 or 1 is never cut; such a box need not wait.
        if (extent < 2)
            return;
        byExtent_[size_t(extent)][index >> 6] |= uint64_t(1) << (index & 63);
        nonEmpty_ |= 1u << extent;
    }
    // The earliest box of the widest extent; false when none is left.
    bool Pop(size_t& index)
    {
        if (nonEmpty_ == 0)
            return false;
        const int extent = 31 - std::countl_zero(nonEmpty_);
        auto& words = byExtent_[size_t(extent)];
        size_t w = 0;
        while (words[w] == 0)
            ++w;
        index = w * 64 + static_cast<size_t>(std::countr_zero(words[w]));
        words[w] &= words[w] - 1;
        if ((words[0] | words[1] | words[2] | words[3]) == 0)
            nonEmpty_ &= ~(1u << extent);
        return true;
    }

private:
    std::array<std::array<uint64_t, 4>, kCells> byExtent_{};
    uint32_t nonEmpty_ = 0;
};

std::vector<WorkBox> Cut(std::span<const uint8_t> bgr, std::vector<uint16_t>& cells)
{
    const size_t n = bgr.size() / 3;
    std::vector<WorkBox> boxes;
    cells.clear();
    if (n == 0)
        return boxes;
    uint64_t occupied[kCells * kCells * kCells / 64] = {};
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = bgr.data() + 3 * i;
        const auto cell = static_cast<uint16_t>(CellOf(p[0], p[1], p[2]));
        uint64_t& word = occupied[cell >> 6];
        const uint64_t bit = uint64_t(1) << (cell & 63);
        if (!(word & bit)) {
            word |= bit;
            cells.push_back(cell);
        }
    }
    WorkBox all;
    all.box.max = {kCells - 1, kCells - 1, kCells - 1};
    all.last = static_cast<uint32_t>(cells.size());
    AxisMasks present;
    for (uint16_t cell : cells)
        present.Add(cell);
    Shrink(all.box, present);
    boxes.reserve(256);
    boxes.push_back(all);

    // The box to cut is the one with the widest range; among equals the
    // earliest box, and within a box the first axis in the order red, green,
    // blue. Only ranges of extent 2 or more are cut: two neighbouring cells
    // stay together. Only the two boxes of a cut change, so a queue of boxes
    // by extent finds the next one.
    WidestQueue widest;
    widest.Push(0, WidestExtent(boxes[0].box));
    size_t index = 0;
    while (boxes.size() < 256 && widest.Pop(index)) {
        WorkBox& chosen = boxes[index];
        const size_t axis = WidestAxis(chosen.box);
        const int mid = (chosen.box.min[axis] + chosen.box.max[axis]) / 2;
        WorkBox upper;
        upper.box = chosen.box;
        upper.box.min[axis] = mid + 1;
        chosen.box.max[axis] = mid;
        // One pass splits the run in place and gathers both halves' ranges.
        uint16_t* lo = cells.data() + chosen.first;
        uint16_t* hi = cells.data() + chosen.last;
        AxisMasks lower, higher;
        while (lo != hi) {
            const uint16_t cell = *lo;
            if (Coord(cell, axis) <= mid) {
                lower.Add(cell);
                ++lo;
            } else {
                higher.Add(cell);
                *lo = *--hi;
                *hi = cell;
            }
        }
        upper.first = static_cast<uint32_t>(lo - cells.data());
        upper.last = chosen.last;
        chosen.last = upper.first;
        Shrink(chosen.box, lower);
        Shrink(upper.box, higher);
        boxes.push_back(upper);  // after the last use of `chosen`
        widest.Push(index, WidestExtent(boxes[index].box));
        widest.Push(boxes.size() - 1, WidestExtent(upper.box));
    }
    return boxes;
}

} // namespace

std::vector<CubeBox> CutColorCube(std::span<const uint8_t> bgr)
{
    std::vector<uint16_t> cells;
    std::vector<CubeBox> out;
    for (const WorkBox& w : Cut(bgr, cells))
        out.push_back(w.box);
    return out;
}

int ColorCubeReduce(std::span<const uint8_t> bgr, std::array<BgrQuad, 256>& palette, std::vector<uint8_t>& indexes)
{
    std::vector<uint16_t> cells;
    const std::vector<WorkBox> boxes = Cut(bgr, cells);

    // Each occupied cell lies in exactly one box; only those are ever looked up.
    std::vector<uint8_t> owner(kCells * kCells * kCells);
    for (size_t t = 0; t < boxes.size(); ++t) {
        const CubeBox& box = boxes[t].box;
        for (uint32_t i = boxes[t].first; i < boxes[t].last; ++i)
            owner[cells[i]] = static_cast<uint8_t>(t);
        palette[t] = BgrQuad{static_cast<uint8_t>((box.min[2] + box.max[2]) * 4),
                             static_cast<uint8_t>((box.min[1] + box.max[1]) * 4),
                             static_cast<uint8_t>((box.min[0] + box.max[0]) * 4), 0};
    }

    const size_t n = bgr.size() / 3;
    indexes.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = bgr.data() + 3 * i;
        indexes[i] = owner[static_cast<size_t>(CellOf(p[0], p[1], p[2]))];
    }
    return static_cast<int>(boxes.size());
}

int ReduceToPalette(std::span<const uint8_t> bgr, std::array<BgrQuad, 256>& palette, std::vector<uint8_t>& indexes)
{
    const int exact = ExactPalette(bgr, palette, indexes);
    return exact != 0 ? exact : ColorCubeReduce(bgr, palette, indexes);
}
