// The palette: built-in colours, the key colour, nearest-colour matching and the
// PSP text palette loader on a file's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shapetools/palette.h"
#include "shapetools/palette_formats.h"

namespace {

using shape::Palette;
using shape::Rgb;

Rgb rgb(std::uint32_t c) {
    return Rgb{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
               static_cast<std::uint8_t>(c)};
}

// Every entry, the key colour and the name of p as expected.
void expect_palette(const Palette& p, const Palette& expected) {
    for (int i = 0; i < shape::MAX_COLORS; ++i) EXPECT_EQ(p.pal[i], expected.pal[i]) << "entry " << i;
    EXPECT_EQ(p.key, expected.key);
    EXPECT_EQ(p.pal_name, expected.pal_name);
}

TEST(DefaultPalette, EntriesKeyColourAndName) {
    struct Entry {
        int index;
        std::uint32_t colour;
    };
    // Copied from the published table: corners of the rows, the repeated whites and
    // the near-white 111.
    const Entry entries[] = {
        {0, 0x000000},   {1, 0x0000AB},   {7, 0xABABAB},   {15, 0xFFFFFF}, {16, 0x4F0000},
        {29, 0xFFFFFF},  {39, 0xFFFFFF},  {55, 0xFFFFFF},  {79, 0xBBC327}, {111, 0xFEFEFE},
        {125, 0x5FDFFF}, {128, 0x3B0000}, {191, 0x8F931F}, {223, 0xFF57FF}, {240, 0x878F73},
        {254, 0xC72B2B}, {255, 0xFF777B},
    };
    const Palette p = shape::default_palette();
    for (const Entry& e : entries) EXPECT_EQ(p.pal[e.index], rgb(e.colour)) << "entry " << e.index;
    EXPECT_EQ(p.key, (Rgb{255, 225, 225}));
    EXPECT_EQ(p.pal_name, "default");
}

TEST(MatchColour, DefaultPalette) {
    struct Case {
        int r, g, b;
        int index;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {255, 255, 255, 15},   // first of the entries 15, 29, 39, 55
        {255, 225, 225, 255},  // exactly the key colour
        {255, 225, 224, 30},   // one off the key colour: an ordinary entry, DFEBDF
        {255, 225, 226, 30},
        {0, 171, 0, 2},        // entries 2 and 120 are equal
        {87, 87, 255, 9},      // entries 9 and 121 are equal
        {254, 254, 254, 111},
        {255, 119, 123, 12},   // entry 255's own colour: 255 is never a candidate
        {128, 128, 128, 144},
    };
    const Palette p = shape::default_palette();
    for (const Case& c : cases)
        EXPECT_EQ(shape::match_colour(p, c.r, c.g, c.b), c.index)
            << c.r << "," << c.g << "," << c.b;
}

TEST(MatchColour, TiesGoToTheLowestIndexAndTheKeyFollowsThePalette) {
    Palette p = shape::default_palette();
    for (Rgb& c : p.pal) c = Rgb{200, 200, 200};
    p.pal[9] = Rgb{0, 10, 0};
    p.pal[5] = Rgb{10, 0, 0};
    EXPECT_EQ(shape::match_colour(p, 5, 5, 0), 5);  // distance 10 to both 5 and 9
    EXPECT_EQ(shape::match_colour(p, 0, 12, 0), 9);
    p.key = Rgb{1, 2, 3};
    EXPECT_EQ(shape::match_colour(p, 1, 2, 3), 255);
    EXPECT_EQ(shape::match_colour(p, 255, 225, 225), 0);  // no longer the key
}

TEST(LoadPalette, SixteenColoursChangeOnlyTheFirstSixteen) {
    std::string text = "JASC-PAL\r\n0100\r\n16\r\n";
    for (int i = 0; i < 16; ++i)
        text += std::to_string(i) + " " + std::to_string(i + 100) + " " + std::to_string(i + 200) +
                "\r\n";
    Palette p = shape::default_palette();
    EXPECT_EQ(shape::load_palette(p, shape::as_bytes(text)).detail, "");
    Palette expected = shape::default_palette();
    for (int i = 0; i < 16; ++i)
        expected.pal[i] = Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 100),
                              static_cast<std::uint8_t>(i + 200)};
    expect_palette(p, expected);
}

TEST(LoadPalette, ThreeHundredColoursLoadAllEntriesAndNoMore) {
    std::string text = "JASC-PAL\n0100\n300\n";
    for (int i = 0; i < 300; ++i) text += std::to_string(i) + " 1 2\n";
    Palette p = shape::default_palette();
    EXPECT_EQ(shape::load_palette(p, shape::as_bytes(text)).detail, "");
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(p.pal[i], (Rgb{static_cast<std::uint8_t>(i), 1, 2})) << "entry " << i;
    EXPECT_EQ(p.key, (Rgb{255, 225, 225}));
}

// Files that set no colour: a reason comes back and the palette is as it was, its
// key colour and name included.
TEST(LoadPalette, FilesThatSetNoColourGiveAReason) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"no lines", ""},
        {"one line", "JASC-PAL\n"},
        {"two header lines only", "JASC-PAL\n0100\n"},
        {"two lines, the second without its end", "JASC-PAL\n0100"},
        {"Ctrl-Z before the count", "JASC-PAL\n0100\n\x1a" "2\n1 2 3\n"},
        {"count of zero", "JASC-PAL\n0100\n0\n1 2 3\n"},
        {"count of zero with a sign", "JASC-PAL\n0100\n-0\n1 2 3\n"},
        {"negative count", "JASC-PAL\n0100\n-5\n1 2 3\n"},
        {"huge negative count", "JASC-PAL\n0100\n-99999999999\n1 2 3\n"},
        {"count not a number", "JASC-PAL\n0100\nmany\n1 2 3\n"},
        {"empty count line", "JASC-PAL\n0100\n\n1 2 3\n"},
        {"a sign and no digits", "JASC-PAL\n0100\n- 5\n1 2 3\n"},
        // A NUL byte ends the line as the count is read.
        {"NUL before the count", std::string("JASC-PAL\n0100\n") + '\0' + "5\n1 2 3\n"},
    };
    Palette before = shape::default_palette();
    before.pal[0] = Rgb{1, 1, 1};
    before.pal[255] = Rgb{2, 2, 2};
    before.key = Rgb{3, 3, 3};
    before.pal_name = "mine.pal";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Palette p = before;
        EXPECT_NE(shape::load_palette(p, shape::as_bytes(c.text)).detail, "");
        expect_palette(p, before);
    }
}

// Files that are taken, and change a few entries; every entry not listed keeps its
// default colour, and neither the key colour nor the name changes.
TEST(LoadPalette, CountsAndColourLines) {
    struct Changed {
        int first, last;  // entries first to last take the colour
        Rgb colour;
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Changed> changed;
    };
    const Rgb d0 = rgb(0x000000), d1 = rgb(0x0000AB), d3 = rgb(0x00ABAB);
    const std::string long_line(126, 'h');
    const Case cases[] = {
        {"count with spaces and sign", "JASC-PAL\n0100\n  +2 colours\n1 2 3\n4 5 6\n7 8 9\n",
         {{0, 0, {1, 2, 3}}, {1, 1, {4, 5, 6}}}},
        {"file ends early: the last line repeats", "JASC-PAL\n0100\n4\n1 2 3\n4 5 6",
         {{0, 0, {1, 2, 3}}, {1, 3, {4, 5, 6}}}},
        // With no colour line at all the count line is the last line read; its one
        // number becomes the red channel.
        {"no colour lines", "JASC-PAL\n0100\n2\n", {{0, 0, {2, d0.G, d0.B}}, {1, 1, {2, d1.G, d1.B}}}},
        {"count line without its end", "JASC-PAL\n0100\n1", {{0, 0, {1, d0.G, d0.B}}}},
        {"low 8 bits", "JASC-PAL\n0100\n2\n256 -1 511\n-256 257 -129\n",
         {{0, 0, {0, 255, 255}}, {1, 1, {0, 1, 127}}}},
        // Numbers beyond 32 bits are taken as the nearest 32-bit value.
        {"huge numbers", "JASC-PAL\n0100\n1\n99999999999 -99999999999 2147483647\n",
         {{0, 0, {255, 0, 255}}}},
        {"huge count", "JASC-PAL\n0100\n4294967297\n9 9 9\n", {{0, 255, {9, 9, 9}}}},
        // A channel the line does not hold keeps the entry's colour.
        {"fewer than three numbers", "JASC-PAL\n0100\n4\n10 20\n30\n\n7 x 9\n",
         {{0, 0, {10, 20, d0.B}}, {1, 1, {30, d1.G, d1.B}}, {3, 3, {7, d3.G, d3.B}}}},
        {"other separators", "JASC-PAL\n0100\n3\n1,2,3\n\t4\t5\t6\n7-8 9\n",
         {{0, 0, {1, d0.G, d0.B}}, {1, 1, {4, 5, 6}}, {2, 2, {7, 248, 9}}}},
        {"text after the numbers", "JASC-PAL\n0100\n1\n1 2 3 4 5 red\n", {{0, 0, {1, 2, 3}}}},
        // Ctrl-Z ends the file: the line after it is never read.
        {"Ctrl-Z", "JASC-PAL\n0100\n2\n1 2 3\n\x1a" "4 5 6\n", {{0, 0, {1, 2, 3}}, {1, 1, {1, 2, 3}}}},
        {"CR dropped", "JASC-PAL\r\n0100\r\n1\r\n1\r2 3\r\n", {{0, 0, {12, 3, d0.B}}}},
        // A header line of 126 characters fills one read, newline and all.
        {"longest header line", "JASC-PAL" + long_line.substr(8) + "\n0100\n1\n1 2 3\n",
         {{0, 0, {1, 2, 3}}}},
        // One character more and it comes in two reads: the second header line is
        // taken for the count (0100, that is 100), and the colours start a line early.
        {"header line longer than a read", long_line + "x\n0100\n2\n1 2 3\n",
         {{0, 0, {2, d0.G, d0.B}}, {1, 99, {1, 2, 3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Palette p = shape::default_palette();
        EXPECT_EQ(shape::load_palette(p, shape::as_bytes(c.text)).detail, "");
        Palette expected = shape::default_palette();
        for (const Changed& ch : c.changed)
            for (int i = ch.first; i <= ch.last; ++i) expected.pal[i] = ch.colour;
        expect_palette(p, expected);
    }
}

// A palette of colours unlike the built-in ones, for the formats below.
Palette painted() {
    Palette p = shape::default_palette();
    for (int i = 0; i < shape::MAX_COLORS; ++i)
        p.pal[i] = Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7)};
    return p;
}

// What a palette exported and loaded back must hold: every entry as it was, entry
// 255 as the key colour (transparent pixels are written in it).
Palette exported(const Palette& p) {
    Palette e = p;
    e.pal[255] = p.key;
    return e;
}

TEST(PaletteFormats, EveryExportLoadsBackAndIsToldByItsContent) {
    const Palette source = painted();
    struct Case {
        const char* name;
        shape::Bytes file;
        shape::PaletteFormat format;
    };
    const std::string jasc = shape::jasc_palette_text(source);
    const std::string gimp = shape::gimp_palette_text(source);
    const Case cases[] = {
        {"JASC-PAL", shape::Bytes(jasc.begin(), jasc.end()), shape::PaletteFormat::kJasc},
        {"GIMP", shape::Bytes(gimp.begin(), gimp.end()), shape::PaletteFormat::kGimp},
        {"Adobe", shape::act_palette_bytes(source), shape::PaletteFormat::kAct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape::palette_format(c.file), c.format);
        Palette loaded = shape::default_palette();
        EXPECT_EQ(shape::load_palette(loaded, c.file).detail, "");
        expect_palette(loaded, exported(source));
    }
    EXPECT_EQ(jasc.substr(0, 18), "JASC-PAL\r\n0100\r\n25");
    EXPECT_EQ(shape::act_palette_bytes(source).size(), 772u);
    // The Adobe trailer: the count 256 and the transparent index 255, big-endian.
    const shape::Bytes act = shape::act_palette_bytes(source);
    EXPECT_EQ(shape::Bytes(act.end() - 4, act.end()), (shape::Bytes{1, 0, 0, 255}));
}

// Files of the other formats as other programs write them.
TEST(PaletteFormats, ForeignFiles) {
    const Palette d = shape::default_palette();
    auto riff = [](const std::vector<Rgb>& colours, std::uint16_t declared) {
        shape::Bytes data = {0x00, 0x03};
        shape::append_u16(data, declared);
        for (const Rgb& c : colours) data.insert(data.end(), {c.R, c.G, c.B, 0});
        shape::Bytes b = {'R', 'I', 'F', 'F'};
        shape::append_i32(b, static_cast<std::int32_t>(4 + 8 + data.size()));
        b.insert(b.end(), {'P', 'A', 'L', ' ', 'd', 'a', 't', 'a'});
        shape::append_i32(b, static_cast<std::int32_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    shape::Bytes act_short(768, 0);  // 768 bytes of colours then a trailer of 2 colours
    act_short[0] = 9;
    act_short[5] = 8;
    act_short.insert(act_short.end(), {0, 2, 0xFF, 0xFF});
    const std::string gimp_text =
        "GIMP Palette\nName: Sprites\nColumns: 4\n# a comment\n\n  1   2   3\tfirst\n10 20 30 second one\n";
    struct Case {
        const char* name;
        shape::Bytes file;
        shape::PaletteFormat format;
        std::vector<Rgb> first;  // the entries it sets, from 0; the others keep theirs
        std::string why;         // why nothing is set, when it sets nothing
    };
    std::string text768 = "JASC-PAL\n0100\n1\n1 2 3\n";
    text768.resize(768, ' ');
    const Case cases[] = {
        {"GIMP with a name, columns, comments and names", shape::Bytes(gimp_text.begin(), gimp_text.end()),
         shape::PaletteFormat::kGimp, {{1, 2, 3}, {10, 20, 30}}, ""},
        {"GIMP without colours", shape::Bytes{'G', 'I', 'M', 'P', ' ', 'P', 'a', 'l', 'e', 't', 't', 'e', '\n'},
         shape::PaletteFormat::kGimp, {}, "it holds no colour lines"},
        {"RIFF", riff({{5, 6, 7}, {8, 9, 10}}, 2), shape::PaletteFormat::kRiff, {{5, 6, 7}, {8, 9, 10}}, ""},
        {"RIFF counting more entries than it holds", riff({{5, 6, 7}}, 300), shape::PaletteFormat::kRiff,
         {{5, 6, 7}}, ""},
        {"RIFF without entries", riff({}, 0), shape::PaletteFormat::kRiff, {}, "it holds no entries in its data chunk"},
        {"Adobe with a count of 2", act_short, shape::PaletteFormat::kAct, {{9, 0, 0}, {0, 0, 8}}, ""},
        // 768 bytes of text that load as a text palette stay one.
        {"text of 768 bytes", shape::Bytes(text768.begin(), text768.end()), shape::PaletteFormat::kJasc,
         {{1, 2, 3}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape::palette_format(c.file), c.format);
        Palette p = shape::default_palette();
        EXPECT_EQ(shape::load_palette(p, c.file).detail, c.why);
        Palette expected = d;
        for (std::size_t i = 0; i < c.first.size(); ++i) expected.pal[i] = c.first[i];
        expect_palette(p, expected);
    }
}

}  // namespace
