// Reads a bitmap file's bytes as palette indices, for the packer's canvas. A
// bitmap is a BMP file or a PNG file, told apart by their first bytes.
//
// Reading goes in steps: what the file holds is read and checked (shapetools/bmp.h,
// shapetools/png.h),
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
#include "shapetools/error.h"

namespace pack {

// Width and height of the last bitmap that was put on the canvas; 0 before the first.
struct Dimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A colour that several of the palette's entries 0 to 254 hold, as the pixels of
// one picture that were matched by colour took it: they were given the lowest of
// those entries, though the picture may have meant any of them.
struct SharedColour {
    shape::Rgb colour;
    std::uint32_t pixels = 0;          // pixels of exactly this colour matched to it
    std::uint8_t taken = 0;            // the entry they were given, the lowest that holds it
    std::vector<std::uint8_t> others;  // the other entries that hold it, lowest first
};

// A picture of palette indices, row 0 at the top, width * height of them.
struct IndexedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> px;
    // The colours matched to an entry whose colour other entries share, by the
    // entry taken; empty when there were none (always so for a picture whose
    // indices were all kept).
    std::vector<SharedColour> shared;
};

// Reads the bitmap file's bytes into image as palette indices (a pixel of exactly
// the key colour, or one an alpha channel makes transparent, becomes 255). Returns
// an empty string on success, else why the file is not a bitmap this reader takes
// (image is then left as it was).
//
// Pictures in true colour (PNG colour types 0, 2, 4 and 6; BMPs of 16, 24 and 32
// bits) have every pixel matched by colour: the nearest of entries 0 to 254, the
// lowest on ties (shape::ColourMatcher), with a one-entry colour cache for every
// pixel that repeats the colour before it. A PNG's alpha is always in use: alpha 0
// is transparent, any other alpha opaque (its colour matched as stored).
//
// Indexed pictures (PNG colour type 3; BMPs of 1, 4 and 8 bits, run-length coded
// or not) are taken entry by entry, each entry of the picture's own palette decided
// once:
// - entry k that has, at the same position, the matcher palette's colour k and is
//   opaque keeps k: the pixels painted with it keep their index even where other
//   entries share the colour;
// - an entry that is transparent (alpha 0 in a PNG's tRNS) or has exactly the key
//   colour gives 255;
// - any other entry (moved, changed, or past the end of a short palette, which is
//   black) is matched by its colour like a true-colour pixel.
// A picture whose palette is the matcher's keeps every index, so an editor that
// keeps the palette in place keeps every index painted. Pixels a run-length BMP
// never writes are transparent.
//
// Pixels of exactly a colour that several palette entries share, matched by
// colour, are listed in image.shared, so that the caller can say that the picture
// no longer tells which of them was meant (pixels of a colour near a shared one,
// but not equal, are ordinary nearest-colour matches and not listed).
//
// preferred, when given, resolves such pixels: a picture of indices of the same
// size (one of another size is not used) whose index at a pixel, when it is not
// 255 and the palette's entry there has exactly the pixel's colour, is taken for
// that pixel in place of the lowest entry; such a pixel is then not listed. A
// pixel whose index was kept, or whose colour no other entry holds, is never
// changed by it. It is for packing an edited picture against the icon it was
// unpacked from: pass that icon's decoded indices (row 0 at the top, 255 for
// transparent), so that an edit made in true colour changes only the pixels
// painted.
shape::Error read_bmp(shape::ByteSpan file, const shape::ColourMatcher& matcher, IndexedImage& image,
                      const IndexedImage* preferred = nullptr);

// Puts image on the canvas at columns 0 to width - 1 and rows 0 to height - 1 and
// sets dims to its size.
void put_on_canvas(const IndexedImage& image, shape::Canvas& canvas, Dimensions& dims);

}  // namespace pack
