/*
 * Sets up an EGL display, a pbuffer and a desktop OpenGL context, makes them current on the
 * calling thread, and later copies the drawn pixels out. The constructor does its steps in a fixed
 * order, each using the handles of the ones before, and any failure leaves as a QorError. Release
 * is the single way down, shared by a constructor that fails partway and by the destructor.
 * ReadRgb reads from whichever context is current, so it has to run while this one still is.
 */
#include "meshscope/view/offscreengl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/ioerror.h"

namespace {

// eglGetError reports on the thread's latest EGL call and then resets, so this must run straight
// after the failed step, before the clean-up makes EGL calls of its own.
[[noreturn]] void RaiseEglError(const char* step)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    throw QorError(std::string("cannot create an offscreen OpenGL context (") + step + " failed, EGL error " + code +
                   ")");
}

// Matches whole names in a space-separated list: a hit inside a longer name, such as "EGL_foo" in
// "EGL_foo_bar", is passed over and the search goes on behind it.
bool HasExtension(const char* list, const char* name)
{
    // eglQueryString gives null where EGL has no client extensions to list.
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length)
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return true;
    return false;
}

EGLDisplay SurfacelessDisplay()
{
    // The surfaceless platform needs neither an X server nor a GPU device
    // node: Mesa's software rasterizer draws into memory.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        throw QorError("cannot create an offscreen OpenGL context (EGL has no surfaceless platform)");
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        throw QorError("cannot create an offscreen OpenGL context (no eglGetPlatformDisplayEXT)");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        RaiseEglError("eglGetPlatformDisplayEXT");
    return display;
}

} // namespace

OffscreenGL::OffscreenGL(int32_t width, int32_t height) : width_(width), height_(height)
{
    EGLDisplay display = SurfacelessDisplay();
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        RaiseEglError("eglInitialize");
    // Set only once EGL is initialised, because Release takes a non-null display as its sign that
    // there is something to undo. The guard below is needed since a constructor that throws never
    // gets its destructor run.
    display_ = display;
    // Everything made so far goes again if a later step fails.
    struct Undo {
        OffscreenGL* self;
        bool armed = true;
        ~Undo()
        {
            if (armed)
                self->Release();
        }
    } undo{this};

    // Desktop OpenGL, not OpenGL ES: without a profile request Mesa gives a
    // compatibility context, which keeps glBegin and the fixed pipeline.
    if (!eglBindAPI(EGL_OPENGL_API))
        RaiseEglError("eglBindAPI");
    // The view's surface: 8 bits a channel and a 24-bit depth buffer.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                       EGL_DEPTH_SIZE,   24,              EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs))
        RaiseEglError("eglChooseConfig");
    // Finding no match is not an error to eglChooseConfig: it succeeds with a count of 0, and
    // config stays null.
    if (configs < 1)
        throw QorError("cannot create an offscreen OpenGL context (no RGB pbuffer configuration with depth)");

    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface_ == EGL_NO_SURFACE)
        RaiseEglError("eglCreatePbufferSurface");
    context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT)
        RaiseEglError("eglCreateContext");
    if (!eglMakeCurrent(display, surface_, surface_, context_))
        RaiseEglError("eglMakeCurrent");
    undo.armed = false;
}

OffscreenGL::~OffscreenGL() { Release(); }

void OffscreenGL::Release()
{
    if (!display_)
        return;
    // Unbound first, as EGL puts off destroying a context or surface that is still current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_)
        eglDestroyContext(display_, context_);
    if (surface_)
        eglDestroySurface(display_, surface_);
    eglTerminate(display_);
    eglReleaseThread();
    // With the display null again, a second call returns at once.
    display_ = surface_ = context_ = nullptr;
}

std::vector<uint8_t> OffscreenGL::ReadRgb() const
{
    const uint64_t row = static_cast<uint64_t>(width_) * 3;
    std::vector<uint8_t> bottomFirst = AllocateOrRaise(row * static_cast<uint64_t>(height_));
    std::vector<uint8_t> rgb = AllocateOrRaise(bottomFirst.size());
    glFinish();
    // The default alignment of 4 would pad rows: at width 5 a row is 15 bytes but would take 16,
    // running past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, bottomFirst.data());
    // GL counts rows from the bottom; pictures start at the top.
    for (int32_t y = 0; y < height_; ++y)
        std::memcpy(rgb.data() + static_cast<size_t>(row * static_cast<uint64_t>(y)),
                    bottomFirst.data() + static_cast<size_t>(row * static_cast<uint64_t>(height_ - 1 - y)),
                    static_cast<size_t>(row));
    return rgb;
}
