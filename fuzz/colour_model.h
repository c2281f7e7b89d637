// The colour-matching rule as a plain scan, for the harnesses to check the matcher
// and the readers that use it against.
#pragma once

#include <cstdlib>

#include "shapetools/palette.h"

namespace fuzz::model {

// The index of the entry 0 to 254 nearest to the colour (least sum of channel
// differences, lowest index on ties), 255 for exactly the key colour.
inline int nearest(const shape::Palette& p, int r, int g, int b) {
    if (r == p.key.R && g == p.key.G && b == p.key.B) return 255;
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < 255; ++i) {
        const int d = std::abs(r - p.pal[i].R) + std::abs(g - p.pal[i].G) + std::abs(b - p.pal[i].B);
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

}  // namespace fuzz::model
