#include "pak/pakglob.h"

#include <algorithm>
#include <utility>

namespace {

inline unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }

// The end of the class that begins with the "[" at `open`: the index of its
// closing "]", or npos when there is none (the "[" then stands for itself).
size_t ClassEnd(std::string_view mask, size_t open)
{
    size_t j = open + 1;
    if (j < mask.size() && (mask[j] == '!' || mask[j] == '^'))
        ++j;
    if (j < mask.size() && mask[j] == ']')  // listed, not the end
        ++j;
    return mask.find(']', j);
}

} // namespace

GlobMask::GlobMask(std::string_view mask, bool foldCase) : foldCase_(foldCase)
{
    for (size_t i = 0; i < mask.size(); ++i) {
        const char m = mask[i];
        if (m == '*') {
            // Stars in a row match what one star matches.
            if (tokens_.empty() || tokens_.back().kind != Kind::Star)
                tokens_.push_back({Kind::Star, 0, 0});
            continue;
        }
        if (m == '?') {
            tokens_.push_back({Kind::One, 0, 0});
            continue;
        }
        const size_t close = m == '[' ? ClassEnd(mask, i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            tokens_.push_back({Kind::Literal, Fold(m), 0});
            continue;
        }
        size_t j = i + 1;
        const bool negated = mask[j] == '!' || mask[j] == '^';
        if (negated)
            ++j;
        std::bitset<256> set;
        while (j < close) {
            const unsigned char lo = Byte(mask[j]);
            // "a-z"; a "-" first or last is itself. A range whose ends are
            // the wrong way round lists nothing, as in the shell.
            if (j + 2 < close && mask[j + 1] == '-') {
                const unsigned char hi = Byte(mask[j + 2]);
                for (int c = lo; c <= hi; ++c)
                    set.set(size_t(c));
                j += 3;
            } else {
                set.set(lo);
                ++j;
            }
        }
        if (foldCase)
            for (int c = 'A'; c <= 'Z'; ++c)
                if (set.test(size_t(c)) || set.test(size_t(c - 'A' + 'a'))) {
                    set.set(size_t(c));
                    set.set(size_t(c - 'A' + 'a'));
                }
        if (negated)
            set.flip();
        set.reset(Byte('/'));
        sets_.push_back(set);
        tokens_.push_back({Kind::Class, 0, static_cast<int>(sets_.size() - 1)});
        i = close;
    }
    while (head_ < tokens_.size() && tokens_[head_].kind == Kind::Literal)
        ++head_;
    wildcards_ = head_ < tokens_.size();
    while (wildcards_ && tail_ < tokens_.size() && tokens_[tokens_.size() - 1 - tail_].kind == Kind::Literal)
        ++tail_;
}

char GlobMask::Fold(char c) const
{
    return foldCase_ && IsUpper(Byte(c)) ? static_cast<char>(c - 'A' + 'a') : c;
}

bool GlobMask::TokenMatches(const Token& token, char c) const
{
    switch (token.kind) {
    case Kind::Literal:
        return token.literal == Fold(c);
    case Kind::One:
        return c != '/';
    case Kind::Class:
        return sets_[size_t(token.set)].test(Byte(c));
    case Kind::Star:
        break;
    }
    return false;
}

bool GlobMask::Matches(std::string_view path) const
{
    // The literal text before the first and after the last wildcard settles
    // most paths at once: only what lies between needs the full match.
    if (!wildcards_) {
        if (path.size() != tokens_.size())
            return false;
        for (size_t k = 0; k < path.size(); ++k)
            if (!TokenMatches(tokens_[k], path[k]))
                return false;
        return true;
    }
    if (path.size() < head_ + tail_)
        return false;
    for (size_t k = 0; k < head_; ++k)
        if (!TokenMatches(tokens_[k], path[k]))
            return false;
    for (size_t k = 0; k < tail_; ++k)
        if (!TokenMatches(tokens_[tokens_.size() - tail_ + k], path[path.size() - tail_ + k]))
            return false;
    path = path.substr(head_, path.size() - head_ - tail_);

    // match[j]: the tokens read so far match path[0, j). One row per token:
    // with "*" unable to cross "/", remembering only the last star (the
    // usual shortcut) would miss matches.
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
    for (size_t t = head_; t < tokens_.size() - tail_; ++t) {
        const Token& token = tokens_[t];
        if (token.kind == Kind::Star) {
            next[0] = match[0];
            for (size_t j = 1; j <= path.size(); ++j)
                next[j] = match[j] || (next[j - 1] && path[j - 1] != '/');
        } else {
            next[0] = 0;
            for (size_t j = 1; j <= path.size(); ++j)
                next[j] = match[j - 1] && TokenMatches(token, path[j - 1]);
        }
        std::swap(match, next);
    }
    return match[path.size()] != 0;
}

bool HasGlobChars(std::string_view mask) { return GlobMask(mask).HasWildcards(); }

bool GlobMatch(std::string_view mask, std::string_view path, bool foldCase)
{
    return GlobMask(mask, foldCase).Matches(path);
}
