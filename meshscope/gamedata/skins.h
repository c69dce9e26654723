// The model's skin textures (slots 0..32 of TModel::skinTextures).
#pragma once

#include <cstdint>
#include <string>

#include "mvm/models.h"

#include <vector>

void LoadModelSkins(TModel& model);
// WAL files that stand in for the skins the game data does not hold, by
// slot (a model built from a 3D file brings its materials' pictures). They
// hold until replaced; an empty list (an .mvm opened) has none.
void SetStandInSkins(std::vector<std::vector<uint8_t>> walBySlot);
void LoadCustomSkin(TModel& model, const std::string& fileName, int32_t slot);

// Where the picture of a skin slot came from when it was last loaded.
struct SkinOrigin {
    enum class Kind {
        Missing,  // found nowhere: the slot has no texture
        Loose,    // a loose file of the data directory (`file`)
        Package,  // an entry of a package (`file` is the package)
        StandIn,  // the picture of a 3D file's material
        Custom,   // a picture the user chose (`file`)
    };
    Kind kind = Kind::Missing;
    std::string file;
    std::string gamePath;  // the game path found (the skin's name as .wal or .tga)
    int32_t width = 0, height = 0;
};
// Slot by slot, as LoadModelSkins left them (one entry per skin it visited)
// and LoadCustomSkin changed them since.
const std::vector<SkinOrigin>& SkinOrigins();
// "64 x 64, loose /data/models/x/skin.wal", "in pak1.pak", "stand-in from
// the 3D file", "custom picture /home/me/red.bmp", "missing".
std::string SkinOriginText(const SkinOrigin& origin);
