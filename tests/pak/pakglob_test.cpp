/*
 * Checks mask matching with tables of masks and game paths. GlobMatch is run on whole paths, first
 * with stars and question marks, then with bracket classes, and its optional third argument makes
 * letters match in either case. HasGlobChars is held to the same reading of brackets, so a mask it
 * calls plain is one that can only match itself.
 */
#include <gtest/gtest.h>

#include "pak/pakglob.h"

TEST(PakGlob, MasksMatchWholeGamePathsAndStarsStayInOneFolder)
{
    struct Case {
        const char* mask;
        const char* path;
        bool match;
    } cases[] = {
        {"models/demo/demo.mvm", "models/demo/demo.mvm", true},
        {"models/demo/demo.mvm", "models/demo/demo.mvm2", false},
        {"models/demo", "models/demo/demo.mvm", false},  // whole paths, not prefixes
        {"models/*/*.wal", "models/demo/skin.wal", true},
        {"models/*/*.wal", "models/demo/sub/skin.wal", false},
        {"models/*", "models/demo/skin.wal", false},
        {"*", "top.wal", true},
        {"*", "a/b", false},
        {"*/*", "a/b", true},
        {"*.wal", ".wal", true},
        {"*a*b*", "xaxbx", true},
        {"*a*b*", "xa/bx", false},
        {"a*/b*c", "ax/byc", true},
        {"*x*/b", "axa/b", true},
        {"skin?.wal", "skin1.wal", true},
        {"skin?.wal", "skin.wal", false},
        {"a?b", "a/b", false},
        {"a\\b", "a\\b", true},
        {"", "", true},
        {"", "a", false},
        {"**", "", true},
        {"Models/*", "models/a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlobMatch(c.mask, c.path), c.match) << c.mask << " against " << c.path;

    EXPECT_TRUE(GlobMatch("Models/*.WAL", "models/a.wal", true));
    EXPECT_FALSE(GlobMatch("Models/*.WAL", "models/a.wal", false));
    // In "x*x" the star has to take 298 of the 300 characters, leaving one for each end. "x*y"
    // fails only after no position for the star works.
    const std::string longPath(300, 'x');
    EXPECT_TRUE(GlobMatch("x*x", longPath));
    EXPECT_FALSE(GlobMatch("x*y", longPath));
}

// Each mask against the same names; a row lists what it matches.
TEST(PakGlob, BracketClassesMatchOneCharacterOfTheirList)
{
    // Matches are collected in this order, so each expected list below must keep it too. "a/b"
    // appears in none of them, since neither a star nor a class matches the slash.
    const char* const names[] = {"sound/x.bin", "sound/x.bim", "sound/x.bix", "a.wal", "b.wal", "z.wal",
                                 "A.wal", "-.wal", "].wal", "!.wal", "[.wal", "[].wal", "[ab.wal", "a/b"};
    struct Case {
        const char* mask;
        std::vector<std::string> matched;
    } cases[] = {
        {"sound/x.bi[mn]", {"sound/x.bin", "sound/x.bim"}},
        {"sound/x.bi[!mn]", {"sound/x.bix"}},
        {"sound/x.bi[^mn]", {"sound/x.bix"}},
        {"[a-c].wal", {"a.wal", "b.wal"}},
        {"[!a]*", {"b.wal", "z.wal", "A.wal", "-.wal", "].wal", "!.wal", "[.wal", "[].wal", "[ab.wal"}},
        {"[z-a].wal", {}},                          // ends the wrong way round: lists nothing
        {"[a-].wal", {"a.wal", "-.wal"}},           // "-" last is itself
        {"[-z].wal", {"z.wal", "-.wal"}},           // "-" first is itself
        {"[]a].wal", {"a.wal", "].wal"}},           // "]" first is listed
        {"[!]a]*", {"b.wal", "z.wal", "A.wal", "-.wal", "!.wal", "[.wal", "[].wal", "[ab.wal"}},
        {"[!!].wal", {"a.wal", "b.wal", "z.wal", "A.wal", "-.wal", "].wal", "[.wal"}},
        {"a[/]b", {}},                              // a class never matches "/"
        {"a[!x]b", {}},
        // A "[" without its closing "]" stands for itself.
        {"[.wal", {"[.wal"}},
        {"[].wal", {"[].wal"}},                     // "]" listed first, then no closing "]"
        {"[]*", {"[].wal"}},
        {"[ab*", {"[ab.wal"}},
        {"[[].wal", {"[.wal"}},                     // "[" listed in a class
    };
    for (const auto& c : cases) {
        std::vector<std::string> matched;
        for (const char* name : names)
            if (GlobMatch(c.mask, name))
                matched.push_back(name);
        EXPECT_EQ(matched, c.matched) << "mask " << c.mask;
    }

    // Letters of a class match in either case when asked, negated ones too.
    EXPECT_TRUE(GlobMatch("[a-c].WAL", "B.wal", true));
    EXPECT_FALSE(GlobMatch("[a-c].WAL", "B.wal", false));
    // With case ignored, "A" counts as the listed "a", so the negated class rejects it; with case
    // kept, "A" is not in the list and passes.
    EXPECT_FALSE(GlobMatch("[!a].wal", "A.wal", true));
    EXPECT_TRUE(GlobMatch("[!a].wal", "A.wal", false));
}

TEST(PakGlob, PlainTextHasNoWildcards)
{
    // A lone "[" is plain text. So are "[]" and "[!]", because a "]" in first place is a listed
    // character and the class is then never closed.
    struct Case {
        const char* mask;
        bool wildcards;
    } cases[] = {
        {"a*", true}, {"?", true}, {"x[ab]", true}, {"[!a]", true},
        {"models/x.wal", false}, {"[", false}, {"[]", false}, {"[!]", false}, {"a[b", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasGlobChars(c.mask), c.wildcards) << c.mask;
}
