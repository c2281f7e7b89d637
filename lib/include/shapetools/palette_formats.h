// Palette files in the formats editors read and write: JASC-PAL text (the tools'
// own), GIMP palettes, Adobe colour tables (.act) and Microsoft RIFF palettes. A
// file's format is told by its content; load_palette (shape/palette.h) takes every
// one of them.
#pragma once

#include <cstdint>
#include <string>

#include "shapetools/bytes.h"
#include "shapetools/palette.h"

namespace shape {

enum class PaletteFormat {
    kJasc,  // text: two header lines, the number of colours, then "R G B" lines
    kGimp,  // text: "GIMP Palette", optional Name: and Columns:, then "R G B name" lines
    kAct,   // 256 colours of 3 bytes, then perhaps the count and the transparent index
    kRiff,  // "RIFF" ... "PAL " with a data chunk of 4-byte entries
};

// The format of a palette file's bytes. A RIFF palette is told by its signature, a
// GIMP palette by its first line, an Adobe table by its length of 768 bytes (or 772
// with a trailer that only such a table can hold); anything else, and a 768-byte
// file that loads as JASC-PAL text, is JASC-PAL text.
PaletteFormat palette_format(ByteSpan file);

// Overwrite entries of p.pal from a file of that format, at most 256 of them; the
// key colour and the name are never touched. Return an empty string when the file
// was taken, else why it sets no colour (p is then unchanged).
std::string load_jasc_palette(Palette& p, ByteSpan file);
std::string load_gimp_palette(Palette& p, ByteSpan file);
std::string load_act_palette(Palette& p, ByteSpan file);
std::string load_riff_palette(Palette& p, ByteSpan file);

// The 256 colours of p as a file of each format, entry 255 written as the key
// colour (as the tools write transparent pixels). Text formats come with the line
// ends their editors write: CR LF for JASC-PAL, LF for GIMP.
std::string jasc_palette_text(const Palette& p);
std::string gimp_palette_text(const Palette& p);
Bytes act_palette_bytes(const Palette& p);

// A swatch to look at, as an RGB PNG: the 256 entries as 16 x 16 squares of 16
// pixels, entry 0 at the top left, entry 255 (the key colour) at the bottom right.
Bytes swatch_png(const Palette& p);

// The largest palette file read: 259 lines of text fit many times over.
constexpr std::uint64_t kMaxPaletteFile = std::uint64_t{16} << 20;

// The colour entry i of p is exported as: the key colour for 255, else pal[i].
Rgb exported_colour(const Palette& p, int i);

}  // namespace shape
