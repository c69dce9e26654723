// The texture loaders: TGA (sky faces, skins without a WAL, user skins), WAL
// (the game's skins) and BMP (user skins). Each successful load creates one
// texture name and leaves it bound; a failed one makes no GL call.
#include "meshscope/gamedata/textures.h"

#include <GL/gl.h>

#include "fastbmp/fastbmp.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "meshscope/gamedata/qorwals.h"

namespace {

static_assert(kTexLinear == GL_LINEAR && kTexClamp == GL_CLAMP);

// The largest picture the TGA and BMP paths accept (512 x 512 x 4 bytes) fits.
constexpr size_t kScratchSize = 1048577;

// A new texture name, recorded in `info` with the picture's size.
GLuint NewTexture(TextureInfo& info, int width, int height, bool opaque)
{
    GLuint tex = 0;
    glGenTextures(1, &tex);
    info.name = tex;
    info.width = static_cast<int16_t>(width);
    info.height = static_cast<int16_t>(height);
    info.opaque = opaque;
    return tex;
}

// Binding, unpacking, wrap and filter of a WAL or BMP texture, then the upload.
void UploadRepeatingRgb(uint32_t name, int width, int height, int filter, const uint8_t* rgb)
{
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

} // namespace

void LoadTGATexture(const std::string& name, TextureInfo& info, int param)
{
    TgaPicture pic;
    if (!LoadTGA(name, pic))
        return;

    const size_t bytes = static_cast<size_t>(pic.bitsPerPixel / 8);
    const size_t rowBytes = static_cast<size_t>(pic.width) * bytes;
    std::vector<uint8_t> scratch(kScratchSize);
    TgaToTopFirstRgb(pic, scratch.data());

    bool opaque = true;
    if (bytes == 4) {
        const size_t total = static_cast<size_t>(pic.height) * rowBytes;
        for (size_t at = 3; at < total && opaque; at += 4)
            opaque = scratch[at] == 255;
    }

    const GLuint tex = NewTexture(info, pic.width, pic.height, opaque);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int filter = param;
    if (param == GL_CLAMP) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        filter = GL_LINEAR;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    if (bytes == 4)
        glTexImage2D(GL_TEXTURE_2D, 0, 4, pic.width, pic.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, 3, pic.width, pic.height, 0, GL_RGB, GL_UNSIGNED_BYTE, scratch.data());
}

void LoadWALTexture(const std::string& gamePath, TextureInfo& info, int param)
{
    info.name = 0xFFFFFFFFu;
    RgbPicture pic;
    if (!ReadWalRgb(gamePath, pic))
        return;
    // The reader promises width x height x 3 bytes; a buffer that does not
    // hold them is never handed to GL.
    if (pic.width <= 0 || pic.height <= 0 ||
        uint64_t(pic.rgb.size()) < uint64_t(pic.width) * uint64_t(pic.height) * 3)
        return;

    const GLuint tex = NewTexture(info, pic.width, pic.height, true);
    UploadRepeatingRgb(tex, pic.width, pic.height, param, pic.rgb.data());
}

void LoadWALTextureBytes(const std::vector<uint8_t>& file, TextureInfo& info, int param)
{
    info.name = 0xFFFFFFFFu;
    const RgbPicture pic = DecodeWalRgb(file);
    if (pic.width <= 0 || pic.height <= 0 ||
        uint64_t(pic.rgb.size()) < uint64_t(pic.width) * uint64_t(pic.height) * 3)
        return;
    const GLuint tex = NewTexture(info, pic.width, pic.height, true);
    UploadRepeatingRgb(tex, pic.width, pic.height, param, pic.rgb.data());
}

void LoadBMPTexture(const std::string& fileName, TextureInfo& info, int param)
{
    // A missing or damaged picture gives no texture, like an oversized one;
    // a file that is there but cannot be read is an I/O error of the command.
    if (!FileExists(fileName))
        return;
    const std::vector<uint8_t> file = ReadFileBytes(fileName);
    TFastBMP bmp;
    try {
        bmp.LoadFromBytes(file);
    } catch (const QorError&) {
        return;
    }
    if (bmp.Width > 256 || bmp.Height > 256 || bmp.Width <= 0 || bmp.Height <= 0)
        return;

    const size_t rowBytes = static_cast<size_t>(bmp.Width) * 3;
    std::vector<uint8_t> scratch(kScratchSize);
    for (int32_t y = 0; y < bmp.Height; ++y) {
        const uint8_t* src = bmp.Row(y);
        uint8_t* dst = scratch.data() + static_cast<size_t>(y) * rowBytes;
        for (size_t x = 0; x < rowBytes; x += 3) {
            dst[x] = src[x + 2];
            dst[x + 1] = src[x + 1];
            dst[x + 2] = src[x];
        }
    }
    const GLuint tex = NewTexture(info, bmp.Width, bmp.Height, true);
    UploadRepeatingRgb(tex, bmp.Width, bmp.Height, param, scratch.data());
}
