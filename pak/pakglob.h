// Matching game paths against the masks that qorpak and the package browser
// take: "*" stands for any run of characters and "?" for one character,
// neither of them "/", so a mask's folders line up with the path's; every
// other character stands for itself. The whole path must match.
#pragma once

#include <string_view>

bool HasGlobChars(std::string_view mask);

// `foldCase`: ASCII letters match in either case.
bool GlobMatch(std::string_view mask, std::string_view path, bool foldCase = false);
