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
