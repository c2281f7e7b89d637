// Indexed pictures read entry by entry: a picture's palette as editors leave it
// (entries swapped, moved, dropped, cut short, made transparent or given the key
// colour), in PNG and in paletted BMP, each pixel's index checked; the colours that
// several palette entries share, listed per picture when pixels were matched to
// them; and the picture of preferred indices that resolves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "shapetools/colour_matcher.h"
#include "shapetools/palette.h"
#include "shapetools/picture.h"
#include "support/bmp_forms.h"
#include "support/png_forms.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using shape::Rgb;

const shape::Palette& palette() {
    static const shape::Palette p = shape::default_palette();
    return p;
}

const shape::ColourMatcher& matcher() {
    static const shape::ColourMatcher m(palette());
    return m;
}

// The indices painted, one pixel each, in a 12 x 1 picture: black, the shared 0000AB
// (1 and 122), 00AB00 (2 and 120) and white (15, 29, 39 and 55), unshared
// colours, and transparent.
const std::vector<int> kPainted = {0, 1, 2, 15, 29, 39, 55, 120, 7, 200, 254, 255};

// A picture's own palette: its colours, the alpha of each entry (0 transparent),
// and how many entries it has.
struct OwnPalette {
    std::array<Rgb, 256> colour{};
    std::array<std::uint8_t, 256> alpha{};
    int entries = 256;
};

// The palette as shapetool unpack writes it: the active one, entry 255 the key
// colour and transparent.
OwnPalette as_unpacked() {
    OwnPalette p;
    for (int i = 0; i < 256; ++i) {
        p.colour[i] = i == 255 ? shape::kKeyColour : palette().pal[i];
        p.alpha[i] = i == 255 ? 0 : 255;
    }
    return p;
}

Bytes indexed_png(const OwnPalette& p, const std::vector<int>& stored) {
    png_forms::Form f;
    f.width = static_cast<int>(stored.size());
    f.height = 1;
    f.colour_type = 3;
    Bytes plte, trns;
    for (int i = 0; i < p.entries; ++i) plte.insert(plte.end(), {p.colour[i].R, p.colour[i].G, p.colour[i].B});
    for (int i = 0; i < p.entries; ++i) trns.push_back(p.alpha[i]);
    f.chunks = {{"PLTE", plte}, {"tRNS", trns}};
    return png_forms::encode(f, std::vector<std::uint16_t>(stored.begin(), stored.end()));
}

// A paletted BMP of width x height indices (row 0 at the top) with the colour
// table p (its alpha is not written: a table has none), of 1, 4 or 8 bits, run-length
// coded (8 and 4 bits) when rle.
Bytes paletted_bmp(const OwnPalette& p, int width, int height, const std::vector<int>& stored, int bits,
                   bool rle = false) {
    Bytes pixels;
    for (int r = 0; r < height; ++r) {
        const std::vector<int> row(stored.begin() + (height - 1 - r) * width,
                                   stored.begin() + (height - r) * width);
        if (rle) {
            bmp_forms::run_length_row(row, bits == 4, pixels);
            pixels.push_back(0);
            pixels.push_back(r == height - 1 ? 1 : 0);
            continue;
        }
        Bytes line(static_cast<std::size_t>((width * bits + 31) / 32 * 4), 0);
        for (int x = 0; x < width; ++x)
            line[static_cast<std::size_t>(x * bits / 8)] |=
                static_cast<std::uint8_t>(row[static_cast<std::size_t>(x)] << (8 - bits - x * bits % 8));
        pixels.insert(pixels.end(), line.begin(), line.end());
    }
    Bytes info;
    bmp_forms::put32(info, 40);
    bmp_forms::put32(info, static_cast<std::uint32_t>(width));
    bmp_forms::put32(info, static_cast<std::uint32_t>(height));
    bmp_forms::put16(info, 1);
    bmp_forms::put16(info, static_cast<std::uint32_t>(bits));
    bmp_forms::put32(info, rle ? (bits == 8 ? 1 : 2) : 0);
    bmp_forms::put32(info, static_cast<std::uint32_t>(pixels.size()));
    bmp_forms::put32(info, 2835);
    bmp_forms::put32(info, 2835);
    bmp_forms::put32(info, static_cast<std::uint32_t>(p.entries));
    bmp_forms::put32(info, 0);
    for (int i = 0; i < p.entries; ++i) info.insert(info.end(), {p.colour[i].B, p.colour[i].G, p.colour[i].R, 0});
    Bytes b = {'B', 'M'};
    bmp_forms::put32(b, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    bmp_forms::put32(b, 0);
    bmp_forms::put32(b, static_cast<std::uint32_t>(14 + info.size()));
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

pack::IndexedImage read_ok(const Bytes& file, const pack::IndexedImage* preferred = nullptr) {
    pack::IndexedImage image;
    EXPECT_EQ(pack::read_bmp(file, matcher(), image, preferred).detail, "");
    return image;
}

std::vector<int> indices_of(const pack::IndexedImage& image) {
    return std::vector<int>(image.px.begin(), image.px.end());
}

// The shared colours as "colour:pixels:taken:others", for comparing at a glance.
std::vector<std::string> shared_of(const pack::IndexedImage& image) {
    std::vector<std::string> out;
    for (const pack::SharedColour& c : image.shared) {
        char head[32];
        std::snprintf(head, sizeof head, "%02X%02X%02X:%u:%d:", c.colour.R, c.colour.G, c.colour.B,
                      static_cast<unsigned>(c.pixels), c.taken);
        std::string s = head;
        for (std::size_t k = 0; k < c.others.size(); ++k) s += (k ? "," : "") + std::to_string(c.others[k]);
        out.push_back(s);
    }
    return out;
}

struct Case {
    const char* what;
    std::function<void(OwnPalette&)> edit;  // from the palette unpack writes
    std::vector<int> stored;                // the pixels' indices into the edited palette
    std::vector<int> want;                  // the indices read
    std::vector<std::string> shared;        // the shared colours listed
    bool needs_alpha = false;               // only a PNG can say it (tRNS)
};

const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"in place, as unpack writes it", [](OwnPalette&) {}, kPainted, kPainted, {}},
        {"entries 7 and 15 swapped",
         [](OwnPalette& p) { std::swap(p.colour[7], p.colour[15]); },
         {0, 1, 2, 7, 29, 39, 55, 120, 15, 200, 254, 255},
         // The white moved to 7 is matched: 15, the lowest white, as painted.
         kPainted,
         {"FFFFFF:1:15:29,39,55"}},
        {"entries 0 and 1 swapped, entry 0 transparent (GIMP's export)",
         [](OwnPalette& p) {
             std::swap(p.colour[0], p.colour[1]);
             std::swap(p.alpha[0], p.alpha[255]);
         },
         {1, 0, 2, 15, 29, 39, 55, 120, 7, 200, 254, 0},
         // Painted 1 is stored as 0, now transparent: lost. 0000AB is nowhere else.
         {0, 255, 2, 15, 29, 39, 55, 120, 7, 200, 254, 255},
         {},
         true},
        {"every entry moved up one, the key colour first and transparent",
         [](OwnPalette& p) {
             for (int i = 255; i > 0; --i) {
                 p.colour[i] = p.colour[i - 1];
                 p.alpha[i] = p.alpha[i - 1];
             }
             p.colour[0] = shape::kKeyColour;
             p.alpha[0] = 0;
         },
         {1, 2, 3, 16, 30, 40, 56, 121, 8, 201, 255, 0},
         {0, 1, 2, 15, 15, 15, 15, 2, 7, 200, 254, 255},
         {"0000AB:1:1:122", "00AB00:2:2:120", "FFFFFF:4:15:29,39,55"}},
        {"unused entries dropped, the rest renumbered",
         [](OwnPalette& p) {
             OwnPalette q;
             int n = 0;
             for (const int k : {0, 1, 2, 7, 15, 29, 39, 55, 120, 200, 254, 255}) {
                 q.colour[n] = p.colour[k];
                 q.alpha[n++] = p.alpha[k];
             }
             q.entries = n;
             p = q;
         },
         {0, 1, 2, 4, 5, 6, 7, 8, 3, 9, 10, 11},
         {0, 1, 2, 15, 15, 15, 15, 2, 7, 200, 254, 255},
         {"00AB00:1:2:120", "FFFFFF:4:15:29,39,55"}},
        {"cut short after entry 55: past it black",
         [](OwnPalette& p) { p.entries = 56; },
         kPainted,
         {0, 1, 2, 15, 29, 39, 55, 0, 7, 0, 0, 0},
         {}},
        {"entry 39 transparent",
         [](OwnPalette& p) { p.alpha[39] = 0; },
         kPainted,
         {0, 1, 2, 15, 29, 255, 55, 120, 7, 200, 254, 255},
         {},
         true},
        {"entry 200 the key colour, entry 255 the key colour and opaque",
         [](OwnPalette& p) {
             p.colour[200] = shape::kKeyColour;
             p.alpha[255] = 255;
         },
         kPainted,
         {0, 1, 2, 15, 29, 39, 55, 120, 7, 255, 254, 255},
         {}},
        {"entry 55 another colour, entry 255 the palette's own",
         [](OwnPalette& p) {
             p.colour[55] = palette().pal[10];
             p.colour[255] = palette().pal[255];
             p.alpha[255] = 255;
         },
         kPainted,
         {0, 1, 2, 15, 29, 39, 10, 120, 7, 200, 254, 255},
         {}},
    };
    return c;
}

TEST(PictureEntries, EachEntryKeepsItsIndexInPlaceIsTransparentOrIsMatched) {
    for (const Case& c : cases()) {
        OwnPalette p = as_unpacked();
        c.edit(p);
        const pack::IndexedImage png = read_ok(indexed_png(p, c.stored));
        EXPECT_EQ(indices_of(png), c.want) << "PNG: " << c.what;
        EXPECT_EQ(shared_of(png), c.shared) << "PNG: " << c.what;
        if (c.needs_alpha) continue;
        const pack::IndexedImage bmp = read_ok(paletted_bmp(p, 12, 1, c.stored, 8));
        EXPECT_EQ(indices_of(bmp), c.want) << "BMP: " << c.what;
        EXPECT_EQ(shared_of(bmp), c.shared) << "BMP: " << c.what;
    }
}

// 1- and 4-bit tables, and run-length coding, are taken the same way: the active
// palette's first entries in place, entry 1 made white (so matched to 15), and for
// run-length data pixels the stream never writes transparent.
TEST(PictureEntries, EveryPaletteDepthAndRunLengthCodingKeepsEntriesInPlace) {
    OwnPalette p = as_unpacked();
    p.colour[1] = palette().pal[39];
    struct Depth {
        int bits;
        bool rle;
        std::vector<int> stored, want;
    };
    const Depth depths[] = {
        {1, false, {0, 1, 1, 0, 0, 1, 0, 0}, {0, 15, 15, 0, 0, 15, 0, 0}},
        {4, false, {0, 1, 15, 9, 2, 2, 14, 3}, {0, 15, 15, 9, 2, 2, 14, 3}},
        {4, true, {0, 1, 15, 9, 2, 2, 14, 3}, {0, 15, 15, 9, 2, 2, 14, 3}},
        {8, false, {0, 1, 39, 120, 2, 55, 254, 3}, {0, 15, 39, 120, 2, 55, 254, 3}},
        {8, true, {0, 1, 39, 120, 120, 55, 254, 3}, {0, 15, 39, 120, 120, 55, 254, 3}},
    };
    for (const Depth& d : depths) {
        OwnPalette table = p;
        table.entries = 1 << d.bits;
        const pack::IndexedImage image = read_ok(paletted_bmp(table, 4, 2, d.stored, d.bits, d.rle));
        EXPECT_EQ(indices_of(image), d.want) << d.bits << " bits" << (d.rle ? ", run-length" : "");
        const int whites = static_cast<int>(std::count(d.stored.begin(), d.stored.end(), 1));
        EXPECT_EQ(shared_of(image), std::vector<std::string>{"FFFFFF:" + std::to_string(whites) + ":15:29,39,55"})
            << d.bits << " bits";
    }
    // Run-length data that stops short: bottom row two pixels of 39 then the end of
    // the line, top row one of 254 and the end of the bitmap.
    Bytes file = paletted_bmp(p, 4, 2, {0, 0, 0, 0, 0, 0, 0, 0}, 8, true);
    const Bytes stream = {2, 39, 0, 0, 1, 254, 0, 1};
    const std::size_t data = file.size() - 8;  // the coder wrote 4 bytes a row here
    file.resize(data);
    file.insert(file.end(), stream.begin(), stream.end());
    EXPECT_EQ(indices_of(read_ok(file)), (std::vector<int>{254, 255, 255, 255, 39, 39, 255, 255}));
}

// The whole palette moved, as GIMP leaves it when every low index is in use: the
// preferred indices give each white its own entry back where they say a white, and
// only the pixels they do not resolve are listed.
TEST(PictureEntries, PreferredIndicesResolveSharedColoursAndNothingElse) {
    const Case& moved = cases()[3];
    OwnPalette p = as_unpacked();
    moved.edit(p);
    const Bytes file = indexed_png(p, moved.stored);
    const pack::IndexedImage base{12, 1, Bytes(kPainted.begin(), kPainted.end()), {}};
    pack::IndexedImage got = read_ok(file, &base);
    EXPECT_EQ(indices_of(got), kPainted);
    EXPECT_TRUE(got.shared.empty());

    // Preferred indices of other colours, 255, or a picture of another size are not
    // taken; a pixel whose colour no other entry holds never changes.
    pack::IndexedImage other = base;
    other.px = {7, 122, 255, 29, 15, 9, 55, 2, 8, 201, 253, 0};
    got = read_ok(file, &other);
    EXPECT_EQ(indices_of(got), (std::vector<int>{0, 122, 2, 29, 15, 15, 55, 2, 7, 200, 254, 255}));
    EXPECT_EQ(shared_of(got), (std::vector<std::string>{"00AB00:1:2:120", "FFFFFF:1:15:29,39,55"}));
    const pack::IndexedImage wider{13, 1, Bytes(13, 39), {}};
    EXPECT_EQ(indices_of(read_ok(file, &wider)), moved.want);

    // True colour, as PNG and as the plain 24-bit BMP: the same.
    png_forms::Form f;
    f.width = 12;
    f.colour_type = 6;
    std::vector<std::uint16_t> rgba;
    for (const int k : kPainted) {
        const Rgb c = palette().pal[k];
        rgba.insert(rgba.end(), {c.R, c.G, c.B, static_cast<std::uint16_t>(k == 255 ? 0 : 255)});
    }
    const Bytes rgba_png = png_forms::encode(f, rgba);
    EXPECT_EQ(indices_of(read_ok(rgba_png)), moved.want);
    EXPECT_EQ(shared_of(read_ok(rgba_png)), moved.shared);
    EXPECT_EQ(indices_of(read_ok(rgba_png, &base)), kPainted);
    EXPECT_TRUE(read_ok(rgba_png, &base).shared.empty());
    bmp_forms::Image im{12, 1, {}};
    for (const int k : kPainted) {
        const Rgb c = k == 255 ? shape::kKeyColour : palette().pal[k];
        im.px.push_back({c.R, c.G, c.B, 255});
    }
    const Bytes bgr = bmp_forms::encode(im, bmp_forms::Form{});
    EXPECT_EQ(indices_of(read_ok(bgr)), moved.want);
    EXPECT_EQ(indices_of(read_ok(bgr, &base)), kPainted);
}

// A colour near a shared one, but not equal to it, is an ordinary nearest match:
// not listed, and not resolved by the preferred indices.
TEST(PictureEntries, NearColoursAreNotShared) {
    png_forms::Form f;
    f.width = 2;
    f.colour_type = 2;
    const Bytes file = png_forms::encode(f, {0xFD, 0xFF, 0xFF, 0x00, 0x00, 0xAA});
    const pack::IndexedImage base{2, 1, {39, 122}, {}};
    const pack::IndexedImage got = read_ok(file, &base);
    EXPECT_EQ(indices_of(got), (std::vector<int>{shape::match_colour(palette(), 0xFD, 0xFF, 0xFF), 1}));
    EXPECT_TRUE(got.shared.empty());
}

}  // namespace
