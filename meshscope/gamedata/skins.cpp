// The model's skin textures. Every skin is looked up as ".wal" first and as
// ".tga" second, whatever extension the model stores. The slot table has 33
// entries; a skin or slot index outside it is never written.
#include "meshscope/gamedata/skins.h"

#include <GL/gl.h>

#include <optional>

#include "platform/ioerror.h"
#include "platform/paths.h"
#include "platform/tempdir.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/textures.h"
#include "platform/logmessage.h"

namespace {

constexpr uint32_t kNoTexture = 0xFFFFFFFFu;

std::vector<std::vector<uint8_t>> standInSkins;
std::vector<SkinOrigin> skinOrigins;

// Where a skin picture that has just loaded from the game data lies.
SkinOrigin GameDataOrigin(const std::string& gamePath, const TextureInfo& info)
{
    SkinOrigin origin;
    origin.gamePath = gamePath;
    origin.width = info.width;
    origin.height = info.height;
    // Looked up again, as the loaders do not say where they found it; the
    // package directories are cached, so this costs a few file stamps.
    origin.file = GameFileSource(gamePath);
    origin.kind = origin.file.empty() || origin.file == LoosePath(gamePath) ? SkinOrigin::Kind::Loose
                                                                             : SkinOrigin::Kind::Package;
    return origin;
}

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
    skinOrigins.assign(static_cast<size_t>(count > 0 ? count : 0), SkinOrigin{});
    // A skin that cannot be found leaves its slot empty and the next skins
    // are still loaded, so one missing picture does not strip the rest.
    for (int32_t i = 0; i < count; ++i) {
        SkinOrigin& origin = skinOrigins[static_cast<size_t>(i)];
        uint32_t& slot = model.skinTextures[static_cast<size_t>(i)];
        if (slot != 0)
            DeleteSlotTexture(slot);
        const std::string name = SkinName(model, i);
        const std::string wal = ChangeFileExt(name, ".wal");
        info.name = kNoTexture;
        LoadSkinPicture(wal, [&] { LoadWALTexture(wal, info, kTexLinear); });
        if (info.name != kNoTexture) {
            origin = GameDataOrigin(wal, info);
        } else {
            const std::string tga = ChangeFileExt(name, ".tga");
            LoadSkinPicture(tga, [&] { LoadTGATexture(tga, info, kTexLinear); });
            if (info.name != kNoTexture)
                origin = GameDataOrigin(tga, info);
        }
        if (info.name == kNoTexture && size_t(i) < standInSkins.size() && !standInSkins[size_t(i)].empty()) {
            LoadSkinPicture(wal, [&] { LoadWALTextureBytes(standInSkins[size_t(i)], info, kTexLinear); });
            if (info.name != kNoTexture)
                origin = {SkinOrigin::Kind::StandIn, {}, wal, info.width, info.height};
        }
        if (info.name == kNoTexture)
            origin.gamePath = wal;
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
    if (size_t(slotIndex) >= skinOrigins.size())
        skinOrigins.resize(size_t(slotIndex) + 1);
    skinOrigins[size_t(slotIndex)] = {SkinOrigin::Kind::Custom, fileName, {}, info.name ? info.width : int16_t(0),
                                      info.name ? info.height : int16_t(0)};
}

const std::vector<SkinOrigin>& SkinOrigins() { return skinOrigins; }

std::string SkinOriginText(const SkinOrigin& origin)
{
    const std::string size = origin.width > 0 && origin.height > 0
                                 ? std::to_string(origin.width) + " x " + std::to_string(origin.height) + ", "
                                 : std::string();
    switch (origin.kind) {
    case SkinOrigin::Kind::Missing:
        return "missing";
    case SkinOrigin::Kind::Loose:
        return size + "loose" + (origin.file.empty() ? std::string() : " " + origin.file);
    case SkinOrigin::Kind::Package:
        return size + "in " + ExtractFileName(origin.file) + " as " + origin.gamePath;
    case SkinOrigin::Kind::StandIn:
        return size + "stand-in from the 3D file";
    case SkinOrigin::Kind::Custom:
        return size + "custom picture " + origin.file;
    }
    return {};
}
