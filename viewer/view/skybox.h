// The sky box: six faces and an optional scrolling tile layer.
#pragma once

#include <array>
#include <string>

#include "viewer/gamedata/textures.h"

extern std::array<TextureInfo, 7> SkyTextures;
extern bool SkyEnabled;
extern bool SkyTileEnabled;
extern float SkyTileScroll;

void LoadSkyBox(const std::string& name);  // "none" switches the sky off
void DrawSky();
void DrawSkyCube();
