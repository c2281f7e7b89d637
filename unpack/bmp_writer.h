// The bitmap writer: a decoded canvas as an uncompressed 24-bit BMP file.
#pragma once

#include <cstdint>

#include "shape/canvas.h"
#include "shape/palette.h"
#include "shape/shape_file.h"

namespace unpack {

constexpr std::int32_t kBmpHeaderSize = 54;  // file header and information header
constexpr std::int32_t kBmpInfoSize = 40;

// Bytes in one row of pixels of a 24-bit bitmap width pixels wide: three a pixel,
// rounded up to a multiple of 4.
constexpr std::int32_t bmp_stride(std::int32_t width) { return (3 * width + 3) / 4 * 4; }

// Writes columns 0 to W - 1 of canvas rows 0 to H - 1 as the bitmap file name, W
// and H being the header's width and height; index 255 becomes the palette's key
// colour, any other index that entry of the palette. Returns true when the file was
// written in full. Otherwise prints why on standard output and returns false:
// "Could not open bmp file %s" (no line break) when the file cannot be created; a
// message with the file name and the reason when a write fails, after removing the
// partial file. A header larger than the canvas writes nothing.
bool write_bmp(const char* name, const shape::Canvas& canvas, const shape::IconHeader& header,
               const shape::Palette& palette);

}  // namespace unpack
