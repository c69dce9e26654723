// Extend this file with further GL entry points as the drawing code needs them.
#include "tests/support/glrecorder.h"

#include <GL/gl.h>
#include <GL/glu.h>

std::vector<GlCall>& GlCalls()
{
    static std::vector<GlCall> calls;
    return calls;
}

void ClearGlCalls() { GlCalls().clear(); }

std::vector<GlCall> GlCallsNamed(const std::string& name)
{
    std::vector<GlCall> out;
    for (const auto& c : GlCalls())
        if (c.name == name)
            out.push_back(c);
    return out;
}

namespace {
void Rec(const char* name, std::vector<double> args = {}) { GlCalls().push_back({name, std::move(args)}); }
} // namespace

extern "C" {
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
void glTexImage2D(GLenum target, GLint level, GLint comps, GLsizei w, GLsizei h, GLint border, GLenum format,
                  GLenum type, const GLvoid*)
{
    Rec("glTexImage2D", {double(target), double(level), double(comps), double(w), double(h), double(border),
                         double(format), double(type)});
}
void glGenTextures(GLsizei n, GLuint* names)
{
    static GLuint next = 1;
    for (GLsizei i = 0; i < n; ++i)
        names[i] = next++;
    Rec("glGenTextures", {double(n), double(names[0])});
}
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
