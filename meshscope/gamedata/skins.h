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
