#include "fastbmp/fast256.h"

#include <new>

#include "platform/ioerror.h"

void TFast256::SetSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) {
        Width = Height = 0;
        Pixels.clear();
        return;
    }
    uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    try {
        Pixels.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    Width = width;
    Height = height;
}
