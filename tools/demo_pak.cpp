/*
 * Builds the demo's pak file from entries queued by the other demo writers, plus a small WAL made
 * here. AddDemoPakEntry only collects in memory; WriteDemoPak turns the queue into one file, so
 * entries added after it has run are left out. It also writes a second WAL outside the pak.
 */
#include <filesystem>

#include "qorwal/walfile.h"
#include "platform/fileio.h"
#include "tools/demo.h"
#include "pak/pakcompress.h"

namespace {

std::vector<PakFileEntry>& QueuedEntries()
{
    static std::vector<PakFileEntry> entries;
    return entries;
}

// A small WAL of our own: a 64 x 64 pattern of diagonal bands in a ramp palette.
std::vector<uint8_t> DemoWal(const std::string& name, int shift)
{
    TFast256 picture;
    picture.SetSize(64, 64);
    // With shift 2 the bands are 4 diagonals wide and the 16 colours start again at x + y = 64;
    // with shift 3 they are 8 wide and the largest sum, 126, gives 15, so no colour repeats.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            picture.Row(y)[x] = static_cast<uint8_t>(((x + y) >> shift) & 0x0F);
    for (int i = 0; i < 16; ++i) {
        picture.Palette[size_t(i)].r = static_cast<uint8_t>(40 + i * 13);
        picture.Palette[size_t(i)].g = static_cast<uint8_t>(200 - i * 9);
        picture.Palette[size_t(i)].b = static_cast<uint8_t>(90 + (i % 4) * 40);
    }
    return WalBytes(name, picture);
}

} // namespace

void AddDemoPakEntry(const std::string& gamePath, std::vector<uint8_t> bytes, bool compressed)
{
    QueuedEntries().push_back(PakFileEntry{gamePath, std::move(bytes), compressed});
}

void WriteDemoPak(const std::string& dataDir)
{
    // Works on a copy, so the bands entry never joins the queue itself.
    std::vector<PakFileEntry> entries = QueuedEntries();
    entries.push_back(PakFileEntry{"textures/demo/bands.wal", DemoWal("bands.wal", 2), true});
    WriteFileAtomic(dataDir + "/pak1.pak", BuildPakFile(entries));

    std::filesystem::create_directories(dataDir + "/textures/demo");
    WriteFileAtomic(dataDir + "/textures/demo/loose.wal", DemoWal("loose.wal", 3));
}
