#include "viewer/model/framedraw.h"

#include <GL/gl.h>

namespace {

// Model y, z, x become GL x, y, z (and the normal likewise), which puts the
// model's z axis up under the scene's camera.
class GlFrameVisitor : public FrameWalkVisitor {
public:
    void BeginList(bool fan, int32_t, uint32_t texture) override
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glBegin(fan ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP);
    }
    void Vertex(const WalkVertex& v) override
    {
        glTexCoord2f(v.s, v.t);
        glNormal3f(v.normal[1], v.normal[2], v.normal[0]);
        glColor3f(v.shade, v.shade, v.shade);
        glVertex3f(v.y, v.z, v.x);
    }
    void EndList() override { glEnd(); }
};

} // namespace

void DrawModelFrame(const TModel& model, int32_t frame)
{
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    GlFrameVisitor visitor;
    WalkModelFrame(model, frame, visitor);
    glPopMatrix();
}
