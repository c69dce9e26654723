// Where a model lies in a picture of the view: the pixels that are not the
// grey background, their count, middle and rows.
#pragma once

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdlib>

struct Spread {
    int count = 0;
    double cx = 0, cy = 0;
    int top = 1 << 30, bottom = -1;
};

inline Spread ModelPixels(const QImage& picture)
{
    Spread s;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - 128) + std::abs(c.green() - 128) + std::abs(c.blue() - 128) < 30)
                continue;
            ++s.count;
            s.cx += x;
            s.cy += y;
            s.top = std::min(s.top, y);
            s.bottom = std::max(s.bottom, y);
        }
    if (s.count) {
        s.cx /= s.count;
        s.cy /= s.count;
    }
    return s;
}
