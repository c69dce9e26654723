// The WAL texture layout, shared by both programs.
#pragma once

#include <cstdint>

inline constexpr int kWalHeaderSize = 80;
inline constexpr int kWalNameOffset = 1;
inline constexpr int kWalNameSize = 35;
inline constexpr int kWalWidthOffset = 36;
inline constexpr int kWalHeightOffset = 40;
inline constexpr int kWalOffsetsOffset = 44;
inline constexpr int kWalLevels = 9;
inline constexpr int kWalPaletteOffset = 120;
inline constexpr int kWalPaletteSize = 768;
inline constexpr int kWalDataOffset = 892;   // level 0 as the writer places it
inline constexpr uint8_t kWalVersion = 3;

// Level k is (W >> k) x (H >> k); a level below 2 in either side is a 4-byte filler.
inline int32_t WalLevelSide(int32_t side, int level) { return side >> level; }
inline bool WalLevelIsFiller(int32_t w, int32_t h) { return w < 2 || h < 2; }

inline constexpr int kWalFillerSize = 4;
inline constexpr uint32_t kWalFillerValue = 1;

// Bytes that a level of w x h takes in the file.
inline uint64_t WalLevelBytes(int32_t w, int32_t h)
{
    return WalLevelIsFiller(w, h) ? uint64_t(kWalFillerSize) : uint64_t(w) * uint64_t(h);
}

// The whole file that the writer makes for a level-0 picture of w x h.
inline uint64_t WalFileSize(int32_t w, int32_t h)
{
    uint64_t size = kWalDataOffset;
    for (int k = 0; k < kWalLevels; ++k)
        size += WalLevelBytes(WalLevelSide(w, k), WalLevelSide(h, k));
    return size;
}
