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

// A cube of side 2 round the origin as modelling programs hand it over:
// four positions per face (each face has its own texture coordinates), two
// triangles per face, clockwise seen from outside. Normals: each face's own
// (`flat`, as a flat-shaded cube's file gives them), or each corner's
// diagonal (a smooth cube's); none when `normals` is false.
inline SourceModel CubeModel(bool flat, bool normals = true)
{
    SourceModel m;
    m.skins = {{"models/cube/skin.wal", 64, 64}};
    SourceFrame frame{"cube", {}, {}};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.f, -1.f}) {
            Vec3 n{}, a{}, b{};
            n[size_t(axis)] = sign;
            // a x b = n, so the corners below run counter-clockwise seen from outside.
            a[size_t((axis + 1) % 3)] = sign;
            b[size_t((axis + 2) % 3)] = 1;
            const int32_t first = static_cast<int32_t>(frame.positions.size());
            for (auto [sa, sb] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}}) {
                const Vec3 p{n[0] + sa * a[0] + sb * b[0], n[1] + sa * a[1] + sb * b[1], n[2] + sa * a[2] + sb * b[2]};
                frame.positions.push_back(p);
                if (normals)
                    frame.normals.push_back(flat ? n : p);
            }
            const auto corner = [&](int k) {
                return SourceCorner{first + k, k == 1 || k == 2 ? 1.f : 0.f, k >= 2 ? 1.f : 0.f};
            };
            m.triangles.push_back({{corner(0), corner(3), corner(2)}, 0});
            m.triangles.push_back({{corner(0), corner(2), corner(1)}, 0});
        }
    m.frames = {frame};
    return m;
}
