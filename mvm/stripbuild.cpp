#include "mvm/stripbuild.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace {

uint64_t EdgeKey(uint32_t a, uint32_t b) { return uint64_t(a) << 32 | b; }

// The directed edges of a mesh's triangles, sorted, with where each
// vertex's edges begin: the edges a -> b of one vertex a lie together, in
// the order of b, so a lookup reads a few entries instead of searching them
// all. Made once and shared by every method.
class EdgeIndex {
public:
    using Edge = std::pair<uint64_t, uint32_t>;  // directed edge, triangle x 3 + corner

    explicit EdgeIndex(std::span<const IndexTriangle> tris)
    {
        // Edges go to their first vertex's place (counted first), then each
        // vertex's few are put in order: the whole comes out as sorting
        // them all would leave it.
        uint32_t vertices = 0;
        for (const IndexTriangle& t : tris)
            vertices = std::max({vertices, t[0] + 1, t[1] + 1, t[2] + 1});
        from_.assign(size_t(vertices) + 1, 0);
        for (const IndexTriangle& t : tris)
            for (uint32_t a : t)
                ++from_[size_t(a) + 1];
        for (size_t v = 1; v < from_.size(); ++v)
            from_[v] += from_[v - 1];
        edges_.resize(tris.size() * 3);
        std::vector<uint32_t> at(from_.begin(), from_.end() - 1);
        for (uint32_t t = 0; t < tris.size(); ++t)
            for (uint32_t r = 0; r < 3; ++r)
                edges_[at[tris[t][r]]++] = {EdgeKey(tris[t][r], tris[t][(r + 1) % 3]), t * 3 + r};
        for (size_t v = 0; v + 1 < from_.size(); ++v)
            std::sort(edges_.begin() + from_[v], edges_.begin() + from_[v + 1]);
    }

    // The first edge whose key is not below `key` (as a search of all the
    // edges finds it), looked for among the edges of the key's first vertex.
    std::vector<Edge>::const_iterator From(uint64_t key) const
    {
        const uint64_t a = key >> 32;
        if (a + 1 >= from_.size())
            return edges_.end();
        auto it = edges_.begin() + from_[a];
        const auto end = edges_.begin() + from_[a + 1];
        while (it != end && it->first < key)
            ++it;
        return it;
    }
    std::vector<Edge>::const_iterator End() const { return edges_.end(); }
    const std::vector<Edge>& All() const { return edges_; }

private:
    std::vector<Edge> edges_;
    std::vector<uint32_t> from_;  // per vertex, its first edge in edges_
};

// The triangles of one mesh with the index of their directed edges, the
// ones taken by lists so far, and the ones a list being tried holds for now.
class StripMaker {
public:
    StripMaker(std::span<const IndexTriangle> triangles, const EdgeIndex& edges) : tris_(triangles), edges_(edges)
    {
        used_.assign(tris_.size(), 0);
        mark_.assign(tris_.size(), 0);
    }

    size_t size() const { return tris_.size(); }
    bool Used(uint32_t t) const { return used_[t] != 0; }

    // Free neighbours: triangles not yet taken that share an edge, turned
    // the same way (the other triangle runs along it the opposite direction).
    void CountNeighbours()
    {
        degree_.assign(tris_.size(), 0);
        for (uint32_t t = 0; t < tris_.size(); ++t)
            ForNeighbours(t, [&](uint32_t) { ++degree_[t]; });
    }
    uint32_t Degree(uint32_t t) const { return degree_[t]; }
    void PreferFewNeighbours(bool prefer) { prefer_ = prefer; }

    // A list being tried.
    struct Trial {
        StripList list;
        std::vector<uint32_t> taken;
        size_t Triangles() const { return taken.size(); }
    };

    Trial Strip(uint32_t t, int rotation, bool backwards)
    {
        NewTrial();
        Trial trial;
        std::vector<uint32_t>& v = trial.list.vertices;
        for (int i = 0; i < 3; ++i)
            v.push_back(tris_[t][(rotation + i) % 3]);
        Hold(t, trial);
        for (;;) {
            const size_t n = v.size();
            // Triangle n - 2 comes next; GL turns the odd ones round.
            auto next = (n % 2 == 0) ? Find(v[n - 2], v[n - 1]) : Find(v[n - 1], v[n - 2]);
            if (!next)
                break;
            Hold(next->first, trial);
            v.push_back(next->second);
        }
        if (backwards) {
            // Two vertices in front keep every triangle's place odd or even:
            // y, x, v0, v1 draws (y, x, v0) and then (v0, x, v1).
            std::vector<uint32_t> front;
            uint32_t f0 = v[0], f1 = v[1];
            for (;;) {
                auto first = Find(f1, f0);
                if (!first)
                    break;
                Hold(first->first, trial);
                const uint32_t x = first->second;
                auto second = Find(x, f0);
                if (!second) {
                    Release(first->first, trial);
                    break;
                }
                Hold(second->first, trial);
                const uint32_t y = second->second;
                front.push_back(x);
                front.push_back(y);
                f0 = y;
                f1 = x;
            }
            if (!front.empty()) {
                std::reverse(front.begin(), front.end());
                v.insert(v.begin(), front.begin(), front.end());
            }
        }
        return trial;
    }

    Trial Fan(uint32_t t, int rotation, bool backwards)
    {
        NewTrial();
        Trial trial;
        std::vector<uint32_t>& v = trial.list.vertices;
        trial.list.fan = true;
        for (int i = 0; i < 3; ++i)
            v.push_back(tris_[t][(rotation + i) % 3]);
        Hold(t, trial);
        for (;;) {
            auto next = Find(v[0], v.back());
            if (!next)
                break;
            Hold(next->first, trial);
            v.push_back(next->second);
        }
        if (backwards) {
            // v0, x, v1 draws (v0, x, v1) ahead of the fan's first triangle.
            std::vector<uint32_t> front;
            uint32_t first = v[1];
            for (;;) {
                auto prev = Find(first, v[0]);
                if (!prev)
                    break;
                Hold(prev->first, trial);
                front.push_back(prev->second);
                first = prev->second;
            }
            if (!front.empty()) {
                std::reverse(front.begin(), front.end());
                v.insert(v.begin() + 1, front.begin(), front.end());
            }
        }
        return trial;
    }

    void Commit(const Trial& trial, const std::function<void(uint32_t)>& freed)
    {
        for (uint32_t t : trial.taken)
            used_[t] = 1;
        if (!degree_.empty())
            for (uint32_t t : trial.taken)
                ForNeighbours(t, [&](uint32_t n) {
                    if (!used_[n] && degree_[n] > 0) {
                        --degree_[n];
                        freed(n);
                    }
                });
    }

private:
    template <typename Visit>
    void ForNeighbours(uint32_t t, Visit visit) const
    {
        for (int r = 0; r < 3; ++r) {
            const uint64_t key = EdgeKey(tris_[t][(r + 1) % 3], tris_[t][r]);
            for (auto it = edges_.From(key); it != edges_.End() && it->first == key; ++it)
                if (it->second / 3 != t)
                    visit(it->second / 3);
        }
    }

    void NewTrial()
    {
        if (++stamp_ == 0) {
            std::fill(mark_.begin(), mark_.end(), 0);
            stamp_ = 1;
        }
    }
    bool Free(uint32_t t) const { return !used_[t] && mark_[t] != stamp_; }
    void Hold(uint32_t t, Trial& trial)
    {
        mark_[t] = stamp_;
        trial.taken.push_back(t);
    }
    void Release(uint32_t t, Trial& trial)
    {
        mark_[t] = 0;
        trial.taken.pop_back();
    }

    // A free triangle with the directed edge a -> b, and its third corner.
    std::optional<std::pair<uint32_t, uint32_t>> Find(uint32_t a, uint32_t b) const
    {
        const uint64_t key = EdgeKey(a, b);
        std::optional<std::pair<uint32_t, uint32_t>> best;
        for (auto it = edges_.From(key); it != edges_.End() && it->first == key; ++it) {
            const uint32_t t = it->second / 3, r = it->second % 3;
            if (!Free(t))
                continue;
            if (!best || (prefer_ && degree_[t] < degree_[best->first]))
                best = std::pair{t, tris_[t][(r + 2) % 3]};
            if (!prefer_)
                break;
        }
        return best;
    }

    std::span<const IndexTriangle> tris_;
    const EdgeIndex& edges_;
    std::vector<uint8_t> used_;
    std::vector<uint32_t> mark_;
    std::vector<uint32_t> degree_;
    uint32_t stamp_ = 0;
    bool prefer_ = false;
};

// The longest of the strips and fans through triangle t's three rotations;
// the first found wins a tie.
StripMaker::Trial Longest(StripMaker& maker, uint32_t t, bool backwards)
{
    StripMaker::Trial best;
    for (int rotation = 0; rotation < 3; ++rotation)
        for (bool fan : {false, true}) {
            StripMaker::Trial trial = fan ? maker.Fan(t, rotation, backwards) : maker.Strip(t, rotation, backwards);
            if (trial.Triangles() > best.Triangles())
                best = std::move(trial);
        }
    return best;
}

// Lists, and for each the first triangle it took (which tells its piece of the mesh).
struct Made {
    std::vector<StripList> lists;
    std::vector<uint32_t> first;

    void Add(StripMaker::Trial& trial)
    {
        first.push_back(trial.taken.front());
        lists.push_back(std::move(trial.list));
    }
};

// Triangles by their count of free neighbours, the fewest first and among
// those the lowest number: a set of bits per count, each read onwards from
// the lowest word that may hold one.
class DegreeQueue {
public:
    DegreeQueue(size_t triangles, uint32_t mostDegree)
        : words_((triangles + 63) / 64), sets_(size_t(mostDegree) + 1, std::vector<uint64_t>(words_, 0)),
          lowest_(sets_.size(), words_)
    {
    }

    void Insert(uint32_t degree, uint32_t t)
    {
        sets_[degree][t / 64] |= uint64_t(1) << (t % 64);
        lowest_[degree] = std::min<size_t>(lowest_[degree], t / 64);
    }
    void Erase(uint32_t degree, uint32_t t) { sets_[degree][t / 64] &= ~(uint64_t(1) << (t % 64)); }

    // The triangle with the fewest free neighbours (lowest number first),
    // taken out of the queue; false when it is empty.
    bool Take(uint32_t& t)
    {
        for (size_t d = 0; d < sets_.size(); ++d) {
            std::vector<uint64_t>& set = sets_[d];
            for (size_t w = lowest_[d]; w < words_; ++w)
                if (set[w]) {
                    lowest_[d] = w;
                    t = static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(set[w])));
                    set[w] &= set[w] - 1;
                    return true;
                }
            lowest_[d] = words_;
        }
        return false;
    }

private:
    size_t words_;
    std::vector<std::vector<uint64_t>> sets_;
    std::vector<size_t> lowest_;
};

Made FewNeighboursFirst(std::span<const IndexTriangle> triangles, const EdgeIndex& edges, bool preferFewNeighbours)
{
    StripMaker maker(triangles, edges);
    maker.CountNeighbours();
    maker.PreferFewNeighbours(preferFewNeighbours);
    uint32_t most = 0;
    for (uint32_t t = 0; t < maker.size(); ++t)
        most = std::max(most, maker.Degree(t));
    DegreeQueue queue(maker.size(), most);
    for (uint32_t t = 0; t < maker.size(); ++t)
        queue.Insert(maker.Degree(t), t);
    Made made;
    for (uint32_t t; queue.Take(t);) {
        if (maker.Used(t))
            continue;  // taken by a list since it was queued
        StripMaker::Trial best = Longest(maker, t, true);
        // A neighbour freed of one taken triangle moves down a count.
        maker.Commit(best, [&](uint32_t n) {
            queue.Erase(maker.Degree(n) + 1, n);
            queue.Insert(maker.Degree(n), n);
        });
        made.Add(best);
    }
    return made;
}

Made Greedy(std::span<const IndexTriangle> triangles, const EdgeIndex& edges)
{
    StripMaker maker(triangles, edges);
    Made made;
    for (uint32_t t = 0; t < maker.size(); ++t) {
        if (maker.Used(t))
            continue;
        StripMaker::Trial best = Longest(maker, t, false);
        maker.Commit(best, [](uint32_t) {});
        made.Add(best);
    }
    return made;
}

// Pieces of the mesh that no list can cross: triangles joined by an edge
// that they run along in opposite directions. Each triangle's piece number.
std::vector<uint32_t> Pieces(std::span<const IndexTriangle> triangles, const EdgeIndex& edges)
{
    std::vector<uint32_t> parent(triangles.size());
    for (uint32_t t = 0; t < parent.size(); ++t)
        parent[t] = t;
    auto root = [&](uint32_t t) {
        while (parent[t] != t)
            t = parent[t] = parent[parent[t]];
        return t;
    };
    for (const auto& [key, corner] : edges.All()) {
        const uint64_t back = EdgeKey(uint32_t(key), uint32_t(key >> 32));
        for (auto it = edges.From(back); it != edges.End() && it->first == back; ++it)
            parent[root(it->second / 3)] = root(corner / 3);
    }
    std::vector<uint32_t> piece(triangles.size());
    for (uint32_t t = 0; t < piece.size(); ++t)
        piece[t] = root(t);
    return piece;
}

} // namespace

std::vector<StripList> GreedyStrips(std::span<const IndexTriangle> triangles)
{
    return Greedy(triangles, EdgeIndex(triangles)).lists;
}

std::vector<StripList> BuildStrips(std::span<const IndexTriangle> triangles)
{
    // Every method's lists stay within one piece of the mesh, so each piece
    // takes the lists of the method that sends fewest vertices for it; the
    // greedy method is one of them, so the whole never sends more than it.
    // The methods share nothing, so on a mesh large enough to pay for a
    // thread two of them run beside the third; each gives what it gives
    // alone.
    const EdgeIndex edges(triangles);
    std::vector<Made> methods(3);
    const auto run = [&](size_t m) {
        methods[m] = m == 0 ? Greedy(triangles, edges) : FewNeighboursFirst(triangles, edges, m == 1);
    };
    if (triangles.size() >= 2000 && std::thread::hardware_concurrency() > 1) {
        std::exception_ptr failure;
        {
            std::jthread beside([&] {
                try {
                    run(1);
                    run(0);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            run(2);
        }
        if (failure)
            std::rethrow_exception(failure);
    } else {
        for (size_t m = 0; m < methods.size(); ++m)
            run(m);
    }
    const std::vector<uint32_t> piece = Pieces(triangles, edges);
    std::vector<std::vector<uint64_t>> sent(methods.size(), std::vector<uint64_t>(triangles.size(), 0));
    for (size_t m = 0; m < methods.size(); ++m)
        for (size_t l = 0; l < methods[m].lists.size(); ++l)
            sent[m][piece[methods[m].first[l]]] += methods[m].lists[l].vertices.size();
    std::vector<uint8_t> chosen(triangles.size(), 0);
    for (uint32_t p = 0; p < triangles.size(); ++p)
        for (uint8_t m = 1; m < methods.size(); ++m)
            if (sent[m][p] < sent[chosen[p]][p])
                chosen[p] = m;
    std::vector<StripList> out;
    for (size_t m = 0; m < methods.size(); ++m)
        for (size_t l = 0; l < methods[m].lists.size(); ++l)
            if (chosen[piece[methods[m].first[l]]] == m)
                out.push_back(std::move(methods[m].lists[l]));
    return out;
}
std::vector<IndexTriangle> ListTriangles(const StripList& list)
{
    std::vector<IndexTriangle> out;
    const auto& v = list.vertices;
    for (size_t k = 0; k + 2 < v.size(); ++k) {
        if (list.fan)
            out.push_back({v[0], v[k + 1], v[k + 2]});
        else if (k % 2 == 0)
            out.push_back({v[k], v[k + 1], v[k + 2]});
        else
            out.push_back({v[k + 1], v[k], v[k + 2]});
    }
    return out;
}

uint64_t VerticesSent(std::span<const StripList> lists)
{
    uint64_t n = 0;
    for (const auto& l : lists)
        n += l.vertices.size();
    return n;
}
