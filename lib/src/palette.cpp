/*
 * Supplies the built-in palette, loads one from a file by its detected format, and finds the entry
 * nearest to a colour.
 */
#include "shapetools/palette.h"

#include "shapetools/palette_formats.h"

namespace shape {

namespace {

int channel_distance(int a, int b) { return a > b ? a - b : b - a; }

}  // namespace

Palette default_palette() {
    Palette p;
    for (int i = 0; i < MAX_COLORS; ++i) {
        const std::uint32_t c = kDefaultColours[i];
        // Each value is packed as 0xRRGGBB: 0x123456 gives R 0x12, G 0x34, B 0x56.
        p.pal[i] = Rgb{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                       static_cast<std::uint8_t>(c)};
    }
    return p;
}

Error load_palette(Palette& p, ByteSpan file) {
    std::string why;
    switch (palette_format(file)) {
        case PaletteFormat::kGimp: why = load_gimp_palette(p, file); break;
        case PaletteFormat::kAct: why = load_act_palette(p, file); break;
        case PaletteFormat::kRiff: why = load_riff_palette(p, file); break;
        case PaletteFormat::kJasc: why = load_jasc_palette(p, file); break;
    }
    // The loaders return an empty text on success, otherwise the reason.
    if (why.empty()) return {};
    return {Errc::kNotPalette, why};
}

int match_colour(const Palette& p, int R, int G, int B) {
    // The key colour wins over an ordinary entry of the same colour.
    if (channel_distance(R, p.key.R) + channel_distance(G, p.key.G) +
            channel_distance(B, p.key.B) == 0)
        return 255;
    int best = 0;
    int best_distance = -1;
    // Entry 255 is left out, so only an exact key match returns it.
    for (int i = 0; i < 255; ++i) {
        const int d = channel_distance(R, p.pal[i].R) + channel_distance(G, p.pal[i].G) +
                      channel_distance(B, p.pal[i].B);
        // Strictly less, so ties keep the lowest index: distances 5, 2, 2 choose entry 1.
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace shape
