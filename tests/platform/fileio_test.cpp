// Reading files: the standard error texts, and exact reads at an offset.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "tests/support/testsupport.h"

namespace {

TEST(InputFile, ReadsExactRangesAndRefusesWhatTheFileDoesNotHold)
{
    const std::string dir = ScratchDir("inputfile");
    const std::string path = dir + "/ten.bin";
    WriteBytes(path, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});

    InputFile file(path);
    EXPECT_EQ(file.Size(), 10u);
    uint8_t got[4] = {};
    file.ReadAt(6, got, 4);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), (std::vector<uint8_t>{6, 7, 8, 9}));
    EXPECT_EQ(ErrorTextOf([&] { file.ReadAt(7, got, 4); }), kReadBeyondEnd);

    const struct {
        const char* what;
        std::function<void()> read;
        std::string text;
    } cases[] = {
        {"a missing file", [&] { InputFile f(dir + "/none.bin"); }, "File not found"},
        {"a directory", [&] { InputFile f(dir); }, IoErrorText(EISDIR)},
        {"a whole missing file", [&] { ReadFileBytes(dir + "/none.bin"); }, "File not found"},
        {"a range past the end", [&] { ReadFileRange(path, 8, 3); }, kReadBeyondEnd},
        {"an offset past the end", [&] { ReadFileRange(path, 11, 0); }, kReadBeyondEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorTextOf(c.read), c.text);
    }
    EXPECT_EQ(ReadFileRange(path, 2, 3), (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(ReadFileBytes(path).size(), 10u);
}

} // namespace
