// How much of each input file the programs read: far more than any file their
// formats describe can use, so that no usable file is cut, and never without end.
#pragma once

#include <cstdint>

#include "shapetools/palette_formats.h"

namespace cli {

// Shape files: offsets are 32-bit and each icon's line code follows its header.
constexpr std::uint64_t kMaxShapeFile = std::uint64_t{1} << 32;
// Bitmaps: rows may start anywhere a 32-bit offset reaches; an 800 x 600 picture of
// 32-bit pixels follows.
constexpr std::uint64_t kMaxBitmapFile = (std::uint64_t{1} << 31) + (std::uint64_t{4} << 20);
// Palette files: 259 lines of text (the library's limit, which the page keeps too).
constexpr std::uint64_t kMaxPaletteFile = shape::kMaxPaletteFile;
// Index files: lines of text, comments as many as anyone writes.
constexpr std::uint64_t kMaxIndexFile = std::uint64_t{1} << 30;

}  // namespace cli
