// Source models for the build tests: a tube of quads whose seam column is
// split (same place, other texture coordinates), in frames that move it.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "mvm/sourcemodel.h"
#include "mvm/stripbuild.h"

// columns x rows quads round a tube; position column `columns` lies on
// column 0 in every frame (a texture seam). Two skins, rows alternating.
// Corners run clockwise seen from outside.
inline SourceModel TubeModel(int columns, int rows, int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
    SourceModel m;
    m.skins = {{"models/tube/skin0.wal", 64, 32}, {"models/tube/skin1.wal", 128, 128}};
    const int ring = columns + 1;
    std::vector<float> bumps(static_cast<size_t>(columns * (rows + 1)));
    for (auto& b : bumps)
        b = jitter(rng);
    for (int f = 0; f < frames; ++f) {
        SourceFrame frame;
        frame.name = "move" + std::to_string(f + 1);
        const float radius = 10.f + 3.f * std::sin(float(f));
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c < ring; ++c) {
                const int cc = c % columns;
                const float a = 6.2831853f * float(cc) / float(columns);
                const float bump = bumps[static_cast<size_t>(r * columns + cc)] * (1.f + float(f) * 0.1f);
                frame.positions.push_back({(radius + bump) * std::cos(a), (radius + bump) * std::sin(a),
                                           float(r) * 4.f - 7.3f + float(f)});
            }
        m.frames.push_back(std::move(frame));
    }
    auto corner = [&](int r, int c) {
        return SourceCorner{r * ring + c, float(c) / float(columns), float(r) / float(rows)};
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int skin = r % 2;
            // Outward is away from the axis: seen from outside, (r,c) (r+1,c) (r,c+1) runs clockwise.
            m.triangles.push_back({{corner(r, c), corner(r + 1, c), corner(r, c + 1)}, skin});
            m.triangles.push_back({{corner(r + 1, c), corner(r + 1, c + 1), corner(r, c + 1)}, skin});
        }
    return m;
}

// A grid of w x h quads, each as two triangles, with some left out; every
// other row turned round when `mixed`, so that neighbours do not always agree.
inline std::vector<IndexTriangle> Grid(int w, int h, double holes, bool mixed, unsigned seed)
{
    std::mt19937 rng(seed);
    std::bernoulli_distribution hole(holes);
    std::vector<IndexTriangle> out;
    auto at = [w](int x, int y) { return uint32_t(y * (w + 1) + x); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            IndexTriangle a{at(x, y), at(x, y + 1), at(x + 1, y)}, b{at(x, y + 1), at(x + 1, y + 1), at(x + 1, y)};
            if (mixed && y % 2 == 1) {
                std::swap(a[1], a[2]);
                std::swap(b[1], b[2]);
            }
            if (!hole(rng))
                out.push_back(a);
            if (!hole(rng))
                out.push_back(b);
        }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}
