#include "viewer/view/skybox.h"

std::array<TextureInfo, 7> SkyTextures{};
bool SkyEnabled = false;
bool SkyTileEnabled = false;
float SkyTileScroll = 0;

void LoadSkyBox(const std::string&) {}
void DrawSky() {}
void DrawSkyCube() {}
