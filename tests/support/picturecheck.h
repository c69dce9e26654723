// Pictures of the converter in tests: one to load over, and the comparison
// of two whole pictures (size, pixels, every palette entry).
#pragma once

#include <gtest/gtest.h>

#include "fastbmp/fast256.h"

// Entries that a load must not touch are easy to spot.
inline TFast256 MarkedPicture()
{
    TFast256 p;
    for (size_t i = 0; i < 256; ++i)
        p.Palette[i] = BgrQuad{uint8_t(i), 0x55, 0xAA, 7};
    p.SetSize(2, 2);
    p.Pixels = {1, 2, 3, 4};
    return p;
}

inline void ExpectSamePicture(const TFast256& a, const TFast256& b)
{
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.Pixels, b.Pixels);
    for (size_t i = 0; i < 256; ++i) {
        const BgrQuad& x = a.Palette[i];
        const BgrQuad& y = b.Palette[i];
        ASSERT_TRUE(x.b == y.b && x.g == y.g && x.r == y.r && x.reserved == y.reserved) << "palette entry " << i;
    }
}
