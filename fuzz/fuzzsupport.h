// What several fuzz targets share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fastbmp/fast256.h"
#include "platform/notify.h"

// Messages meant for the user's error box are dropped: a fuzz target's
// output holds only what the fuzzer prints.
inline void QuietNotices()
{
    static const bool quiet = [] {
        SetNotifySink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
}

// A small picture with every palette entry set, to load a file over: a load
// that fails must leave it exactly as it was.
inline const TFast256& MarkedPicture()
{
    static const TFast256 marked = [] {
        TFast256 p;
        for (size_t i = 0; i < 256; ++i)
            p.Palette[i] = BgrQuad{uint8_t(i), uint8_t(255 - i), 0x5A, 0xA5};
        p.SetSize(3, 2);
        p.Pixels = {9, 8, 7, 6, 5, 4};
        return p;
    }();
    return marked;
}
