// Loads a bitmap file onto the packer's canvas as palette indices.
//
// The canvas is never cleared: a bitmap overwrites only its own columns 0 to
// width - 1 and rows 0 to height - 1, so whatever lies outside stays from an earlier,
// larger bitmap (or is still zero). Reading goes in steps: the fields that say what
// the file holds are read and checked against the file's length (bmp_format.h),
// then the pixel data is decoded (bmp_pixels.h) and matched to palette indices.
// Nothing reaches the canvas or the dimensions unless the whole picture could be
// read.
//
// Uncompressed 24-bit bitmaps stored bottom row first, with an information header of
// 40 bytes or more, take the original path: the four fields at offsets 10 to 22, a
// seek to the start of each row (the padding is never read), the bytes blue, green,
// red of each pixel. Every other form is decoded into rows of blue, green, red and
// alpha first and goes through the same matching loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pack/bmp_format.h"
#include "pack/bmp_pixels.h"
#include "shape/canvas.h"
#include "shape/colour_matcher.h"

namespace pack {

// Width and height of the last bitmap that was read; 0 before the first.
struct Dimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The file fields the reader uses, all little-endian.
constexpr std::int64_t kDataOffsetField = 10;   // offset of the pixel data
constexpr std::int64_t kHeaderSizeField = 14;   // size of the information header
constexpr std::int64_t kWidthField = 18;
constexpr std::int64_t kHeightField = 22;
constexpr std::int64_t kFieldsEnd = 26;  // a file shorter than this holds no fields

struct BmpFields {
    std::int32_t data_offset = 0;
    std::int32_t header_size = 0;  // which information header follows
    std::int32_t width = 0;
    std::int32_t height = 0;       // positive: the file's first row is the bottom one
    std::int64_t file_length = 0;
};

// Bytes a row of 24-bit pixels occupies in the file: 3 * width rounded up to a
// multiple of 4.
constexpr std::int64_t bgr24_stride(std::int32_t width) {
    return (std::int64_t{3} * width + 3) / 4 * 4;
}

// Reads the fields from the open file f. Returns an empty string on success, else
// why they cannot be read.
std::string read_bmp_fields(FILE* f, BmpFields& fields);

// Why an uncompressed 24-bit bottom-up bitmap with these fields cannot be loaded
// onto the canvas (a size outside 1 to 800 by 1 to 600, pixel data outside the
// file), or an empty string when it can.
std::string check_bgr24(const BmpFields& fields);

// Reads the pixel rows of a checked bitmap from f into pixels (height rows of
// 3 * width bytes, in file order), each row from data offset + r * stride; the
// padding after a row is not used and the last row needs none. False when a read
// fails.
bool load_bgr24(FILE* f, const BmpFields& fields, std::uint8_t* pixels);

// Matches every pixel of the loaded rows to a palette index and stores it on the
// canvas, bottom row of the file first. A one-entry colour cache saves the palette
// scan for every pixel that repeats the colour before it.
void store_bgr24(const BmpFields& fields, const std::uint8_t* pixels, shape::Canvas& canvas,
                 const shape::ColourMatcher& matcher);

// Matches every pixel decoded by decode_bmp_pixels (top row first, 4 bytes each) to
// a palette index through the same loop and cache, and stores it on the canvas.
// With AlphaUse::kTransparent a pixel of alpha 0 becomes transparent (255).
void store_bgra(const BmpFormat& format, const std::uint8_t* pixels, AlphaUse alpha,
                shape::Canvas& canvas, const shape::ColourMatcher& matcher);

// Loads the bitmap file name onto canvas and sets dims to its size. When the file
// cannot be opened, prints "Error opening %s\n"; when it is not a bitmap this reader
// takes, prints a message naming the file and the reason. In both cases canvas and
// dims keep what they held and the result is false.
bool read_bmp(const char* name, shape::Canvas& canvas, Dimensions& dims,
              const shape::ColourMatcher& matcher);

}  // namespace pack
