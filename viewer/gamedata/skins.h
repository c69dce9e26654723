// The model's skin textures (slots 0..32 of TModel::skinTextures).
#pragma once

#include <cstdint>
#include <string>

#include "viewer/model/models.h"

void LoadModelSkins(TModel& model);
void LoadCustomSkin(TModel& model, const std::string& fileName, int32_t slot);
