#include "shape/palette.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/text_file.h"

namespace shape {

namespace {

void set_name(Palette& p, const char* name) {
    std::strncpy(p.pal_name, name, kPalNameMax);
    p.pal_name[kPalNameMax] = '\0';
}

int channel_distance(int a, int b) { return a > b ? a - b : b - a; }

}  // namespace

Palette default_palette() {
    Palette p;
    for (int i = 0; i < MAX_COLORS; ++i) {
        std::uint32_t c = kDefaultColours[i];
        p.pal[i] = Rgb{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                       static_cast<std::uint8_t>(c)};
    }
    set_name(p, "default");
    return p;
}

bool scan_int(const char*& text, std::int32_t& value) {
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

void load_palette(Palette& p, const char* name) {
    set_name(p, name);
    host::TextReader in(p.pal_name);
    if (!in.is_open()) {
        std::printf("Could not open palette %s\n", p.pal_name);
        set_name(p, "default");
        return;
    }
    char line[kPaletteLineSize];
    // Two header lines, then the count. A file without a count line loads nothing.
    for (int i = 0; i < 3; ++i) {
        if (!in.read_line(line, sizeof line)) return;
    }
    const char* cursor = line;
    std::int32_t clrs = 0;
    if (!scan_int(cursor, clrs)) clrs = 0;
    if (clrs > MAX_COLORS) clrs = MAX_COLORS;
    for (std::int32_t i = 0; i < clrs; ++i) {
        // At end of file the buffer keeps the last line read, so the remaining
        // entries all take that line's colour.
        in.read_line(line, sizeof line);
        // A colour line is read like "%d %d %d": reading stops at the first field
        // that is not a number, and a channel the line does not hold keeps the value
        // the entry had.
        std::uint8_t* channels[3] = {&p.pal[i].R, &p.pal[i].G, &p.pal[i].B};
        cursor = line;
        for (std::uint8_t* channel : channels) {
            std::int32_t v;
            if (!scan_int(cursor, v)) break;
            *channel = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) & 0xFF);
        }
    }
}

int match_colour(const Palette& p, int R, int G, int B) {
    if (channel_distance(R, p.key.R) + channel_distance(G, p.key.G) +
            channel_distance(B, p.key.B) == 0)
        return 255;
    int best = 0;
    int best_distance = -1;
    for (int i = 0; i < 255; ++i) {
        int d = channel_distance(R, p.pal[i].R) + channel_distance(G, p.pal[i].G) +
                channel_distance(B, p.pal[i].B);
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace shape
