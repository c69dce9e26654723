#include "viewer/view/skybox.h"

#include <GL/gl.h>

#include "viewer/gamedata/qorwals.h"

std::array<TextureInfo, 7> SkyTextures{};
bool SkyEnabled = false;
bool SkyTileEnabled = false;
float SkyTileScroll = 0;

namespace {

constexpr int kTileIndex = 6;
// Faces in loading order (their SkyTextures index is the position here).
constexpr const char* kFaceSuffixes[6] = {"lf.tga", "ft.tga", "rt.tga", "bk.tga", "up.tga", "dn.tga"};

struct SkyCorner {
    float s, t, x, y, z;
};
struct SkyFace {
    int texture;
    SkyCorner corners[4];
};

// The cube of half-size 10 around the eye; seen from inside every face winds
// counter-clockwise.
constexpr SkyFace kCube[6] = {
    {1, {{0, 0, 10, 10, 10}, {0, 1, 10, -10, 10}, {1, 1, -10, -10, 10}, {1, 0, -10, 10, 10}}},         // ft
    {3, {{1, 0, 10, 10, -10}, {0, 0, -10, 10, -10}, {0, 1, -10, -10, -10}, {1, 1, 10, -10, -10}}},     // bk
    {0, {{0, 0, -10, 10, 10}, {0, 1, -10, -10, 10}, {1, 1, -10, -10, -10}, {1, 0, -10, 10, -10}}},     // lf
    {2, {{1, 0, 10, 10, 10}, {0, 0, 10, 10, -10}, {0, 1, 10, -10, -10}, {1, 1, 10, -10, 10}}},         // rt
    {4, {{0, 0, -10, 10, -10}, {0, 1, 10, 10, -10}, {1, 1, 10, 10, 10}, {1, 0, -10, 10, 10}}},         // up
    {5, {{0, 1, -10, -10, -10}, {1, 1, -10, -10, 10}, {1, 0, 10, -10, 10}, {0, 0, 10, -10, -10}}},     // dn
};

// One tile layer: a 400 x 400 quad one unit above the centre, the picture
// repeated `repeat` times along each side.
void DrawTileLayer(float repeat)
{
    glBegin(GL_POLYGON);
    glTexCoord2f(0, 0);
    glVertex3f(-200, 1, -200);
    glTexCoord2f(0, repeat);
    glVertex3f(200, 1, -200);
    glTexCoord2f(repeat, repeat);
    glVertex3f(200, 1, 200);
    glTexCoord2f(repeat, 0);
    glVertex3f(-200, 1, 200);
    glEnd();
}

bool HasNoTileLayer(const std::string& name) { return name == "e3m5" || name == "e4m2" || name == "e2m2"; }

} // namespace

void LoadSkyBox(const std::string& name)
{
    for (auto& texture : SkyTextures) {
        if (texture.name != 0) {
            const GLuint old = texture.name;
            glDeleteTextures(1, &old);
            texture.name = 0;
        }
    }
    if (name == "none") {
        SkyEnabled = false;
        return;
    }
    SkyEnabled = true;
    const std::string prefix = "env/32bit/" + name;
    // No existence test: a face that cannot be had keeps texture name 0.
    for (int i = 0; i < 6; ++i)
        LoadTGATexture(prefix + kFaceSuffixes[i], SkyTextures[static_cast<size_t>(i)], kTexClamp);

    const std::string tile = prefix + "tile.tga";
    if (HasNoTileLayer(name)) {
        SkyTileEnabled = false;
    } else if (GameFileExists(tile)) {
        LoadTGATexture(tile, SkyTextures[kTileIndex], kTexLinear);
        SkyTileEnabled = true;
    } else {
        SkyTileEnabled = false;
    }
}

void DrawSkyCube()
{
    for (const auto& face : kCube) {
        glBindTexture(GL_TEXTURE_2D, SkyTextures[static_cast<size_t>(face.texture)].name);
        glBegin(GL_POLYGON);
        for (const auto& c : face.corners) {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x, c.y, c.z);
        }
        glEnd();
    }
}

void DrawSky()
{
    glColor3ub(255, 255, 255);
    glCullFace(GL_BACK);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);

    // First pass: the faces opaque, without writing depth.
    DrawSkyCube();

    glEnable(GL_BLEND);
    if (SkyTileEnabled) {
        glBindTexture(GL_TEXTURE_2D, SkyTextures[kTileIndex].name);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        SkyTileScroll = SkyTileScroll + 0.01f;
        glTranslatef(SkyTileScroll, 0, 0);
        glColor4ub(255, 255, 255, 128);
        DrawTileLayer(40);
        glTranslatef(0, SkyTileScroll * 0.5f, 0);
        DrawTileLayer(80);
        glPopMatrix();
        glEnable(GL_DEPTH_TEST);
    }
    glDepthMask(GL_TRUE);
    glColor4ub(255, 255, 255, 255);

    // Second pass, blended: the faces' own alpha decides where the tile
    // layers stay visible.
    DrawSkyCube();

    glEnable(GL_ALPHA_TEST);
    glCullFace(GL_FRONT);
}
