/*
 * Marks a WAL texture with the name 0xFFFFFFFF; no loader here reads a file.
 */
#include "viewer/gamedata/textures.h"

void LoadTGATexture(const std::string&, TextureInfo&, int) {}
void LoadWALTexture(const std::string&, TextureInfo& info, int) { info.name = 0xFFFFFFFFu; }
void LoadBMPTexture(const std::string&, TextureInfo&, int) {}
