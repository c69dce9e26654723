// The skins of an export as PNG pictures: for each skin slot that the lists
// use, the picture the viewer would load for it, through the same lookups
// (the skin name as ".wal" first, as ".tga" second; loose or in a package).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mvm/models.h"

struct ExportSkin {
    int32_t slot = 0;
    std::string name;            // the skin's name in the model (Latin-1 bytes)
    std::string foundAs;         // the game path the picture came from; "" when none
    std::vector<uint8_t> png;    // the picture as a PNG file; empty when none
    bool alpha = false;          // the picture has an alpha channel (a 32-bit TGA)
};

// The skin of `slot` among `skins`; nullptr when there is none.
const ExportSkin* SkinOfSlot(const std::vector<ExportSkin>& skins, int32_t slot);

using ExportWarning = std::function<void(const std::string& text)>;

// Looks up the skins of `slots` (each 0..32) in order. A skin that cannot be
// found, or whose file cannot be read, gets no picture and one warning; the
// next ones are still looked up. The lookups log as on open.
std::vector<ExportSkin> LoadExportSkins(const TModel& model, const std::vector<int32_t>& slots,
                                        const ExportWarning& warn);
