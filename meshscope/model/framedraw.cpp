/*
 * Draws one frame of a model by two routes: a visitor that turns the frame walk's callbacks into
 * immediate-mode calls, and client vertex arrays filled from decoded frames. The cached and
 * in-between functions fetch those frames from one shared cache and pass them to DrawFrameArrays.
 * When two frames are blended, indices, texture coordinates and texture runs still come from the
 * first frame, and a separate buffer supplies positions, normals and colours.
 */
#include "meshscope/model/framedraw.h"

#include <GL/gl.h>

namespace {

// Model y, z, x become GL x, y, z (and the normal likewise), which puts the
// model's z axis up under the scene's camera.
class GlFrameVisitor : public FrameWalkVisitor {
public:
    void BeginList(bool fan, int32_t, uint32_t texture) override
    {
        // GL rejects a texture bind between glBegin and glEnd, so it comes first and one texture
        // serves the whole list.
        glBindTexture(GL_TEXTURE_2D, texture);
        glBegin(fan ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP);
    }
    void Vertex(const WalkVertex& v) override
    {
        glTexCoord2f(v.s, v.t);
        glNormal3f(v.normal[1], v.normal[2], v.normal[0]);
        glColor3f(v.shade, v.shade, v.shade);
        // glVertex3f emits the vertex with the current coordinates, normal and colour, so it must
        // follow the calls that set them.
        glVertex3f(v.y, v.z, v.x);
    }
    void EndList() override { glEnd(); }
};

} // namespace

void DrawModelFrame(const TModel& model, int32_t frame, int32_t currentSkin)
{
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    GlFrameVisitor visitor;
    WalkModelFrame(model, frame, visitor, currentSkin);
    glPopMatrix();
}

void DrawFrameArrays(const TModel& model, const FrameArrays& arrays, int32_t currentSkin, const BlendedVertices* blended)
{
    const float* positions = blended ? blended->positions.data() : arrays.positions.data();
    const float* normals = blended ? blended->normals.data() : arrays.normals.data();
    const float* colours = blended ? blended->colours.data() : arrays.colours.data();
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    if (!arrays.runs.empty()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // These are pointers into the callers' vectors, read when glDrawElements runs, so the
        // vectors must not be resized or freed before the loop ends. No axis swap happens here:
        // the arrays must already be in GL order.
        glVertexPointer(3, GL_FLOAT, 0, positions);
        glNormalPointer(GL_FLOAT, 0, normals);
        glColorPointer(3, GL_FLOAT, 0, colours);
        glTexCoordPointer(2, GL_FLOAT, 0, arrays.texCoords.data());
        for (const FrameTriangleRun& run : arrays.runs) {
            glBindTexture(GL_TEXTURE_2D, ListTexture(model, run.slot, currentSkin));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.indexCount), GL_UNSIGNED_INT,
                           arrays.indices.data() + run.firstIndex);
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    // Lists too short to make a triangle draw nothing, but the last list's
    // texture is the one left bound, as after the immediate-mode drawing.
    if (!arrays.lists.empty() && (arrays.runs.empty() || arrays.runs.back().slot != arrays.lists.back().slot))
        glBindTexture(GL_TEXTURE_2D, ListTexture(model, arrays.lists.back().slot, currentSkin));
    glPopMatrix();
}

FrameArrayCache& DrawingCache()
{
    static FrameArrayCache cache;
    return cache;
}

FrameBounds DrawModelFrameCached(const TModel& model, int32_t frame, int32_t currentSkin)
{
    const FrameArrays& arrays = DrawingCache().Get(model, frame);
    DrawFrameArrays(model, arrays, currentSkin);
    return arrays.bounds;
}

FrameBounds DrawModelFrameBetween(const TModel& model, int32_t frame, int32_t next, float t, int32_t currentSkin)
{
    const FrameArrays& from = DrawingCache().Get(model, frame);
    // Written as a negation so that a NaN `t` also draws the plain frame.
    if (!(t > 0.0f) || next == frame) {
        DrawFrameArrays(model, from, currentSkin);
        return from.bounds;
    }
    // `from` is still used after this second Get, so the cache must keep that entry in place while
    // fetching another.
    const FrameArrays& to = DrawingCache().Get(model, next);
    static BlendedVertices between;
    const bool blended = InterpolateFrameArrays(from, to, t, between);
    DrawFrameArrays(model, from, currentSkin, blended ? &between : nullptr);
    // Every vertex lies between its places in the two frames.
    return blended ? Union(from.bounds, to.bounds) : from.bounds;
}
