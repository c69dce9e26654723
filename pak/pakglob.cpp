#include "pak/pakglob.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

inline char Fold(char c, bool foldCase) { return foldCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool HasGlobChars(std::string_view mask) { return mask.find_first_of("*?") != std::string_view::npos; }

bool GlobMatch(std::string_view mask, std::string_view path, bool foldCase)
{
    // The literal text before the first and after the last wildcard settles
    // most paths at once: only what lies between needs the full match.
    auto same = [foldCase](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [foldCase](char x, char y) {
                   return Fold(x, foldCase) == Fold(y, foldCase);
               });
    };
    const size_t first = mask.find_first_of("*?");
    if (first == std::string_view::npos)
        return same(mask, path);
    const size_t tail = mask.size() - 1 - mask.find_last_of("*?");
    if (path.size() < first + tail || !same(mask.substr(0, first), path.substr(0, first)) ||
        !same(mask.substr(mask.size() - tail), path.substr(path.size() - tail)))
        return false;
    mask = mask.substr(first, mask.size() - first - tail);
    path = path.substr(first, path.size() - first - tail);

    // match[j]: the mask read so far matches path[0, j). One row per mask
    // character: with "*" unable to cross "/", remembering only the last
    // star (the usual shortcut) would miss matches.
    // Package names are at most 56 bytes: their rows fit on the stack.
    char small[2][64];
    std::vector<char> large;
    char* match = small[0];
    char* next = small[1];
    if (path.size() + 1 > sizeof small[0]) {
        large.resize(2 * (path.size() + 1));
        match = large.data();
        next = match + path.size() + 1;
    }
    std::fill(match, match + path.size() + 1, 0);
    match[0] = 1;
    for (char m : mask) {
        if (m == '*') {
            next[0] = match[0];
            for (size_t j = 1; j <= path.size(); ++j)
                next[j] = match[j] || (next[j - 1] && path[j - 1] != '/');
        } else {
            next[0] = 0;
            for (size_t j = 1; j <= path.size(); ++j) {
                const char p = path[j - 1];
                const bool one = m == '?' ? p != '/' : Fold(m, foldCase) == Fold(p, foldCase);
                next[j] = match[j - 1] && one;
            }
        }
        std::swap(match, next);
    }
    return match[path.size()] != 0;
}
