// Triangle strips and fans over indexed triangles, for the GL command lists.
//
// A triangle's corners are given in the order in which GL draws them; a list
// keeps that order up to rotation. GL draws triangle k of a strip as
// (v[k], v[k+1], v[k+2]) for even k and (v[k+1], v[k], v[k+2]) for odd k,
// and triangle k of a fan as (v[0], v[k+1], v[k+2]).
//
// A list of t triangles sends t + 2 vertices, so fewer and longer lists send
// fewer vertices. GreedyStrips is the classic method: for each triangle not
// yet used, in order, the longest strip or fan that starts with it.
// BuildStrips also grows strips and fans backwards and starts from the
// triangles with the fewest free neighbours, and keeps whichever answer
// sends fewer vertices, so it never sends more than GreedyStrips.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

using IndexTriangle = std::array<uint32_t, 3>;

struct StripList {
    bool fan = false;
    std::vector<uint32_t> vertices;  // at least 3
};

std::vector<StripList> GreedyStrips(std::span<const IndexTriangle> triangles);
std::vector<StripList> BuildStrips(std::span<const IndexTriangle> triangles);

// The triangles GL draws from `list`, corners in its drawing order.
std::vector<IndexTriangle> ListTriangles(const StripList& list);
// The number of vertices the lists send.
uint64_t VerticesSent(std::span<const StripList> lists);
