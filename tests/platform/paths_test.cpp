/*
 * Checks how paths are split into folder, name and extension.
 */
#include <gtest/gtest.h>

#include "platform/paths.h"

TEST(Paths, ExtensionRules)
{
    // Only a dot after the last slash starts an extension, so "models/a.b/skin" has none and gets
    // ".wal" appended.
    struct Case {
        const char* name;
        const char* ext;
        const char* changed;
    } cases[] = {
        {"skin.pcx", ".pcx", "skin.wal"},
        {"models/a.b/skin", "", "models/a.b/skin.wal"},
        {"noext", "", "noext.wal"},
        {"dir/file.TGA", ".TGA", "dir/file.wal"},
        {"a.tar.gz", ".gz", "a.tar.wal"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
        EXPECT_EQ(ChangeFileExt(c.name, ".wal"), c.changed) << c.name;
    }
    EXPECT_EQ(ExtractFileName("/x/y/z.wal"), "z.wal");
    EXPECT_EQ(ExtractFilePath("/x/y/z.wal"), "/x/y/");
    // The folder loses its closing slash, except when it is the root.
    EXPECT_EQ(ExtractFileDir("/x/y/z.wal"), "/x/y");
    EXPECT_EQ(ExtractFileDir("/z.wal"), "/");
}
