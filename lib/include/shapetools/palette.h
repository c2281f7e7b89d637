// The palette: 256 colours, the key colour that stands for transparent pixels in
// bitmaps, palette files and nearest-colour matching.
#pragma once

#include <cstdint>
#include <string>

#include "shapetools/bytes.h"
#include "shapetools/error.h"

namespace shape {

constexpr int MAX_COLORS = 256;
// Each line read from a PSP text palette file is a read of at most this many
// bytes, terminating NUL included; a longer line comes in pieces.
constexpr std::size_t kPaletteLineSize = 127;

struct Rgb {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb kKeyColour{255, 225, 225};

struct Palette {
    Rgb key = kKeyColour;
    Rgb pal[MAX_COLORS];
    // The palette file loaded, as the unpacker's index file names it; "default"
    // for the built-in colours.
    std::string pal_name = "default";
};

// The built-in colours, as 0xRRGGBB.
extern const std::uint32_t kDefaultColours[MAX_COLORS];

// The built-in palette, named "default".
Palette default_palette();

// Overwrites entries of p.pal from the bytes of a palette file: a PSP (JASC-PAL)
// text palette file — two header lines (not looked at), the number of colours, then
// one line of red, green and blue per colour — or a GIMP, Adobe or RIFF palette,
// told by their content (palette_formats.h). At most 256 entries are set. Fails
// with Errc::kNotPalette and why when the file sets no colour (for a text file:
// fewer than three lines, or a count of 0, below 0 or none); p is then unchanged.
// Neither the key colour nor p.pal_name is touched.
Error load_palette(Palette& p, ByteSpan file);

// The index of the entry 0 to 254 nearest to the colour (least sum of absolute
// channel differences, lowest index on ties), or 255 for exactly the key colour.
// A plain scan of the palette, the definition of the match; code that matches many
// colours uses a ColourMatcher (shape/colour_matcher.h), which gives the same
// answers.
int match_colour(const Palette& p, int R, int G, int B);

}  // namespace shape
