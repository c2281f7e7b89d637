// Decoding the pixel data of every form the reader takes into one layout: rows of
// blue, green, red and alpha bytes, top row first, for the one matching loop that
// turns them into palette indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pack/bmp_format.h"

namespace pack {

// What the alpha bytes of decoded pixels say.
enum class AlphaUse {
    kNone,         // every pixel is opaque
    kTransparent,  // a pixel of alpha 0 is transparent, any other opaque
};

// Decodes the pixel data of f, a bitmap of the checked format (any coding but
// kLegacyBgr24), into bgra: format.rows rows of format.width pixels of 4 bytes,
// top row first. Sets alpha to how the alpha bytes are to be taken:
// - run-length data: pixels the stream never writes (skipped by a move, left by
//   an early end of line or of the bitmap, or after the data ends) are
//   transparent;
// - bit fields with an alpha mask: alpha 0 is transparent, unless every pixel has
//   alpha 0 (then the channel is not in use and every pixel is opaque);
// - everything else is opaque.
// Returns an empty string on success, else why the pixel data cannot be read.
std::string decode_bmp_pixels(FILE* f, const BmpFormat& format, std::uint8_t* bgra,
                              AlphaUse& alpha);

// Plays size bytes of run-length data (8 or 4 bits, as format.coding says) onto
// bgra as decode_bmp_pixels does: the first row of the data is the bottom one;
// a run or a literal that goes past the right edge is cut there; a move past the
// right edge leaves nothing more for that row; decoding stops at the end of the
// bitmap marker, at the end of the data, or when the rows are used up. Written
// pixels get alpha 255; the others keep what bgra held.
void decode_run_length(const std::uint8_t* data, std::size_t size, const BmpFormat& format,
                       std::uint8_t* bgra);

}  // namespace pack
