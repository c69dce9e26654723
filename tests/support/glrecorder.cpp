// Extend this file with further GL entry points as the drawing code needs them.
#include "tests/support/glrecorder.h"

#include <GL/gl.h>
#include <GL/glu.h>

// The list lives in a function-local static, so it is constructed on first use, whichever caller
// comes first. Further recorded calls may reallocate it, so references to single entries should
// not be held across drawing code.
std::vector<GlCall>& GlCalls()
{
    static std::vector<GlCall> calls;
    return calls;
}

// Empties the list only. Array pointers, enabled flags and the texture name counter carry over
// into whatever runs next in the same process.
void ClearGlCalls() { GlCalls().clear(); }

// Returns copies, which stay valid after ClearGlCalls.
std::vector<GlCall> GlCallsNamed(const std::string& name)
{
    std::vector<GlCall> out;
    for (const auto& c : GlCalls())
        if (c.name == name)
            out.push_back(c);
    return out;
}

namespace {
// Every recorded argument becomes a double. Floats are widened exactly, so 0.1f is stored as the
// double nearest to nothing finer than the float itself: compare it with 0.1f, not with 0.1.
void Rec(const char* name, std::vector<double> args = {}) { GlCalls().push_back({name, std::move(args)}); }
} // namespace

extern "C" {
// These definitions carry the real entry points' names and C linkage, so drawing code links
// against them unchanged. Enumerants are stored as numbers, so a test compares args[0] with
// double(GL_BLEND), for example. No capability state is kept.
void glEnable(GLenum cap) { Rec("glEnable", {double(cap)}); }
void glDisable(GLenum cap) { Rec("glDisable", {double(cap)}); }
void glBindTexture(GLenum target, GLuint tex) { Rec("glBindTexture", {double(target), double(tex)}); }
void glBegin(GLenum mode) { Rec("glBegin", {double(mode)}); }
void glEnd() { Rec("glEnd"); }
void glTexCoord2f(GLfloat s, GLfloat t) { Rec("glTexCoord2f", {s, t}); }
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) { Rec("glNormal3f", {x, y, z}); }
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { Rec("glColor3f", {r, g, b}); }
void glColor3ub(GLubyte r, GLubyte g, GLubyte b) { Rec("glColor3ub", {double(r), double(g), double(b)}); }
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { Rec("glColor4ub", {double(r), double(g), double(b), double(a)}); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { Rec("glVertex3f", {x, y, z}); }
void glPushMatrix() { Rec("glPushMatrix"); }
void glPopMatrix() { Rec("glPopMatrix"); }
void glMatrixMode(GLenum mode) { Rec("glMatrixMode", {double(mode)}); }
void glLoadIdentity() { Rec("glLoadIdentity"); }
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { Rec("glTranslatef", {x, y, z}); }
void glScalef(GLfloat x, GLfloat y, GLfloat z) { Rec("glScalef", {x, y, z}); }
void glClear(GLbitfield mask) { Rec("glClear", {double(mask)}); }
void glFlush() { Rec("glFlush"); }
void glCullFace(GLenum mode) { Rec("glCullFace", {double(mode)}); }
void glDepthMask(GLboolean flag) { Rec("glDepthMask", {double(flag)}); }
void glBlendFunc(GLenum s, GLenum d) { Rec("glBlendFunc", {double(s), double(d)}); }
void glPixelStorei(GLenum p, GLint v) { Rec("glPixelStorei", {double(p), double(v)}); }
void glTexParameteri(GLenum t, GLenum p, GLint v) { Rec("glTexParameteri", {double(t), double(p), double(v)}); }
// The pixel pointer is neither read nor recorded; a test sees the size and format of an upload but
// not its contents.
void glTexImage2D(GLenum target, GLint level, GLint comps, GLsizei w, GLsizei h, GLint border, GLenum format,
                  GLenum type, const GLvoid*)
{
    Rec("glTexImage2D", {double(target), double(level), double(comps), double(w), double(h), double(border),
                         double(format), double(type)});
}
// Hands out names from a counter that starts at 1, since 0 is GL's default texture. A first call
// with n = 2 yields names 1 and 2 and records the arguments 2 and 1. Only the first name is
// recorded, and reading it requires n to be at least 1.
void glGenTextures(GLsizei n, GLuint* names)
{
    static GLuint next = 1;
    for (GLsizei i = 0; i < n; ++i)
        names[i] = next++;
    Rec("glGenTextures", {double(n), double(names[0])});
}
// Records the count and the first name, so n must be at least 1 here too. Deleted names are not
// handed out again.
void glDeleteTextures(GLsizei n, const GLuint* names) { Rec("glDeleteTextures", {double(n), double(names[0])}); }
void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux, GLdouble uy,
               GLdouble uz)
{
    Rec("gluLookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
}
}

// The view's fixed state and projection (scene painting).
extern "C" {
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) { Rec("glViewport", {double(x), double(y), double(w), double(h)}); }
void glShadeModel(GLenum mode) { Rec("glShadeModel", {double(mode)}); }
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { Rec("glClearColor", {r, g, b, a}); }
void glAlphaFunc(GLenum func, GLclampf ref) { Rec("glAlphaFunc", {double(func), ref}); }
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    Rec("gluPerspective", {fovy, aspect, zNear, zFar});
}
}

// Vertex arrays: the pointers are remembered, and a draw records itself and
// then one "arrayElement" per vertex it sends, holding the values the
// enabled arrays give for it (see glrecorder.h).
namespace {
// State of one vertex array as last set by its pointer call and by enabling or disabling it. The
// data belongs to the caller and is not copied, so it must still be alive at the draw. A size of 0
// means there is nothing readable.
struct ClientArray {
    bool enabled = false;
    GLint size = 0;
    GLsizei stride = 0;
    const GLfloat* data = nullptr;
};
struct ClientArrays {
    ClientArray vertex, normal, color, texCoord;
};
ClientArrays& Arrays()
{
    static ClientArrays arrays;
    return arrays;
}
// Returns null for array kinds that are not modelled; enabling one of those is still recorded but
// changes no state.
ClientArray* ArrayFor(GLenum kind)
{
    switch (kind) {
    case GL_VERTEX_ARRAY: return &Arrays().vertex;
    case GL_NORMAL_ARRAY: return &Arrays().normal;
    case GL_COLOR_ARRAY: return &Arrays().color;
    case GL_TEXTURE_COORD_ARRAY: return &Arrays().texCoord;
    default: return nullptr;
    }
}
void SetPointer(ClientArray& a, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
{
    // With size 0, RecordElement finds every component out of range and reports NaN instead of
    // misreading other types as floats.
    a.size = type == GL_FLOAT ? size : 0;  // only float arrays are read back
    a.stride = stride;
    a.data = static_cast<const GLfloat*>(pointer);
}
void RecordElement(GLuint index)
{
    std::vector<double> args;
    // This order fixes the argument positions that tests index: 0-1 texture coordinate, 2-4
    // normal, 5-7 colour, 8-10 position.
    for (ClientArray* a : {&Arrays().texCoord, &Arrays().normal, &Arrays().color, &Arrays().vertex}) {
        // The argument count stays at 11 whatever sizes the arrays have. A fourth colour component
        // is dropped, and a two-component position gets NaN for z.
        const GLint wanted = a == &Arrays().texCoord ? 2 : 3;
        for (GLint k = 0; k < wanted; ++k) {
            if (!a->enabled || !a->data || k >= a->size) {
                // NaN compares unequal even to itself, so tests must check such a value with
                // std::isnan.
                args.push_back(std::nan(""));
                continue;
            }
            // The GL stride is in bytes and 0 means tightly packed. With stride 32 the step is 8
            // floats, so index 2, component 1 reads data[17]; with stride 0 and size 3 it reads
            // data[7]. The division assumes strides that are multiples of the float size.
            const size_t step = a->stride ? size_t(a->stride) / sizeof(GLfloat) : size_t(a->size);
            args.push_back(a->data[size_t(index) * step + size_t(k)]);
        }
    }
    Rec("arrayElement", std::move(args));
}
} // namespace

extern "C" {
// The flag is independent of the pointer: either may be set first, and what counts is the state
// when a draw is made.
void glEnableClientState(GLenum kind)
{
    if (ClientArray* a = ArrayFor(kind))
        a->enabled = true;
    Rec("glEnableClientState", {double(kind)});
}
void glDisableClientState(GLenum kind)
{
    if (ClientArray* a = ArrayFor(kind))
        a->enabled = false;
    Rec("glDisableClientState", {double(kind)});
}
// The record holds size, type and stride as passed, even where SetPointer stores size 0. The
// address is left out, as it would differ between runs.
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
{
    SetPointer(Arrays().vertex, size, type, stride, pointer);
    Rec("glVertexPointer", {double(size), double(type), double(stride)});
}
// The GL call has no size parameter because normals always have three components.
void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer)
{
    SetPointer(Arrays().normal, 3, type, stride, pointer);
    Rec("glNormalPointer", {double(type), double(stride)});
}
void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
{
    SetPointer(Arrays().color, size, type, stride, pointer);
    Rec("glColorPointer", {double(size), double(type), double(stride)});
}
void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
{
    SetPointer(Arrays().texCoord, size, type, stride, pointer);
    Rec("glTexCoordPointer", {double(size), double(type), double(stride)});
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    // The draw goes in before its elements, so a test can find the draw and read the next count
    // entries as its vertices.
    Rec("glDrawArrays", {double(mode), double(first), double(count)});
    for (GLsizei i = 0; i < count; ++i)
        RecordElement(GLuint(first + i));
}
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    // The indices themselves are not among the arguments; they show only through the values of the
    // elements that follow.
    Rec("glDrawElements", {double(mode), double(count), double(type)});
    for (GLsizei i = 0; i < count; ++i) {
        GLuint index = 0;
        // Indices are read from client memory during the call, at the width given by type;
        // anything other than int or short is taken as bytes.
        if (type == GL_UNSIGNED_INT)
            index = static_cast<const GLuint*>(indices)[i];
        else if (type == GL_UNSIGNED_SHORT)
            index = static_cast<const GLushort*>(indices)[i];
        else
            index = static_cast<const GLubyte*>(indices)[i];
        RecordElement(index);
    }
}
void glDepthRange(GLclampd zNear, GLclampd zFar) { Rec("glDepthRange", {zNear, zFar}); }
}

// State queries: identity matrices and a 640 x 480 viewport.
extern "C" {
void glGetDoublev(GLenum pname, GLdouble* params)
{
    Rec("glGetDoublev", {double(pname)});
    // In a 4 x 4 matrix stored as 16 values the diagonal sits at 0, 5, 10 and 15, the multiples of
    // 5. Other queries leave params untouched, so the caller sees whatever it held before.
    if (pname == GL_MODELVIEW_MATRIX || pname == GL_PROJECTION_MATRIX || pname == GL_TEXTURE_MATRIX)
        for (int i = 0; i < 16; ++i)
            params[i] = i % 5 == 0 ? 1 : 0;
}
void glGetIntegerv(GLenum pname, GLint* params)
{
    Rec("glGetIntegerv", {double(pname)});
    // Only the viewport gets an answer, and it is fixed: an earlier glViewport call does not
    // change it.
    if (pname == GL_VIEWPORT) {
        params[0] = 0;
        params[1] = 0;
        params[2] = 640;
        params[3] = 480;
    }
}
void glScissor(GLint x, GLint y, GLsizei w, GLsizei h) { Rec("glScissor", {double(x), double(y), double(w), double(h)}); }
}

extern "C" {
void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei w, GLsizei h)
{
    Rec("glCopyTexSubImage2D", {double(target), double(level), double(xoffset), double(yoffset), double(x), double(y),
                                double(w), double(h)});
}
void glTexEnvi(GLenum target, GLenum pname, GLint param) { Rec("glTexEnvi", {double(target), double(pname), double(param)}); }
// The double variants are recorded under their own names, so a search for "glTexCoord2f" does not
// find them.
void glTexCoord2d(GLdouble s, GLdouble t) { Rec("glTexCoord2d", {s, t}); }
void glVertex2d(GLdouble x, GLdouble y) { Rec("glVertex2d", {x, y}); }
}

extern "C" {
void glDepthFunc(GLenum func) { Rec("glDepthFunc", {double(func)}); }
}

extern "C" {
void glLineWidth(GLfloat width) { Rec("glLineWidth", {double(width)}); }
void glPolygonMode(GLenum face, GLenum mode) { Rec("glPolygonMode", {double(face), double(mode)}); }
void glPolygonOffset(GLfloat factor, GLfloat units) { Rec("glPolygonOffset", {double(factor), double(units)}); }
}
