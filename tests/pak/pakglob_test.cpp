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
        {"[ab].wal", "[ab].wal", true},  // no classes: brackets stand for themselves
        {"[ab].wal", "a.wal", false},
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
    const std::string longPath(300, 'x');
    EXPECT_TRUE(GlobMatch("x*x", longPath));
    EXPECT_FALSE(GlobMatch("x*y", longPath));

    EXPECT_TRUE(HasGlobChars("a*"));
    EXPECT_TRUE(HasGlobChars("?"));
    EXPECT_FALSE(HasGlobChars("models/[x].wal"));
}
