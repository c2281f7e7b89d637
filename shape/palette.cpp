#include "shape/palette.h"

#include <cctype>
#include <cstdio>

#include "shape/text_mode.h"

namespace shape {

namespace {

int channel_distance(int a, int b) { return a > b ? a - b : b - a; }

// Reads a decimal integer the way "%d" does: leading white space, an optional
// sign, digits. Values beyond the 32-bit range are clamped to it. On success
// advances text past the number; returns false, leaving text as it was, when no
// number stands there.
bool read_decimal(const char*& text, std::int32_t& value) {
    const char* s = text;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    std::int64_t v = 0;
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    while (std::isdigit(static_cast<unsigned char>(*s))) {
        if (v <= kLimit) v = v * 10 + (*s - '0');
        ++s;
    }
    if (negative) {
        v = -v;
        if (v < -kLimit) v = -kLimit;
    } else if (v > kLimit - 1) {
        v = kLimit - 1;
    }
    value = static_cast<std::int32_t>(v);
    text = s;
    return true;
}

}  // namespace

Palette default_palette() {
    Palette p;
    for (int i = 0; i < MAX_COLORS; ++i) {
        const std::uint32_t c = kDefaultColours[i];
        p.pal[i] = Rgb{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                       static_cast<std::uint8_t>(c)};
    }
    return p;
}

std::string load_palette(Palette& p, ByteSpan file) {
    TextReader in(file, kPaletteLineSize);
    std::string line;
    // Two header lines, then the count.
    for (int i = 0; i < 3; ++i) {
        if (!in.read_line(line)) return "it has fewer than three lines";
    }
    // A line is read like a C string: a NUL byte ends it.
    const char* cursor = line.c_str();
    std::int32_t clrs = 0;
    if (!read_decimal(cursor, clrs)) return "its third line holds no number of colours";
    if (clrs <= 0) {
        char why[80];
        std::snprintf(why, sizeof why, "its number of colours is %d", static_cast<int>(clrs));
        return why;
    }
    if (clrs > MAX_COLORS) clrs = MAX_COLORS;
    for (std::int32_t i = 0; i < clrs; ++i) {
        // At the end of the file the last line read stays, so the remaining entries
        // all take that line's colour.
        in.read_line(line);
        // A colour line is read like "%d %d %d": reading stops at the first field
        // that is not a number, and a channel the line does not hold keeps the value
        // the entry had.
        std::uint8_t* channels[3] = {&p.pal[i].R, &p.pal[i].G, &p.pal[i].B};
        cursor = line.c_str();
        for (std::uint8_t* channel : channels) {
            std::int32_t v;
            if (!read_decimal(cursor, v)) break;
            *channel = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) & 0xFF);
        }
    }
    return {};
}

int match_colour(const Palette& p, int R, int G, int B) {
    if (channel_distance(R, p.key.R) + channel_distance(G, p.key.G) +
            channel_distance(B, p.key.B) == 0)
        return 255;
    int best = 0;
    int best_distance = -1;
    for (int i = 0; i < 255; ++i) {
        const int d = channel_distance(R, p.pal[i].R) + channel_distance(G, p.pal[i].G) +
                      channel_distance(B, p.pal[i].B);
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace shape
