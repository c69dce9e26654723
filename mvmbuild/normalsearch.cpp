#include "mvmbuild/normalsearch.h"

#include <cmath>

#include "viewer/model/normals.h"

uint8_t NearestNormalIndex(const Vec3& d)
{
    const float x = d[0], y = d[1], z = d[2];
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || (x == 0 && y == 0 && z == 0))
        return kUpNormalIndex;
    // The length does not change which dot product is largest, so the
    // direction is compared as it is.
    int best = 0;
    double bestDot = -INFINITY;
    for (int i = 0; i < kNumVertexNormals; ++i) {
        const double dot = double(x) * VertexNormals[i][0] + double(y) * VertexNormals[i][1] +
                           double(z) * VertexNormals[i][2];
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}
