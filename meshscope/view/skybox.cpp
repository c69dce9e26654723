#include "meshscope/view/skybox.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "meshscope/gamedata/qorwals.h"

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

void ForgetSkyPicture();

} // namespace

void LoadSkyBox(const std::string& name)
{
    ForgetSkyPicture();
    ++SkyGeneration;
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

namespace {

void DrawSkyFace(const SkyFace& face)
{
    glBindTexture(GL_TEXTURE_2D, SkyTextures[static_cast<size_t>(face.texture)].name);
    glBegin(GL_POLYGON);
    for (const auto& c : face.corners) {
        glTexCoord2f(c.s, c.t);
        glVertex3f(c.x, c.y, c.z);
    }
    glEnd();
}

// Both tile layers at `scroll`, blended over the first pass.
void DrawTileLayers(float scroll, bool depthTest)
{
    glBindTexture(GL_TEXTURE_2D, SkyTextures[kTileIndex].name);
    if (!depthTest)
        glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glTranslatef(scroll, 0, 0);
    glColor4ub(255, 255, 255, 128);
    DrawTileLayer(40);
    glTranslatef(0, scroll * 0.5f, 0);
    DrawTileLayer(80);
    glPopMatrix();
    if (!depthTest)
        glEnable(GL_DEPTH_TEST);
}

std::array<double, 4> ToClip(const ViewTransform& camera, const std::array<double, 3>& p)
{
    std::array<double, 4> c{};
    for (size_t row = 0; row < 4; ++row)
        c[row] = camera.mvp[row] * p[0] + camera.mvp[4 + row] * p[1] + camera.mvp[8 + row] * p[2] + camera.mvp[12 + row];
    return c;
}

std::array<double, 2> ToWindow(const ViewTransform& camera, const std::array<double, 4>& c)
{
    const auto& v = camera.viewport;
    return {v[0] + (c[0] / c[3] + 1) * 0.5 * v[2], v[1] + (c[1] / c[3] + 1) * 0.5 * v[3]};
}

// The window rectangle around points, widened by two pixels for the pixels
// that a polygon's edge touches, cut to the viewport.
bool WindowBounds(const std::vector<std::array<double, 2>>& points, const ViewTransform& camera, ScreenRect& out)
{
    if (points.empty())
        return false;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const auto& p : points) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    const auto& v = camera.viewport;
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) {
        out = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
        return !out.Empty();
    }
    auto clampTo = [](double value, int lo, int hi) {
        return static_cast<int>(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi)));
    };
    out.x0 = clampTo(std::floor(minX) - 2, v[0], v[0] + v[2]);
    out.x1 = clampTo(std::ceil(maxX) + 3, v[0], v[0] + v[2]);
    out.y0 = clampTo(std::floor(minY) - 2, v[1], v[1] + v[3]);
    out.y1 = clampTo(std::ceil(maxY) + 3, v[1], v[1] + v[3]);
    return !out.Empty();
}

// The window rectangle that a polygon of the sky (sky coordinates) covers:
// clipped at the near plane, widened by two pixels, cut to the viewport.
// False when nothing of it lies in front of the eye or inside the viewport.
bool ScreenBounds(const std::vector<std::array<double, 3>>& polygon, const ViewTransform& camera, ScreenRect& out)
{
    std::vector<std::array<double, 4>> clip;
    for (const auto& p : polygon)
        clip.push_back(ToClip(camera, p));
    // Near plane: z >= -w.
    std::vector<std::array<double, 4>> kept;
    for (size_t i = 0; i < clip.size(); ++i) {
        const auto& a = clip[i];
        const auto& b = clip[(i + 1) % clip.size()];
        const double da = a[2] + a[3], db = b[2] + b[3];
        if (da >= 0)
            kept.push_back(a);
        if ((da >= 0) != (db >= 0)) {
            const double t = da / (da - db);
            std::array<double, 4> c{};
            for (size_t k = 0; k < 4; ++k)
                c[k] = a[k] + (b[k] - a[k]) * t;
            kept.push_back(c);
        }
    }
    std::vector<std::array<double, 2>> points;
    for (const auto& c : kept)
        if (c[3] > 1e-12)
            points.push_back(ToWindow(camera, c));
    return WindowBounds(points, camera, out);
}

// A part of one face, as a range of its texture coordinates.
struct FacePart {
    const SkyFace* face;
    double s0, s1, t0, t1;
};

// The face's point at texture coordinates (s, t).
std::array<double, 3> FacePoint(const SkyFace& face, double s, double t)
{
    std::array<double, 3> origin{}, alongS{}, alongT{};
    for (const SkyCorner& c : face.corners) {
        const std::array<double, 3> p{c.x, c.y, c.z};
        if (c.s == 0 && c.t == 0)
            origin = p;
        else if (c.s == 1 && c.t == 0)
            alongS = p;
        else if (c.s == 0 && c.t == 1)
            alongT = p;
    }
    std::array<double, 3> p;
    for (size_t k = 0; k < 3; ++k)
        p[k] = origin[k] + s * (alongS[k] - origin[k]) + t * (alongT[k] - origin[k]);
    return p;
}

// Where the second pass may lay a texel of alpha below 1: the whole face
// when its picture has such texels; otherwise the bands along its edges,
// where clamping mixes in the transparent border colour (half a texel wide;
// a whole texel is taken). A face without a picture is plain white.
std::vector<FacePart> TranslucentParts()
{
    std::vector<FacePart> parts;
    for (const SkyFace& face : kCube) {
        const TextureInfo& info = SkyTextures[static_cast<size_t>(face.texture)];
        if (info.name == 0)
            continue;
        const double ms = info.width > 2 ? 1.0 / info.width : 0.5;
        const double mt = info.height > 2 ? 1.0 / info.height : 0.5;
        if (!info.opaque || ms >= 0.5 || mt >= 0.5) {
            parts.push_back({&face, 0, 1, 0, 1});
            continue;
        }
        parts.push_back({&face, 0, ms, 0, 1});
        parts.push_back({&face, 1 - ms, 1, 0, 1});
        parts.push_back({&face, 0, 1, 0, mt});
        parts.push_back({&face, 0, 1, 1 - mt, 1});
    }
    return parts;
}

// Window rectangles around a part of a face, each with the face to draw in
// it. A long thin band is cut along its length into pieces of about 160
// pixels, so that the rectangles stay close to the band however it lies on
// the screen.
struct FaceRect {
    const SkyFace* face;
    ScreenRect rect;
};

void AddRects(const FacePart& part, const ViewTransform& camera, std::vector<FaceRect>& out)
{
    const bool alongT = part.s1 - part.s0 < part.t1 - part.t0;  // the band runs along t
    int pieces = 1;
    if (part.s1 - part.s0 < 1 || part.t1 - part.t0 < 1) {
        const auto a = ToClip(camera, FacePoint(*part.face, part.s0, part.t0));
        const auto b = ToClip(camera, alongT ? FacePoint(*part.face, part.s0, part.t1)
                                             : FacePoint(*part.face, part.s1, part.t0));
        pieces = 8;
        if (a[3] > 1e-6 && b[3] > 1e-6) {
            const auto wa = ToWindow(camera, a), wb = ToWindow(camera, b);
            const double length = std::hypot(wa[0] - wb[0], wa[1] - wb[1]);
            pieces = std::clamp(static_cast<int>(std::ceil(length / 160)), 1, 16);
        }
    }
    for (int i = 0; i < pieces; ++i) {
        FacePart piece = part;
        const double from = double(i) / pieces, to = double(i + 1) / pieces;
        if (alongT) {
            piece.t0 = part.t0 + (part.t1 - part.t0) * from;
            piece.t1 = part.t0 + (part.t1 - part.t0) * to;
        } else if (pieces > 1) {
            piece.s0 = part.s0 + (part.s1 - part.s0) * from;
            piece.s1 = part.s0 + (part.s1 - part.s0) * to;
        }
        FaceRect r{part.face, {}};
        const SkyFace& f = *part.face;
        if (ScreenBounds({FacePoint(f, piece.s0, piece.t0), FacePoint(f, piece.s1, piece.t0),
                          FacePoint(f, piece.s1, piece.t1), FacePoint(f, piece.s0, piece.t1)},
                         camera, r.rect))
            out.push_back(r);
    }
}

// The first pass's picture (the faces sampled once, unblended), kept while
// the camera and the sky stay as they are: putting it back is a plain copy,
// cheaper than sampling the faces again.
struct SkyPicture {
    GLuint texture = 0;
    GLsizei width = 0, height = 0;  // powers of two
    ViewTransform camera;
    bool valid = false;
};
SkyPicture& KeptSkyPicture()
{
    static SkyPicture picture;
    return picture;
}

GLsizei PowerOfTwoAtLeast(GLint n)
{
    GLsizei p = 1;
    while (p < n)
        p *= 2;
    return p;
}

void KeepSkyPicture(const ViewTransform& camera)
{
    SkyPicture& p = KeptSkyPicture();
    const GLint* viewport = camera.viewport.data();
    const GLsizei w = PowerOfTwoAtLeast(viewport[2]), h = PowerOfTwoAtLeast(viewport[3]);
    if (p.texture == 0)
        glGenTextures(1, &p.texture);
    glBindTexture(GL_TEXTURE_2D, p.texture);
    if (p.width != w || p.height != h) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        p.width = w;
        p.height = h;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewport[0], viewport[1], viewport[2], viewport[3]);
    p.camera = camera;
    p.valid = true;
}

// The kept picture, texel for pixel, over the scissor box.
void PutBackSkyPicture()
{
    const SkyPicture& p = KeptSkyPicture();
    const double u = double(p.camera.viewport[2]) / p.width, v = double(p.camera.viewport[3]) / p.height;
    glBindTexture(GL_TEXTURE_2D, p.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(-1, -1);
    glTexCoord2d(u, 0);
    glVertex2d(1, -1);
    glTexCoord2d(u, v);
    glVertex2d(1, 1);
    glTexCoord2d(0, v);
    glVertex2d(-1, 1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
}

void ForgetSkyPicture()
{
    SkyPicture& p = KeptSkyPicture();
    if (p.texture != 0)
        glDeleteTextures(1, &p.texture);
    p = SkyPicture{};
}

void Scissor(const ScreenRect& r) { glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0); }

} // namespace

void DrawSkyCube()
{
    for (const auto& face : kCube)
        DrawSkyFace(face);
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
        SkyTileScroll = SkyTileScroll + 0.01f;
        DrawTileLayers(SkyTileScroll, false);
    }
    glDepthMask(GL_TRUE);
    glColor4ub(255, 255, 255, 255);

    // Second pass, blended: the faces' own alpha decides where the tile
    // layers stay visible.
    DrawSkyCube();

    glEnable(GL_ALPHA_TEST);
    glCullFace(GL_FRONT);
}

uint64_t SkyGeneration = 0;

ViewTransform CurrentViewTransform()
{
    ViewTransform camera;
    glGetDoublev(GL_MODELVIEW_MATRIX, camera.model.data());
    glGetDoublev(GL_PROJECTION_MATRIX, camera.projection.data());
    glGetIntegerv(GL_VIEWPORT, camera.viewport.data());
    for (size_t column = 0; column < 4; ++column)
        for (size_t row = 0; row < 4; ++row) {
            double sum = 0;
            for (size_t k = 0; k < 4; ++k)
                sum += camera.projection[k * 4 + row] * camera.model[column * 4 + k];
            camera.mvp[column * 4 + row] = sum;
        }
    return camera;
}

void DrawSkyFast(const ScreenRect* stale)
{
    if (SkyTileEnabled)
        SkyTileScroll = SkyTileScroll + 0.01f;
    const ViewTransform camera = CurrentViewTransform();
    SkyPicture& kept = KeptSkyPicture();
    const bool keptFits = kept.valid && kept.camera == camera;

    // Where the second pass lays a texel of alpha 1, blending writes that
    // texel whatever lies beneath: the faces drawn once without blending
    // give those pixels. That picture is kept, and while the camera stays,
    // it is put back instead, and only where the colour buffer no longer
    // holds it (all of it, unless the caller knows better).
    glColor4ub(255, 255, 255, 255);
    glCullFace(GL_BACK);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    if (keptFits && stale) {
        if (!stale->Empty()) {
            glEnable(GL_SCISSOR_TEST);
            Scissor(*stale);
            PutBackSkyPicture();
            glDisable(GL_SCISSOR_TEST);
        }
    } else if (keptFits) {
        PutBackSkyPicture();
    } else {
        DrawSkyCube();
        KeepSkyPicture(camera);
    }

    // The other pixels get the designed passes, around each face part in
    // rectangles. Depth keeps count: 1 untouched (cleared before the sky),
    // 0.5 after the first pass, 0.25 after the second. So the tile layers
    // go once on exactly the pixels in between, and rectangles that overlap
    // never draw a pixel twice. The scene clears depth after the sky.
    std::vector<FaceRect> rects;
    for (const FacePart& part : TranslucentParts())
        AddRects(part, camera, rects);
    if (!rects.empty()) {
        ScreenRect all = rects.front().rect;
        for (const FaceRect& r : rects) {
            all.x0 = std::min(all.x0, r.rect.x0);
            all.y0 = std::min(all.y0, r.rect.y0);
            all.x1 = std::max(all.x1, r.rect.x1);
            all.y1 = std::max(all.y1, r.rect.y1);
        }
        glEnable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glDepthRange(0.5, 0.5);
        glColor3ub(255, 255, 255);
        for (const FaceRect& r : rects) {
            Scissor(r.rect);
            DrawSkyFace(*r.face);
        }
        glEnable(GL_BLEND);
        if (SkyTileEnabled) {
            Scissor(all);
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_EQUAL);
            DrawTileLayers(SkyTileScroll, true);
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
        }
        glColor4ub(255, 255, 255, 255);
        glDepthRange(0.25, 0.25);
        for (const FaceRect& r : rects) {
            Scissor(r.rect);
            DrawSkyFace(*r.face);
        }
        glDepthRange(0.0, 1.0);
        glDisable(GL_SCISSOR_TEST);
    }

    glEnable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColor4ub(255, 255, 255, 255);
    glEnable(GL_ALPHA_TEST);
    glCullFace(GL_FRONT);
}
