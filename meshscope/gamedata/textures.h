// Turning TGA, WAL and BMP pictures into OpenGL textures. Needs the view's
// GL context to be current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fastbmp/tgafile.h"

struct TextureInfo {
    int16_t width = 0;
    int16_t height = 0;
    uint32_t name = 0;
    // Set by a successful load: every texel's alpha is 1 (a picture without
    // alpha, or with 255 everywhere).
    bool opaque = false;
};

// The GL enumeration values the callers pass (GL_LINEAR, GL_CLAMP).
inline constexpr int kTexLinear = 0x2601;
inline constexpr int kTexClamp = 0x2900;

bool IsPowerOfTwo(int value);  // 2..512 only

// Decodes TGA bytes (fastbmp/tgafile.h) under the textures' size rule:
// false when the picture cannot be read or its sides fail IsPowerOfTwo.
bool DecodeTextureTga(const std::vector<uint8_t>& file, TgaPicture& out);
// Reads a TGA by name: an absolute file path as it is, otherwise a game path
// extracted to the private "qortemp.tga". False when there is no picture.
bool LoadTGA(const std::string& name, TgaPicture& out);

// On failure: TGA and BMP leave `info` untouched; WAL sets info.name to -1.
void LoadTGATexture(const std::string& name, TextureInfo& info, int param);
void LoadWALTexture(const std::string& gamePath, TextureInfo& info, int param);
// LoadWALTexture on the bytes of a WAL file instead of a game path.
void LoadWALTextureBytes(const std::vector<uint8_t>& file, TextureInfo& info, int param);
void LoadBMPTexture(const std::string& fileName, TextureInfo& info, int param);
