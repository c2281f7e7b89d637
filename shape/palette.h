// The palette: 256 colours, the key colour that stands for transparent pixels in
// bitmaps, the loader for PSP text palette files and nearest-colour matching.
#pragma once

#include <cstdint>

namespace shape {

constexpr int MAX_COLORS = 256;
// Longest palette name kept, without its terminating NUL.
constexpr int kPalNameMax = 31;
// Each line read from a palette file is a read of at most this many bytes,
// terminating NUL included; a longer line comes in pieces.
constexpr int kPaletteLineSize = 127;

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
    char pal_name[kPalNameMax + 1] = "default";
};

// The built-in colours, as 0xRRGGBB.
extern const std::uint32_t kDefaultColours[MAX_COLORS];

// The built-in palette, named "default".
Palette default_palette();

// Sets pal_name from name (cut to 31 characters) and overwrites entries of pal from
// the PSP text palette file of that name. When the file cannot be opened, prints
// "Could not open palette %s\n" on standard output, sets pal_name back to
// "default" and leaves the colours as they were.
void load_palette(Palette& p, const char* name);

// The index of the entry 0 to 254 nearest to the colour (least sum of absolute
// channel differences, lowest index on ties), or 255 for exactly the key colour.
// A plain scan of the palette, the definition of the match; code that matches many
// colours uses a ColourMatcher (shape/colour_matcher.h), which gives the same
// answers.
int match_colour(const Palette& p, int R, int G, int B);

// Reads a decimal integer the way "%d" does: leading white space, an optional sign,
// digits. Values beyond the 32-bit range are clamped to it. On success advances
// text past the number; returns false, leaving text as it was, when no number
// stands there.
bool scan_int(const char*& text, std::int32_t& value);

}  // namespace shape
