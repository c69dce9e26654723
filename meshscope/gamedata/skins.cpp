// The model's skin textures. Every skin is looked up as ".wal" first and as
// ".tga" second, whatever extension the model stores. The slot table has 33
// entries; a skin or slot index outside it is never written.
#include "meshscope/gamedata/skins.h"

#include <GL/gl.h>

#include <optional>

#include "platform/ioerror.h"
#include "platform/paths.h"
#include "platform/tempdir.h"
#include "meshscope/gamedata/textures.h"
#include "platform/logmessage.h"

namespace {

constexpr uint32_t kNoTexture = 0xFFFFFFFFu;

std::vector<std::vector<uint8_t>> standInSkins;

void DeleteSlotTexture(uint32_t& slot)
{
    const GLuint name = slot;
    glDeleteTextures(1, &name);
    slot = 0;
}

// Runs one texture loader; a picture that cannot be read (a damaged file or
// package, a file we may not read) counts as a missing one, with one log line.
template <typename Load>
void LoadSkinPicture(const std::string& path, Load load)
{
    try {
        load();
    } catch (const QorError& e) {
        LogMessage("damaged: " + path + " (" + e.what() + ")");
    }
}

} // namespace

void LoadModelSkins(TModel& model)
{
    const int32_t count = model.numSkins < kSkinSlots ? model.numSkins : kSkinSlots;
    // Each lookup takes the private folder's lock; held here once for all
    // of them, the inner holds cost nothing. A lock that cannot be taken
    // here fails in each lookup as it would alone.
    std::optional<PrivateTempLock> lock;
    try {
        lock.emplace();
    } catch (...) {
    }
    TextureInfo info;
    // A skin that cannot be found leaves its slot empty and the next skins
    // are still loaded, so one missing picture does not strip the rest.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t& slot = model.skinTextures[static_cast<size_t>(i)];
        if (slot != 0)
            DeleteSlotTexture(slot);
        const std::string name = SkinName(model, i);
        const std::string wal = ChangeFileExt(name, ".wal");
        info.name = kNoTexture;
        LoadSkinPicture(wal, [&] { LoadWALTexture(wal, info, kTexLinear); });
        if (info.name == kNoTexture) {
            const std::string tga = ChangeFileExt(name, ".tga");
            LoadSkinPicture(tga, [&] { LoadTGATexture(tga, info, kTexLinear); });
        }
        if (info.name == kNoTexture && size_t(i) < standInSkins.size() && !standInSkins[size_t(i)].empty())
            LoadSkinPicture(wal, [&] { LoadWALTextureBytes(standInSkins[size_t(i)], info, kTexLinear); });
        slot = info.name == kNoTexture ? 0 : info.name;
    }
}

void SetStandInSkins(std::vector<std::vector<uint8_t>> walBySlot) { standInSkins = std::move(walBySlot); }

void LoadCustomSkin(TModel& model, const std::string& fileName, int32_t slotIndex)
{
    if (slotIndex < 0 || slotIndex >= kSkinSlots)
        return;
    uint32_t& slot = model.skinTextures[static_cast<size_t>(slotIndex)];
    if (static_cast<int32_t>(slot) > 0) {
        DeleteSlotTexture(slot);
        LogMessage("Skin freed");
    }
    std::string path = fileName;
    // A model file's name stands for the TGA picture of the same name.
    if (ExtractFileExt(path) == ".mvm")
        path = ChangeFileExt(path, ".tga");

    TextureInfo info;
    info.name = 0;
    const std::string ext = ExtractFileExt(path);
    if (ext == ".tga") {
        LoadTGATexture(path, info, kTexLinear);
        LogMessage("Skin Gl_index: " + std::to_string(info.name));
        slot = info.name;
    } else if (ext == ".bmp") {
        LoadBMPTexture(path, info, kTexLinear);
        slot = info.name;
    }
}
