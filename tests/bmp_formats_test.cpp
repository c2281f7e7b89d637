// The bitmap forms other than plain 24-bit bottom-up ones: each form of a picture
// decodes to the picture's own colours, reads to the palette indices its 24-bit
// form gives and packs to the same icons; the run-length edge cases; the forms
// that are refused and leave the picture alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shapetools/picture.h"
#include "shapetools/bmp.h"
#include "shapetools/colour_matcher.h"
#include "support/bmp_fixture.h"
#include "support/bmp_forms.h"
#include "support/test_support.h"

namespace {

using bmp_forms::Form;
using bmp_forms::Image;
using bmp_forms::Pixel;
using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::read_file;
using testing_support::write_file;

// The same colour as shape::kKeyColour, which match_colour turns into index 255. The comparisons
// with it below pick out the pixels that must come out transparent.
constexpr Pixel kKey{255, 225, 225, 255};

// A picture of width x height in eight pure colours (every channel 0 or 255, so
// that 16-bit pixels hold them exactly), with runs for run-length coding, single
// pixels for its literals and, unless without_key, key-colour pixels.
Image picture(int width, int height, bool without_key = false) {
    // Eight of the nine colours a picture can hold; the key colour is the ninth.
    static const Pixel pure[8] = {{0, 0, 0},       {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                  {255, 255, 0},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    Image im{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Every third row has runs of four equal pixels: row 0 starts with four black and four
            // red ones, before the key colour is put in. In the other rows the colour index moves
            // on by 3 modulo 8 at each pixel, so neighbours differ and a run-length coder finds no
            // runs there.
            Pixel p = y % 3 == 0 ? pure[(x / 4 + y) % 8] : pure[(x * 3 + y) % 8];
            // Key pixels fall on a slanted pattern, such as (0, 0), (7, 0) and (5, 1), so they
            // break up runs at a different place from row to row.
            if (!without_key && (x + 2 * y) % 7 == 0) p = kKey;
            im.px.push_back(p);
        }
    return im;
}

// The picture with alpha: key-colour pixels become alpha 0 (and black), the others
// keep their colour with alphas of 255, 128 and lowest, all of them opaque.
Image with_alpha(const Image& im, std::uint8_t lowest) {
    Image out = im;
    for (std::size_t i = 0; i < out.px.size(); ++i) {
        Pixel& p = out.px[i];
        // The colour becomes black as well, so that only the alpha can make the pixel transparent.
        // A reader that ignored the alpha would show black here and the comparison with the plain
        // picture would fail.
        if (p == kKey) p = Pixel{0, 0, 0, 0};
        else p.a = i % 3 == 0 ? 255 : i % 3 == 1 ? 128 : lowest;
    }
    return out;
}

// The plain 24-bit file of the picture, as icondump writes it.
Bytes bgr24(const Image& im) {
    testing_support::Picture p{im.width, im.height, {}};
    // Alpha is dropped here, so transparency in the 24-bit file can come from the key colour
    // alone.
    for (const Pixel& c : im.px) p.px.push_back(shape::Rgb{c.r, c.g, c.b});
    return testing_support::make_bmp(p);
}

const shape::Palette& palette() {
    static const shape::Palette p = shape::default_palette();
    return p;
}

const shape::ColourMatcher& matcher() {
    static const shape::ColourMatcher m(palette());
    return m;
}

// Reads bytes that must be taken; returns the picture of palette indices.
pack::IndexedImage read_ok(const Bytes& bytes) {
    pack::IndexedImage image;
    EXPECT_EQ(pack::read_bmp(bytes, matcher(), image).detail, "");
    return image;
}

// Whether two pictures hold the same indices; says where they first differ.
testing::AssertionResult same_picture(const pack::IndexedImage& a, const pack::IndexedImage& b) {
    if (a.width != b.width || a.height != b.height)
        return testing::AssertionFailure() << a.width << " x " << a.height << " against " << b.width
                                           << " x " << b.height;
    if (a.px.size() != static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) ||
        b.px.size() != a.px.size())
        return testing::AssertionFailure() << "pixel counts " << a.px.size() << " and " << b.px.size();
    for (std::size_t i = 0; i < a.px.size(); ++i)
        if (a.px[i] != b.px[i])
            return testing::AssertionFailure()
                   << "pixel " << i % static_cast<std::size_t>(a.width) << ","
                   << i / static_cast<std::size_t>(a.width) << ": " << int{a.px[i]} << " against "
                   << int{b.px[i]};
    return testing::AssertionSuccess();
}

Form form(std::string name, int header, int bits, std::uint32_t compression = 0) {
    Form f;
    f.name = std::move(name);
    f.header_size = header;
    f.bits = bits;
    f.compression = compression;
    return f;
}
// A mask of 0 for alpha, the default, stands for a form without an alpha channel.
Form masked(std::string name, int header, int bits, std::uint32_t compression, std::uint32_t r,
            std::uint32_t g, std::uint32_t b, std::uint32_t a = 0) {
    Form f = form(std::move(name), header, bits, compression);
    f.masks[0] = r;
    f.masks[1] = g;
    f.masks[2] = b;
    f.masks[3] = a;
    return f;
}
Form short_table(Form f) {
    f.table_entries = 0;
    f.colours_used = -1;
    return f;
}
Form top_down(Form f) {
    f.top_down = true;
    return f;
}

// One picture saved in a form, and the picture whose 24-bit file it must read like.
struct Variant {
    // image is what gets encoded and same_as what the canvas must show. They differ only for the
    // forms with an alpha mask, where same_as has key-colour pixels or no alpha in place of what
    // image holds.
    Form form;
    Image image;
    Image same_as;
};

std::vector<Variant> variants() {
    const Image a = picture(13, 7);          // key colour, 9 colours
    const Image b = picture(11, 5, true);    // no key colour, for forms without alpha
    // 16-bit pictures of 65536 pixels or more are decoded through a table.
    const Image big = picture(256, 256, true);
    const Image alpha = with_alpha(a, 1);
    const Image alpha16 = with_alpha(a, 128);  // a 1-bit alpha holds no alpha of 1
    Image two = picture(9, 4);               // two colours, for 1 bit
    for (Pixel& p : two.px) p = p == kKey ? kKey : Pixel{0, 0, 255};
    Image all_clear = a;                     // an alpha channel of nothing but 0
    for (Pixel& p : all_clear.px) p.a = 0;

    Form fourth = form("32 bits, unused byte set", 40, 32);
    fourth.fourth_byte = 0x55;
    Form oversized = form("8 bits, table of 300", 40, 8);
    oversized.table_entries = 300;
    oversized.colours_used = 300;
    const std::uint32_t rgb32[3] = {0xFF0000, 0xFF00, 0xFF};
    std::vector<Variant> v = {
        {form("1 bit", 40, 1), two, two},
        {form("1 bit, OS/2 1.x", 12, 1), two, two},
        {top_down(form("1 bit, top-down", 40, 1)), two, two},
        {form("4 bits", 40, 4), a, a},
        {short_table(form("4 bits, short table", 40, 4)), a, a},
        {form("4 bits, OS/2 1.x", 12, 4), a, a},
        {form("4 bits, RLE4", 40, 4, 2), a, a},
        {short_table(form("4 bits, RLE4, short table", 40, 4, 2)), a, a},
        {form("8 bits", 40, 8), a, a},
        {short_table(form("8 bits, short table", 40, 8)), a, a},
        {oversized, a, a},
        {top_down(form("8 bits, top-down", 40, 8)), a, a},
        {form("8 bits, OS/2 1.x", 12, 8), a, a},
        {form("8 bits, OS/2 2.x of 16 bytes", 16, 8), a, a},
        {form("8 bits, OS/2 2.x of 64 bytes", 64, 8), a, a},
        {form("8 bits, header of 52", 52, 8), a, a},
        {form("8 bits, header of 56", 56, 8), a, a},
        {form("8 bits, header of 108", 108, 8), a, a},
        {short_table(form("8 bits, header of 124, short table", 124, 8)), a, a},
        {form("8 bits, RLE8", 40, 8, 1), a, a},
        {short_table(form("8 bits, RLE8, short table", 40, 8, 1)), a, a},
        {form("8 bits, RLE8, OS/2 2.x of 64 bytes", 64, 8, 1), a, a},
        {form("8 bits, RLE8, header of 124", 124, 8, 1), a, a},
        {form("16 bits, 5-5-5", 40, 16), b, b},
        {top_down(form("16 bits, 5-5-5, top-down", 40, 16)), b, b},
        {masked("16 bits, 5-6-5 fields", 40, 16, 3, 0xF800, 0x07E0, 0x001F), b, b},
        {masked("16 bits, 5-6-5 fields, 256 x 256", 40, 16, 3, 0xF800, 0x07E0, 0x001F), big, big},
        {form("16 bits, 5-5-5, 256 x 256", 40, 16), big, big},
        {masked("16 bits, 5-5-5 fields in a header of 52", 52, 16, 3, 0x7C00, 0x03E0, 0x001F), b, b},
        {masked("16 bits, 1-5-5-5 with alpha", 124, 16, 3, 0x7C00, 0x03E0, 0x001F, 0x8000), alpha16, a},
        {masked("16 bits, 4-4-4-4 with alpha", 108, 16, 3, 0x0F00, 0x00F0, 0x000F, 0xF000), alpha16, a},
        {top_down(form("24 bits, top-down", 40, 24)), a, a},
        {top_down(form("24 bits, top-down, header of 124", 124, 24)), a, a},
        {form("24 bits, OS/2 1.x", 12, 24), a, a},
        {form("24 bits, OS/2 2.x of 16 bytes", 16, 24), a, a},
        {form("24 bits, header of 124", 124, 24), a, a},
        {form("24 bits, header of 200", 200, 24), a, a},
        {form("32 bits", 40, 32), a, a},
        {top_down(form("32 bits, top-down", 40, 32)), a, a},
        {fourth, a, a},
        {masked("32 bits, fields", 40, 32, 3, rgb32[0], rgb32[1], rgb32[2]), a, a},
        {masked("32 bits, fields blue first", 40, 32, 3, 0xFF, 0xFF00, 0xFF0000), a, a},
        {masked("32 bits, fields 10-10-10", 56, 32, 3, 0x3FF00000, 0x000FFC00, 0x000003FF), a, a},
        {masked("32 bits, alpha mask", 124, 32, 3, rgb32[0], rgb32[1], rgb32[2], 0xFF000000), alpha, a},
        {top_down(masked("32 bits, alpha mask, top-down", 124, 32, 3, rgb32[0], rgb32[1], rgb32[2],
                         0xFF000000)),
         alpha, a},
        {masked("32 bits, alpha mask in a header of 56", 56, 32, 3, rgb32[0], rgb32[1], rgb32[2],
                0xFF000000),
         alpha, a},
        {masked("32 bits, four masks after the header", 40, 32, 6, rgb32[0], rgb32[1], rgb32[2],
                0xFF000000),
         alpha, a},
        {masked("32 bits, alpha mask, every alpha 0", 124, 32, 3, rgb32[0], rgb32[1], rgb32[2],
                0xFF000000),
         all_clear, a},
    };
    return v;
}

// The forms read as the tools' own: uncompressed 24-bit rows stored bottom row
// first with a header of 40 bytes or more.
bool own_form(const Form& f) {
    return f.bits == 24 && f.compression == 0 && !f.top_down && f.header_size >= 40;
}

TEST(BmpFormats, EveryFormDecodesToThePicturesColours) {
    // Before any palette matching, which would hide a channel a little off: blue,
    // green, red as stored in the picture, and an alpha byte of 0 exactly where the
    // picture has alpha 0, top row first.
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.form.name);
        const Bytes file = bmp_forms::encode(v.image, v.form);
        shape::BmpFormat format;
        ASSERT_EQ(shape::read_bmp_format(file, format).detail, "");
        EXPECT_EQ(format.width, v.image.width);
        EXPECT_EQ(format.rows, v.image.height);
        EXPECT_EQ(format.coding == shape::PixelCoding::kPlainBgr24, own_form(v.form));
        if (own_form(v.form)) continue;  // its rows are matched where they lie
        std::vector<std::uint8_t> bgra(v.image.px.size() * 4, 0xA5);
        shape::AlphaUse alpha = shape::AlphaUse::kNone;
        shape::decode_bmp_pixels(file, format, bgra.data(), alpha);
        std::vector<std::uint8_t> want;
        bool some_alpha = false;
        for (const Pixel& p : v.image.px) {
            want.insert(want.end(), {p.b, p.g, p.r, static_cast<std::uint8_t>(p.a == 0 ? 0 : 255)});
            some_alpha |= p.a != 0;
        }
        EXPECT_TRUE(bgra == want);
        // Run-length data marks the pixels it never writes (none here); an alpha
        // mask counts when some pixel has alpha; nothing else has alpha.
        const bool alpha_mask = v.form.masks[3] != 0;
        const bool run_length = v.form.compression == 1 || v.form.compression == 2;
        EXPECT_EQ(alpha == shape::AlphaUse::kZeroIsTransparent, run_length || (alpha_mask && some_alpha));
    }
}

TEST(BmpFormats, EveryFormReadsLikeItsPlain24BitForm) {
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.form.name);
        EXPECT_TRUE(same_picture(read_ok(bmp_forms::encode(v.image, v.form)), read_ok(bgr24(v.same_as))));
    }
    // The pictures are not trivial: the key colour and several indices show up.
    const pack::IndexedImage image = read_ok(bgr24(picture(13, 7)));
    EXPECT_EQ(image.px[0], 255);
    EXPECT_EQ(image.px[1], shape::match_colour(palette(), 0, 0, 0));
    EXPECT_EQ(image.px[4], shape::match_colour(palette(), 255, 0, 0));
    EXPECT_EQ(image.px[13 + 1], shape::match_colour(palette(), 255, 255, 0));
}

TEST(BmpFormats, EveryFormPacksToTheIconsOfItsPlain24BitForm) {
    // One run of iconpack over every form and one over their 24-bit forms, in the
    // same order, so that each bitmap finds the same canvas left by the one before.
    TempDir dir;
    std::string forms, plain;
    int n = 0;
    for (const Variant& v : variants()) {
        const std::string k = std::to_string(n++);
        write_file(dir / ("f" + k + ".bmp"), bmp_forms::encode(v.image, v.form));
        write_file(dir / ("p" + k + ".bmp"), bgr24(v.same_as));
        forms += "f" + k + ".bmp\n";
        plain += "p" + k + ".bmp\n";
    }
    write_file(dir / "forms.idx", forms);
    write_file(dir / "plain.idx", plain);
    for (const char* run : {"forms", "plain"}) {
        const testing_support::RunResult r = testing_support::run_program(
            ICONPACK_EXE, {std::string(run) + ".shp", std::string(run) + ".idx"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("Could not"), std::string::npos) << r.out;
    }
    const Bytes shp = read_file(dir / "forms.shp");
    EXPECT_EQ(shape::get_i32(shp.data() + 4), n);
    EXPECT_EQ(shp, read_file(dir / "plain.shp"));
}

TEST(BmpFormats, IndicesPastAShortTableShowBlack) {
    // Nine colours, a table of only the first two (the count field says 2): the
    // other seven indices lie past it.
    const Image a = picture(13, 7);
    Form f = form("4 bits, table of 2", 40, 4);
    f.table_entries = 2;
    f.colours_used = 2;
    const std::vector<Pixel> colours = bmp_forms::colours_of(a);
    Image expected = a;
    for (Pixel& p : expected.px)
        if (bmp_forms::index_of(colours, p) >= 2) p = Pixel{0, 0, 0, 255};
    EXPECT_TRUE(same_picture(read_ok(bmp_forms::encode(a, f)), read_ok(bgr24(expected))));
    // A table cut short by the pixel data: OS/2 1.x gives no count, the data offset
    // does. Table entries that lie past it are not read.
    Form core = form("8 bits, OS/2 1.x, table of 3", 12, 8);
    core.table_entries = 3;
    Image three = a;
    for (Pixel& p : three.px)
        if (bmp_forms::index_of(colours, p) >= 3) p = Pixel{0, 0, 0, 255};
    EXPECT_TRUE(same_picture(read_ok(bmp_forms::encode(a, core)), read_ok(bgr24(three))));
}

TEST(BmpFormats, ChannelsWidenTheWayViewersShowThem) {
    struct Case {
        std::uint32_t value;
        int bits;
        int expected;
    };
    const Case cases[] = {
        {0, 5, 0},     {31, 5, 255},  {16, 5, 132},  {3, 5, 24},    {33, 6, 134},  {63, 6, 255},
        {1, 1, 255},   {2, 2, 170},   {15, 4, 255},  {8, 4, 136},   {5, 3, 182},   {200, 8, 200},
        {1023, 10, 255}, {512, 10, 128}, {3, 10, 0}, {0xFFFFFF, 24, 255}, {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape::widen_channel(c.value, c.bits), c.expected) << c.value << " of " << c.bits << " bits";
}

// A run-length bitmap of width x height with a table of the first 16 default
// palette colours, so that the picture shows each table index as itself.
Bytes rle_file(int width, int height, const Bytes& stream, int bits = 8, std::int64_t image_size = -1) {
    // An index shows as itself only while these 16 colours differ from each other and from the key
    // colour, because the matcher gives the lowest index among equal entries.
    const shape::Palette p = shape::default_palette();
    Bytes b = {'B', 'M'};
    // The headers take 14 + 40 = 54 bytes and the table 16 * 4 = 64, so the stream starts at 118,
    // the data offset written below.
    testing_support::append_i32(b, static_cast<std::int32_t>(54 + 64 + stream.size()));
    testing_support::append_i32(b, 0);
    testing_support::append_i32(b, 54 + 64);
    testing_support::append_i32(b, 40);
    testing_support::append_i32(b, width);
    testing_support::append_i32(b, height);
    testing_support::append_u16(b, 1);
    testing_support::append_u16(b, static_cast<std::uint16_t>(bits));
    testing_support::append_i32(b, bits == 8 ? 1 : 2);
    // A negative image_size stands for the true length of the stream; any other value is written
    // as it is, so a case can declare less data than the file holds.
    testing_support::append_i32(b, static_cast<std::int32_t>(image_size < 0 ? static_cast<std::int64_t>(stream.size()) : image_size));
    testing_support::append_i32(b, 0);
    testing_support::append_i32(b, 0);
    testing_support::append_i32(b, 16);
    testing_support::append_i32(b, 0);
    for (int i = 0; i < 16; ++i) b.insert(b.end(), {p.pal[i].B, p.pal[i].G, p.pal[i].R, 0});
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

// The rows of a picture, top first, one character a pixel: the index in
// hexadecimal, or '.' for transparent.
std::string rows_of(const pack::IndexedImage& image) {
    std::string s;
    for (int y = 0; y < image.height; ++y) {
        if (y > 0) s += '/';
        for (int x = 0; x < image.width; ++x) {
            const int v = image.px[static_cast<std::size_t>(y * image.width + x)];
            s += v == 255 ? '.' : "0123456789ABCDEF"[v & 15];
        }
    }
    return s;
}

Bytes repeated(const Bytes& unit, int times) {
    Bytes b;
    for (int i = 0; i < times; ++i) b.insert(b.end(), unit.begin(), unit.end());
    return b;
}

TEST(BmpFormats, RunLengthDataStopsAtItsEndsAndNeverLeavesTheRow) {
    struct Case {
        const char* what;
        Bytes stream;
        std::string rows;  // of a 4 x 3 picture, top row first
        int bits = 8;
        std::int64_t image_size = -1;
    };
    const std::vector<Case> cases = {
        {"complete", {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1}, "3333/2222/1111"},
        {"run past the row end is cut, not wrapped", {6, 1, 2, 5, 0, 0, 4, 2, 0, 1}, "..../2222/1111"},
        {"literal past the row end is cut, its data skipped",
         {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 4, 2, 0, 1}, "..../2222/1234"},
        {"move past the right edge leaves the rest of the row",
         {1, 1, 0, 2, 10, 0, 1, 5, 0, 0, 4, 2, 0, 1}, "..../2222/1..."},
        {"move right and up skips pixels", {1, 1, 0, 2, 1, 1, 1, 4, 0, 1}, "..../..4./1..."},
        {"move past the top ends the picture", {1, 1, 0, 2, 0, 5, 4, 7, 0, 0, 4, 7, 0, 1}, "..../..../1..."},
        {"early ends of line", {2, 1, 0, 0, 2, 2, 0, 0, 2, 3, 0, 1}, "33../22../11.."},
        {"early end of the bitmap", {4, 1, 0, 1, 4, 2, 0, 0, 4, 3}, "..../..../1111"},
        {"no end marker", {4, 1, 0, 0, 4, 2}, "..../2222/1111"},
        {"data ends inside a literal", {4, 1, 0, 0, 0, 4, 5, 6}, "..../56../1111"},
        {"data ends inside a move", {4, 1, 0, 2, 1}, "..../..../1111"},
        {"an odd byte at the end", {4, 1, 0}, "..../..../1111"},
        {"image size ends the data first", {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1}, "..../..../1111", 8, 4},
        {"rows past the top are not read",
         {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 4, 4, 0, 0, 4, 5, 0, 1}, "3333/2222/1111"},
        {"moves that write nothing", repeated({0, 2, 0, 0}, 100000), "..../..../...."},
        {"RLE4 runs alternate the halves of their byte", {5, 0x12, 0, 0, 3, 0x30, 0, 1}, "..../303./1212", 4},
        {"RLE4 literal of 3", {0, 3, 0x34, 0x50, 0, 0, 4, 0x66, 0, 1}, "..../6666/345.", 4},
        {"RLE4 literal of 5, padded, cut at the edge",
         {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 4, 0x77, 0, 1}, "..../7777/1234", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pack::IndexedImage image = read_ok(rle_file(4, 3, c.stream, c.bits, c.image_size));
        EXPECT_EQ(image.width, 4);
        EXPECT_EQ(image.height, 3);
        ASSERT_EQ(image.px.size(), 12u);
        EXPECT_EQ(rows_of(image), c.rows);
    }
    // Moves that write nothing are decoded up to the cap on run-length data, and not
    // a byte further.
    for (const bool past_cap : {false, true}) {
        SCOPED_TRACE(past_cap);
        const int moves = static_cast<int>(shape::kMaxRunLengthData / 4) - (past_cap ? 0 : 1);
        Bytes stream = repeated({0, 2, 0, 0}, moves);
        stream.insert(stream.end(), {4, 1, 0, 1});
        EXPECT_EQ(rows_of(read_ok(rle_file(4, 3, stream))), past_cap ? "..../..../...." : "..../..../1111");
    }
}

TEST(BmpFormats, RunLengthDecodingWritesOnlyThePixelsOfItsData) {
    // Played onto pixels that all hold 0x11: a pixel the data writes gets the blue,
    // green and red of its table entry and alpha 255 (not the entry's fourth byte),
    // every other one keeps what it held.
    shape::BmpFormat format;
    format.width = 4;
    format.rows = 3;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 4; ++k)
            format.table[i][k] = static_cast<std::uint8_t>(k == 3 ? 0x77 : i * 16 + k);
    struct Case {
        const char* what;
        shape::PixelCoding coding;
        Bytes stream;
        std::string rows;  // top row first: the entry written, or '.' for a pixel kept
    };
    const std::vector<Case> cases = {
        {"RLE8 run, move, run", shape::PixelCoding::kRle8, {2, 1, 0, 2, 1, 1, 1, 3, 0, 1}, "..../...3/11.."},
        {"RLE8 data ending inside a literal", shape::PixelCoding::kRle8, {4, 5, 0, 0, 0, 4, 7, 8},
         "..../78../5555"},
        {"RLE4 run and literal", shape::PixelCoding::kRle4, {3, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 1},
         "..../456./121."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        format.coding = c.coding;
        std::vector<std::uint8_t> bgra(4 * 3 * 4, 0x11);
        shape::decode_run_length(c.stream, format, bgra.data());
        std::string rows;
        for (int y = 0; y < 3; ++y) {
            if (y > 0) rows += '/';
            for (int x = 0; x < 4; ++x) {
                const std::uint8_t* p = &bgra[static_cast<std::size_t>(4 * (y * 4 + x))];
                char shown = '?';
                if (p[0] == 0x11 && p[1] == 0x11 && p[2] == 0x11 && p[3] == 0x11) shown = '.';
                for (int i = 0; i < 16; ++i)
                    if (std::memcmp(p, format.table[i], 3) == 0 && p[3] == 255) shown = "0123456789ABCDEF"[i];
                rows += shown;
            }
        }
        EXPECT_EQ(rows, c.rows);
    }
}

Bytes with32(Bytes b, std::size_t at, std::int32_t v) {
    shape::put_i32(b.data() + at, v);
    return b;
}
Bytes with16(Bytes b, std::size_t at, std::uint16_t v) {
    shape::put_u16(b.data() + at, v);
    return b;
}

TEST(BmpFormats, OtherFormsAreRefusedAndLeaveThePictureAlone) {
    const Image a = picture(13, 7);
    const Bytes pal8 = bmp_forms::encode(a, form("8 bits", 40, 8));                 // data at 1078
    const Bytes v5 = bmp_forms::encode(a, form("8 bits, header 124", 124, 8));
    const Bytes core = bmp_forms::encode(a, form("8 bits, OS/2 1.x", 12, 8));
    const Bytes os2 = bmp_forms::encode(a, form("8 bits, OS/2 2.x", 64, 8));
    const Bytes rle = bmp_forms::encode(a, form("RLE8", 40, 8, 1));
    const Bytes f565 = bmp_forms::encode(picture(13, 7, true), masked("565", 40, 16, 3, 0xF800, 0x07E0, 0x1F));
    const Bytes rgb24 = bgr24(a);
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"JPEG", with16(with32(v5, 30, 4), 28, 0), "it holds a JPEG image (compression 4), which this reader does not take"},
        {"PNG", with16(with32(v5, 30, 5), 28, 0), "it holds a PNG image (compression 5), which this reader does not take"},
        {"OS/2 Huffman", with16(with32(os2, 30, 3), 28, 1), "it is OS/2 Huffman 1D compressed (compression 3), which this reader does not take"},
        {"OS/2 RLE24", with16(with32(os2, 30, 4), 28, 24), "it is OS/2 RLE24 compressed (compression 4), which this reader does not take"},
        {"CMYK", with32(pal8, 30, 11), "it is a CMYK bitmap (compression 11), which this reader does not take"},
        {"unknown compression", with32(pal8, 30, 7), "compression 7 is not one this reader knows"},
        {"2 bits", with16(pal8, 28, 2), "2 bits a pixel is not a depth this reader takes"},
        {"64 bits", with16(rgb24, 28, 64), "64 bits a pixel is not a depth this reader takes"},
        {"0 bits", with16(rgb24, 28, 0), "0 bits a pixel is not a depth this reader takes"},
        {"16 bits in OS/2 1.x", with16(core, 24, 16), "16 bits a pixel is not a depth this reader takes"},
        {"RLE8 of 4 bits", with16(rle, 28, 4), "run-length compression of 8 bits (compression 1) with 4 bits a pixel"},
        {"RLE4 of 8 bits", with32(pal8, 30, 2), "run-length compression of 4 bits (compression 2) with 8 bits a pixel"},
        {"bit fields of 24 bits", with32(rgb24, 30, 3), "bit-field masks (compression 3) with 24 bits a pixel, not 16 or 32"},
        {"mask not contiguous", with32(f565, 54, 0xF00F), "its red mask 0000F00F is not contiguous"},
        {"mask past 16 bits", with32(f565, 58, 0x1F800), "its green mask 0001F800 reaches past the 16 bits of a pixel"},
        {"masks overlapping", with32(f565, 62, 0x07E0), "its green and blue masks overlap (000007E0, 000007E0)"},
        {"masks all 0", with32(with32(with32(f565, 54, 0), 58, 0), 62, 0), "its red, green and blue masks are all 0"},
        {"masks cut short", Bytes(f565.begin(), f565.begin() + 60), "its bit-field masks are cut short by the end of the file"},
        {"header size 20", with32(pal8, 14, 20), "not a BMP or PNG file"},
        {"header size 0", with32(rgb24, 14, 0), "not a BMP or PNG file"},
        {"header size 125", with32(pal8, 14, 125), "not a BMP or PNG file"},
        {"header cut short", Bytes(v5.begin(), v5.begin() + 100), "its information header of 124 bytes is cut short by the end of the file at 100"},
        {"run-length top-down", with32(rle, 22, -7), "a run-length compressed bitmap cannot be top-down (height -7)"},
        {"top-down too high", with32(pal8, 22, -601), "top-down height 601 is outside 1 to 600"},
        {"most negative height", with32(pal8, 22, INT32_MIN), "top-down height 2147483648 is outside 1 to 600"},
        {"OS/2 width 0", with16(core, 18, 0), "width 0 is outside 1 to 800"},
        {"OS/2 height 601", with16(core, 20, 601), "height 601 is outside 1 to 600"},
        {"width 801", with32(pal8, 18, 801), "width 801 is outside 1 to 800"},
        {"negative width", with32(f565, 18, -13), "width -13 is outside 1 to 800"},
        {"data offset inside the headers", with32(pal8, 10, 40), "pixel data offset 40 lies inside the headers, which end at 54"},
        {"data offset inside the masks", with32(f565, 10, 60), "pixel data offset 60 lies inside the headers, which end at 66"},
        {"negative data offset", with32(pal8, 10, -1), "pixel data offset -1 is negative"},
        {"pixel data cut short", Bytes(pal8.begin(), pal8.end() - 4),
         "pixel data at offset 1078 needs 1187 bytes, the file has 1186"},
        {"run-length data offset at the end", with32(rle, 10, static_cast<std::int32_t>(rle.size())),
         "pixel data offset " + std::to_string(rle.size()) + " lies at or past the end of the file (" +
             std::to_string(rle.size()) + " bytes)"},
    };
    const pack::IndexedImage before = read_ok(rgb24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pack::IndexedImage image = before;
        EXPECT_EQ(pack::read_bmp(c.bytes, matcher(), image).detail, c.message);
        EXPECT_TRUE(same_picture(image, before));
    }
}

}  // namespace
