/*
 * Turns skin slots of a model into PNG pictures held in memory. LoadExportSkins walks the slots,
 * resolves a slot to its name and hands the record to LookUpSkin, which fills it from the first of
 * two candidate files that loads and encodes. A QorError raised inside a lookup step ends that
 * step, not the export. The result has one record per requested slot, in the same order, even
 * where no picture was found, so a caller has to test for an empty png as well as for nullptr from
 * SkinOfSlot.
 */
#include "meshscope/export/exportskins.h"

#include "fastbmp/pngfile.h"
#include "platform/ioerror.h"
#include "platform/paths.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/textures.h"
#include "platform/logmessage.h"

namespace {

// The TGA as the texture loader hands it to GL: top row first, red, green,
// blue (and alpha).
PngPicture TgaToPng(const TgaPicture& tga)
{
    const size_t bytes = static_cast<size_t>(tga.bitsPerPixel / 8);
    const size_t rowBytes = static_cast<size_t>(tga.width) * bytes;
    PngPicture png;
    png.width = tga.width;
    png.height = tga.height;
    png.color = bytes == 4 ? PngColor::Rgba : PngColor::Rgb;
    // The buffer needs its full size before the converter writes through the raw pointer: 64 x 32
    // at 32 bits takes 256 bytes a row, 8192 in all.
    png.pixels.resize(rowBytes * static_cast<size_t>(tga.height));
    TgaToTopFirstRgb(tga, png.pixels.data());
    return png;
}

// One lookup step; a file that is there but cannot be read counts as absent,
// with a log line that says why, and the lookup goes on.
template <typename Step>
bool TryLookup(const std::string& gamePath, Step step)
{
    try {
        return step();
    } catch (const QorError& e) {
        LogMessage("damaged: " + gamePath + " (" + e.what() + ")");
        return false;
    }
}

bool LookUpSkin(ExportSkin& skin)
{
    const std::string wal = ChangeFileExt(skin.name, ".wal");
    if (TryLookup(wal, [&] {
            RgbPicture pic;
            if (!ReadWalRgb(wal, pic))
                return false;
            PngPicture png;
            png.width = pic.width;
            png.height = pic.height;
            png.color = PngColor::Rgb;
            png.pixels = std::move(pic.rgb);
            // skin.png is assigned once encoding has succeeded, so a QorError up to here leaves
            // the record untouched for the TGA attempt.
            skin.png = EncodePng(png);
            return true;
        })) {
        skin.foundAs = wal;
        return true;
    }

    const std::string tga = ChangeFileExt(skin.name, ".tga");
    if (TryLookup(tga, [&] {
            TgaPicture pic;
            if (!LoadTGA(tga, pic))
                return false;
            const PngPicture png = TgaToPng(pic);
            skin.png = EncodePng(png);
            skin.alpha = png.color == PngColor::Rgba;
            return true;
        })) {
        skin.foundAs = tga;
        return true;
    }
    return false;
}

} // namespace

std::vector<ExportSkin> LoadExportSkins(const TModel& model, const std::vector<int32_t>& slots, const ExportWarning& warn)
{
    std::vector<ExportSkin> skins;
    for (int32_t slot : slots) {
        ExportSkin skin;
        skin.slot = slot;
        // Checked before the name is looked up: with numSkins 3, slots 0 to 2 pass.
        if (slot < 0 || slot >= model.numSkins) {
            warn("the model names no skin " + std::to_string(slot) + "; its triangles have no texture");
        } else {
            skin.name = SkinName(model, slot);
            if (!LookUpSkin(skin))
                warn("skin " + std::to_string(slot) + " (" + skin.name + ") was not found; its triangles have no texture");
        }
        skins.push_back(std::move(skin));
    }
    return skins;
}

const ExportSkin* SkinOfSlot(const std::vector<ExportSkin>& skins, int32_t slot)
{
    for (const auto& s : skins)
        if (s.slot == slot)
            return &s;
    return nullptr;
}
