// Reads a bitmap file's bytes as palette indices, for the packer's canvas. A
// bitmap is a BMP file or a PNG file, told apart by their first bytes.
//
// Reading goes in steps: what the file holds is read and checked (shape/bmp.h,
// shape/png.h),
// the pixels are decoded and every one is matched to a palette index, and only a
// picture read whole is put on the canvas. The canvas is never cleared: a bitmap
// overwrites only its own columns 0 to width - 1 and rows 0 to height - 1, so
// whatever lies outside stays from an earlier, larger bitmap (or is still zero).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/colour_matcher.h"

namespace pack {

// Width and height of the last bitmap that was put on the canvas; 0 before the first.
struct Dimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A picture of palette indices, row 0 at the top, width * height of them.
struct IndexedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> px;
};

// Reads the bitmap file's bytes into image, matching every pixel's colour to a
// palette index (a pixel of exactly the key colour, or one an alpha channel makes
// transparent, becomes 255). A one-entry colour cache saves the palette look-up
// for every pixel that repeats the colour before it.
//
// A PNG's alpha is always in use: alpha 0 is transparent, any other alpha opaque
// (its colour matched as stored). An indexed PNG whose first 255 palette entries
// are the matcher's palette colours keeps its indices as they are, with no
// matching: index 255, and an index whose alpha is 0, are transparent. Returns an empty string on
// success, else why the file is not a bitmap this reader takes (image is then
// left as it was).
std::string read_bmp(shape::ByteSpan file, const shape::ColourMatcher& matcher,
                     IndexedImage& image);

// Puts image on the canvas at columns 0 to width - 1 and rows 0 to height - 1 and
// sets dims to its size.
void put_on_canvas(const IndexedImage& image, shape::Canvas& canvas, Dimensions& dims);

}  // namespace pack
