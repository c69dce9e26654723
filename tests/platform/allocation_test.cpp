// What a file can make a reader allocate: a header that claims more than the
// file's own length can back is refused before any buffer of that size is
// made. The test program counts the largest single allocation of each read.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <new>
#include <unistd.h>

#include "qorwal/walfile.h"
#include "fastbmp/fast256.h"
#include "fastbmp/fastbmp.h"
#include "fastbmp/tgafile.h"
#include "platform/bytereader.h"
#include "platform/inifile.h"
#include "platform/ioerror.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/textures.h"
#include "mvm/models.h"
#include "wal/wal.h"

namespace {

// While this is false, Allocate() leaves `largest` alone, so setting up the inputs does not count.
std::atomic<bool> tracking{false};
std::atomic<size_t> largest{0};

void* Allocate(size_t n)
{
    if (tracking.load(std::memory_order_relaxed)) {
        size_t seen = largest.load(std::memory_order_relaxed);
        // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop ends
        // either when n is stored or when another thread has stored something at least as large.
        while (n > seen && !largest.compare_exchange_weak(seen, n)) {
        }
    }
    // malloc(0) may return null, but operator new must return a valid pointer for size 0, so one
    // byte is asked for.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

// The largest single allocation that `read` makes.
size_t LargestAllocation(const std::function<void()>& read)
{
    // The maximum is reset before tracking starts. A QorError is swallowed because refusing the
    // input is an accepted outcome here; what was allocated up to that point still counts.
    largest = 0;
    tracking = true;
    try {
        read();
    } catch (const QorError&) {
    }
    tracking = false;
    return largest;
}

} // namespace

// These replace the global operators for the whole test program, containers included. Direct
// malloc calls and the aligned forms of new are not counted. Every delete form has to call free,
// since the memory comes from malloc.
void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

std::vector<uint8_t> WalClaiming(int32_t width, int32_t height)
{
    // Only the header is changed; the file keeps the data of a 16 x 16 picture.
    auto file = BlankWal(16, 16);
    PutI32(file.data() + kWalWidthOffset, width);
    PutI32(file.data() + kWalHeightOffset, height);
    return file;
}

TEST(AllocationLimits, AHeaderThatTheFileCannotBackAllocatesNothingOfItsSize)
{
    TgaLayout rle = TrueColorTga(512, 512, 32, false, [](int, int) { return 0xFF102030u; });
    rle.imageType = 10;
    auto shortRle = MakeTga(rle);
    shortRle.resize(18 + 40);  // packets for a few hundred of the 262,144 pixels
    auto hugeRle = shortRle;
    // Bytes 12 and 14 of a TGA header hold width and height. At four bytes a pixel, 8192 x 8192
    // would need 256 MiB, claimed by a file of 58 bytes.
    PutU16(hugeRle.data() + 12, 8192);
    PutU16(hugeRle.data() + 14, 8192);

    const auto wal = WalClaiming(16384, 16384);
    auto model = MvmBuilder::OneTriangle().Patch([](TModelHeader& h) {
        // 100,000 * 40,000 is 4,000,000,000, more than a signed 32-bit product can hold.
        h.numFrames = 100000;
        h.frameSize = 40000;
    }).Bytes();
    auto commands = MvmBuilder::OneTriangle().Patch([](TModelHeader& h) { h.numGlCommands = 500000000; }).Bytes();
    BmpLayout bmpLayout;
    bmpLayout.width = 4;
    bmpLayout.height = 4;
    bmpLayout.pixels.assign(16, 0);
    bmpLayout.table.assign(256, 0);
    auto bmp = MakeBmp(bmpLayout);
    PutI32(bmp.data() + 18, 20000);  // width and height of the info header
    PutI32(bmp.data() + 22, 20000);

    const std::string dir = ScratchDir("allocation");
    const std::string ini = dir + "/huge.ini";
    WriteBytes(ini, {'[', 'S', ']', '\n'});
    ASSERT_EQ(::truncate(ini.c_str(), 4ll << 30), 0);  // sparse: costs no disk

    // fileSize sets the limit of each row. For the settings file it is the 4 bytes really written,
    // as four times its 4 GiB length would limit nothing.
    const struct {
        const char* what;
        std::function<void()> read;
        size_t fileSize;
    } cases[] = {
        {"a run-length TGA of 512 x 512 with a few packets", [&] { TgaPicture p; EXPECT_FALSE(DecodeTextureTga(shortRle, p)); }, shortRle.size()},
        {"a run-length TGA of 8192 x 8192 with a few packets", [&] { DecodeTga(hugeRle); }, hugeRle.size()},
        {"a WAL of 16384 x 16384 (converter)", [&] { TFast256 p; ReadWalBytes(wal, p); }, wal.size()},
        {"a WAL of 16384 x 16384 (viewer)", [&] { DecodeWalRgb(wal); }, wal.size()},
        {"a model of 100,000 frames of 40,000 bytes", [&] { TModel m; LoadModelFromBytes(m, model); }, model.size()},
        {"a model of 500 million GL command words", [&] { TModel m; LoadModelFromBytes(m, commands); }, commands.size()},
        {"an 8-bit BMP of 20000 x 20000 (converter)", [&] { TFast256 p; p.LoadBmpBytes(bmp); }, bmp.size()},
        {"an 8-bit BMP of 20000 x 20000 (viewer)", [&] { TFastBMP p; p.LoadFromBytes(bmp); }, bmp.size()},
        {"a settings file of 4 GiB", [&] { IniFile f(ini); }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit is the larger of 64 KiB and four times the file: the 58-byte TGA gets 64 KiB,
        // which leaves room for small fixed buffers and error texts.
        EXPECT_LE(LargestAllocation(c.read), std::max<size_t>(64 << 10, 4 * c.fileSize));
    }
    // The refusals are the usual ones.
    EXPECT_EQ(ErrorTextOf([&] { DecodeWalRgb(wal); }), kReadBeyondEnd);
    EXPECT_EQ(ErrorTextOf([&] { DecodeTga(hugeRle); }), kReadBeyondEnd);
    EXPECT_EQ(ErrorTextOf([&] { TModel m; LoadModelFromBytes(m, model); }), kReadBeyondEnd);
    EXPECT_EQ(ErrorTextOf([&] { IniFile f(ini); }), IoErrorText(EFBIG));
}

} // namespace
