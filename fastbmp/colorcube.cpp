#include "fastbmp/colorcube.h"

#include <algorithm>
#include <queue>

namespace {

constexpr int kCells = 32;

inline int CellOf(uint8_t blue, uint8_t green, uint8_t red)
{
    return (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
}

// A box while the cube is cut, with the occupied cells inside it
// (cell = red << 10 | green << 5 | blue). Working on the cells rather than
// on the box's volume keeps a cut proportional to what the picture holds.
struct WorkBox {
    CubeBox box;
    std::vector<uint16_t> cells;
};

inline int Coord(uint16_t cell, size_t axis) { return (cell >> (10 - 5 * axis)) & 31; }

// Narrows the box to the smallest ranges that still hold every occupied cell
// inside it. Every box made by the cut holds at least one (a shrunk box has
// occupied cells on both faces of each axis, so both halves of a split do).
void Shrink(WorkBox& w)
{
    if (w.cells.empty())
        return;
    std::array<int, 3> lo{kCells, kCells, kCells};
    std::array<int, 3> hi{-1, -1, -1};
    for (uint16_t cell : w.cells)
        for (size_t a = 0; a < 3; ++a) {
            const int v = Coord(cell, a);
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
    w.box.min = lo;
    w.box.max = hi;
}

// Moves the cells of `lower` above `mid` on `axis` to `upper` and shrinks
// both, in one pass over the cells (the cut's costly step on a picture of
// many colours).
void SplitAndShrink(WorkBox& lower, WorkBox& upper, size_t axis, int mid)
{
    std::array<int, 3> lo[2] = {{kCells, kCells, kCells}, {kCells, kCells, kCells}};
    std::array<int, 3> hi[2] = {{-1, -1, -1}, {-1, -1, -1}};
    size_t kept = 0;
    for (const uint16_t cell : lower.cells) {
        const std::array<int, 3> c{Coord(cell, 0), Coord(cell, 1), Coord(cell, 2)};
        const int side = c[axis] <= mid ? 0 : 1;
        if (side == 0)
            lower.cells[kept++] = cell;
        else
            upper.cells.push_back(cell);
        for (size_t a = 0; a < 3; ++a) {
            lo[side][a] = std::min(lo[side][a], c[a]);
            hi[side][a] = std::max(hi[side][a], c[a]);
        }
    }
    lower.cells.resize(kept);
    if (!lower.cells.empty()) {
        lower.box.min = lo[0];
        lower.box.max = hi[0];
    }
    if (!upper.cells.empty()) {
        upper.box.min = lo[1];
        upper.box.max = hi[1];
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

std::vector<WorkBox> Cut(std::span<const uint8_t> bgr)
{
    const size_t n = bgr.size() / 3;
    std::vector<WorkBox> boxes;
    if (n == 0)
        return boxes;
    std::vector<uint8_t> occupied(kCells * kCells * kCells, 0);
    WorkBox all;
    all.box.max = {kCells - 1, kCells - 1, kCells - 1};
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = bgr.data() + 3 * i;
        const auto cell = static_cast<uint16_t>(CellOf(p[0], p[1], p[2]));
        if (!occupied[cell]) {
            occupied[cell] = 1;
            all.cells.push_back(cell);
        }
    }
    Shrink(all);
    boxes.reserve(256);
    boxes.push_back(std::move(all));

    // The box to cut is the one with the widest range; among equals the
    // earliest box, and within a box the first axis in the order red, green,
    // blue. Only ranges of extent 2 or more are cut: two neighbouring cells
    // stay together. Only the two boxes of a cut change, so a heap keyed on
    // (extent, earliest box) finds the next one.
    std::priority_queue<uint32_t> widest;
    auto enqueue = [&](size_t index) {
        widest.push(static_cast<uint32_t>(WidestExtent(boxes[index].box)) << 16 | (0xFFFFu - static_cast<uint32_t>(index)));
    };
    enqueue(0);
    while (boxes.size() < 256 && !widest.empty()) {
        const uint32_t top = widest.top();
        widest.pop();
        if ((top >> 16) < 2)
            break;
        const size_t index = 0xFFFFu - (top & 0xFFFFu);
        const size_t axis = WidestAxis(boxes[index].box);
        WorkBox& chosen = boxes[index];
        const int mid = (chosen.box.min[axis] + chosen.box.max[axis]) / 2;
        WorkBox upper;
        upper.box = chosen.box;
        upper.box.min[axis] = mid + 1;
        chosen.box.max[axis] = mid;
        SplitAndShrink(chosen, upper, axis, mid);
        boxes.push_back(std::move(upper));  // after the last use of `chosen`
        enqueue(index);
        enqueue(boxes.size() - 1);
    }
    return boxes;
}

} // namespace

std::vector<CubeBox> CutColorCube(std::span<const uint8_t> bgr)
{
    std::vector<CubeBox> out;
    for (const WorkBox& w : Cut(bgr))
        out.push_back(w.box);
    return out;
}

int ColorCubeReduce(std::span<const uint8_t> bgr, std::array<BgrQuad, 256>& palette, std::vector<uint8_t>& indexes)
{
    const std::vector<WorkBox> boxes = Cut(bgr);

    // Each occupied cell lies in exactly one box.
    std::vector<uint8_t> owner(kCells * kCells * kCells, 0);
    for (size_t t = 0; t < boxes.size(); ++t) {
        const CubeBox& box = boxes[t].box;
        for (uint16_t cell : boxes[t].cells)
            owner[cell] = static_cast<uint8_t>(t);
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
