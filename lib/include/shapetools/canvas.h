// A canvas of palette indices, 800 columns by 600 rows, row 0 at the top.
//
// Each row carries three columns of padding past column 799, holding 0, so that an
// encoder looking up to three columns beyond the right edge of an 800-pixel-wide
// image reads memory of its own.
#pragma once

#include <cstdint>
#include <cstring>

#include "shapetools/shape_file.h"

namespace shape {

struct Canvas {
    static constexpr int kPadding = 3;
    static constexpr int kStride = kCanvasWidth + kPadding;

    std::uint8_t px[kCanvasHeight * kStride] = {};

    std::uint8_t* row(int y) { return px + y * kStride; }
    const std::uint8_t* row(int y) const { return px + y * kStride; }
    std::uint8_t& at(int x, int y) { return px[y * kStride + x]; }
    std::uint8_t at(int x, int y) const { return px[y * kStride + x]; }

    // Sets every cell of the 800 x 600 area to value; the padding stays 0.
    void fill(std::uint8_t value) {
        for (int y = 0; y < kCanvasHeight; ++y) std::memset(row(y), value, kCanvasWidth);
    }
};

}  // namespace shape
