#include "shapetools/palette_formats.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "shapetools/png.h"
#include "shapetools/shape_file.h"
#include "shapetools/text_mode.h"

namespace shape {

namespace {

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

// Sets the channels of c from the numbers at the start of text, as "%d %d %d"
// reads them: up to the first field that is not a number, each number's low 8
// bits; a channel the text does not hold keeps its value.
void read_colour(const char* text, Rgb& c) {
    std::uint8_t* channels[3] = {&c.R, &c.G, &c.B};
    for (std::uint8_t* channel : channels) {
        std::int32_t v;
        if (!read_decimal(text, v)) break;
        *channel = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) & 0xFF);
    }
}

bool starts_with(ByteSpan file, const char* text) {
    const std::size_t n = std::char_traits<char>::length(text);
    return file.size() >= n && std::equal(text, text + n, file.begin());
}

constexpr std::size_t kActColours = 3 * 256;  // the bytes of an Adobe table's colours
constexpr std::size_t kActWithTrailer = kActColours + 4;

// Whether an Adobe table's trailer is one: a count of 1 to 256 and a transparent
// index below 256 or none (FFFF), both big-endian. Text holds no bytes this small.
bool act_trailer(ByteSpan file, int& count) {
    const int n = file[kActColours] << 8 | file[kActColours + 1];
    const int transparent = file[kActColours + 2] << 8 | file[kActColours + 3];
    if (n < 1 || n > 256 || (transparent > 255 && transparent != 0xFFFF)) return false;
    count = n;
    return true;
}

std::string no_colours(const char* what) { return std::string("it holds no ") + what; }

}  // namespace

PaletteFormat palette_format(ByteSpan file) {
    if (starts_with(file, "RIFF") && file.size() >= 12 && std::equal(file.begin() + 8, file.begin() + 12, "PAL "))
        return PaletteFormat::kRiff;
    // The first line, without its line end.
    TextReader first(file, kPaletteLineSize);
    std::string line;
    if (first.read_line(line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line == "GIMP Palette") return PaletteFormat::kGimp;
    }
    int count = 0;
    if (file.size() == kActWithTrailer && act_trailer(file, count)) return PaletteFormat::kAct;
    if (file.size() == kActColours) {
        // Without a trailer a table is told by its length only: a text file of that
        // length that loads as one is taken as the text file it always was.
        Palette probe = default_palette();
        if (!load_jasc_palette(probe, file).empty()) return PaletteFormat::kAct;
    }
    return PaletteFormat::kJasc;
}

std::string load_jasc_palette(Palette& p, ByteSpan file) {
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
        read_colour(line.c_str(), p.pal[i]);
    }
    return {};
}

std::string load_gimp_palette(Palette& p, ByteSpan file) {
    // Lines whole: a colour line may carry a name of any length.
    TextReader in(file, 0);
    std::string line;
    in.read_line(line);  // "GIMP Palette"
    Palette got = p;
    int count = 0;
    while (count < MAX_COLORS && in.read_line(line)) {
        // Name and Columns lines, comments and empty lines carry no colour.
        const char* text = line.c_str();
        while (*text == ' ' || *text == '\t') ++text;
        if (!std::isdigit(static_cast<unsigned char>(*text)) && *text != '-' && *text != '+') continue;
        read_colour(text, got.pal[count++]);
    }
    if (count == 0) return no_colours("colour lines");
    std::copy(std::begin(got.pal), std::end(got.pal), std::begin(p.pal));
    return {};
}

std::string load_act_palette(Palette& p, ByteSpan file) {
    int count = 256;
    if (file.size() == kActWithTrailer && !act_trailer(file, count)) return "its trailer is not an Adobe one";
    if (file.size() < kActColours) return "it is shorter than an Adobe colour table";
    for (int i = 0; i < count; ++i) p.pal[i] = Rgb{file[3 * i], file[3 * i + 1], file[3 * i + 2]};
    return {};
}

std::string load_riff_palette(Palette& p, ByteSpan file) {
    // Chunks after the form type: a four-letter name and a little-endian size,
    // padded to an even length.
    std::size_t pos = 12;
    const std::size_t end = std::min<std::size_t>(file.size(), 8 + std::size_t{get_u32(file.data() + 4)});
    while (pos + 8 <= end) {
        const std::uint32_t size = get_u32(file.data() + pos + 4);
        const bool data = std::equal(file.begin() + static_cast<std::ptrdiff_t>(pos),
                                     file.begin() + static_cast<std::ptrdiff_t>(pos + 4), "data");
        pos += 8;
        if (data) {
            // A version word, the number of entries, then red, green, blue, flags.
            if (size < 4 || !holds(file.size(), static_cast<std::int64_t>(pos), 4)) break;
            const int entries = std::min<int>(get_u16(file.data() + pos + 2), MAX_COLORS);
            const std::size_t have = std::min<std::size_t>(size - 4, file.size() - pos - 4) / 4;
            const int count = std::min<int>(entries, static_cast<int>(have));
            if (count == 0) return no_colours("entries in its data chunk");
            for (int i = 0; i < count; ++i) {
                const std::uint8_t* e = file.data() + pos + 4 + 4 * static_cast<std::size_t>(i);
                p.pal[i] = Rgb{e[0], e[1], e[2]};
            }
            return {};
        }
        if (size > end - pos) break;
        pos += size + (size & 1);
    }
    return "it holds no data chunk of colours";
}

Rgb exported_colour(const Palette& p, int i) { return i == kTransparent ? p.key : p.pal[i]; }

std::string jasc_palette_text(const Palette& p) {
    std::string text = "JASC-PAL\n0100\n256\n";
    for (int i = 0; i < MAX_COLORS; ++i) {
        const Rgb c = exported_colour(p, i);
        text += std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B) + "\n";
    }
    return dos_text(text);
}

std::string gimp_palette_text(const Palette& p) {
    // The colours right after the first line: with no Name, Columns or comment lines
    // before them, even readers that count those lines as entries read it right.
    // An editor names the palette after its file.
    std::string text = "GIMP Palette\n";
    for (int i = 0; i < MAX_COLORS; ++i) {
        const Rgb c = exported_colour(p, i);
        char line[64];
        std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d%s\n", c.R, c.G, c.B, i,
                      i == kTransparent ? " (transparent)" : "");
        text += line;
    }
    return text;
}

Bytes act_palette_bytes(const Palette& p) {
    Bytes b;
    b.reserve(kActWithTrailer);
    for (int i = 0; i < MAX_COLORS; ++i) {
        const Rgb c = exported_colour(p, i);
        b.insert(b.end(), {c.R, c.G, c.B});
    }
    // The count, 256, and the transparent index, 255, big-endian.
    b.insert(b.end(), {0x01, 0x00, 0x00, kTransparent});
    return b;
}

Bytes swatch_png(const Palette& p) {
    constexpr int kSquare = 16;
    constexpr int kSide = 16 * kSquare;
    std::vector<std::uint8_t> rgb(std::size_t{kSide} * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const Rgb c = exported_colour(p, (y / kSquare) * 16 + x / kSquare);
            std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * kSide + x) * 3];
            px[0] = c.R;
            px[1] = c.G;
            px[2] = c.B;
        }
    return encode_png_rgb(kSide, kSide, rgb.data(), std::size_t{kSide} * 3);
}

}  // namespace shape
