// Matching game paths against the masks that qorpak and the package browser
// take, as a shell matches file names:
//   *        any run of characters, none of them "/"
//   ?        one character other than "/"
//   [abc]    one of the characters listed; [a-z] a range (by byte value);
//   [!abc]   one character that is not listed ([^abc] alike); "/" is never
//            matched by a class, so a mask's folders line up with the path's
//   []x] [!]x]  a "]" right after the opening (or after ! or ^) is listed
//   [a-]     a "-" first or last is listed
// A "[" without its closing "]" (a lone "[", "[]", "[!]", "[ab") is no class
// but stands for itself, as in the shell; every other character stands for
// itself too. The whole path must match.
#pragma once

#include <bitset>
#include <string_view>
#include <vector>

class GlobMask {
public:
    // `foldCase`: ASCII letters match in either case.
    explicit GlobMask(std::string_view mask, bool foldCase = false);

    bool Matches(std::string_view path) const;
    // Any "*", "?" or complete "[...]": without them the mask is plain text.
    bool HasWildcards() const { return wildcards_; }

private:
    enum class Kind : unsigned char { Literal, One, Star, Class };
    struct Token {
        Kind kind;
        char literal;  // Kind::Literal
        int set;       // Kind::Class: index into sets_
    };
    bool TokenMatches(const Token& token, char c) const;
    char Fold(char c) const;

    std::vector<Token> tokens_;
    std::vector<std::bitset<256>> sets_;
    size_t head_ = 0;  // literal tokens before the first wildcard
    size_t tail_ = 0;  // literal tokens after the last one
    bool foldCase_;
    bool wildcards_ = false;
};

bool HasGlobChars(std::string_view mask);

// One-off match; a caller matching many paths against one mask keeps a GlobMask.
bool GlobMatch(std::string_view mask, std::string_view path, bool foldCase = false);
