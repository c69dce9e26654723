// An OpenGL context without a window or a display server: EGL on Mesa's
// surfaceless platform, a compatibility context (the view draws with the
// legacy OpenGL 1.1 calls) and a pbuffer of the picture's size to draw into.
#pragma once

#include <cstdint>
#include <vector>

class OffscreenGL {
public:
    // Creates the context and makes it current; raises a QorError that says
    // which step failed.
    OffscreenGL(int32_t width, int32_t height);
    ~OffscreenGL();
    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // The finished picture as red, green, blue bytes, top row first.
    std::vector<uint8_t> ReadRgb() const;

private:
    void Release();

    void* display_ = nullptr;
    void* surface_ = nullptr;
    void* context_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
