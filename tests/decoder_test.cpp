// The icon decoder on line code in memory, the clearing of what it wrote, and the
// bitmap bytes the unpacker makes of the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shapetools/bmp.h"
#include "shapetools/canvas.h"
#include "shapetools/palette.h"
#include "shapetools/shape_file.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"
#include "shapetools/decoder.h"
#include "shapetools/icon_check.h"

namespace {

using testing_support::append;
using testing_support::Bytes;
using unpack::Area;
using unpack::CodeEnd;
using unpack::Decoded;

// Checks the icon decoder and the bitmap writer by comparing whole canvases and exact file bytes.
// The decoder tests mostly build a header and line code in memory, send them through a temporary
// file with decode, and give the resulting state to expect_canvas, so a stray write fails as
// surely as a missing one. The writer tests set canvas cells by hand and read the bitmap back. The
// last tests run seeded random icons through the decoder and compare it with a slow model, then
// compare two ways of clearing a state that is reused from icon to icon.
constexpr int W = shape::kCanvasWidth;
constexpr int H = shape::kCanvasHeight;

// Corner coordinates in the order the header stores them. Both ends are inclusive: ymin 0 with
// ymax 2 means three rows. Negative and huge values are allowed, since several tests depend on
// them.
struct Box {
    std::int32_t xmin, ymin, xmax, ymax;
};

// The header of a 1 x 1 bitmap with box b; the decoder looks at nothing but the box
// (the reserved words hold something other than 0 to show that).
shape::IconHeader header_of(Box b) {
    return testing_support::icon_header(1, 1, b.xmin, b.ymin, b.xmax, b.ymax, 0xAAAA, 0x5555);
}

struct Result {
    std::unique_ptr<shape::Canvas> canvas = std::make_unique<shape::Canvas>();
    Decoded decoded;
};

// Decodes the icon of box b and line code code onto a canvas filled with 0 first (so
// that written 255s show), or cleared to 255 when cleared is set. Bytes of line
// code follow in memory but lie outside the span given, so that reading past its
// end shows.
Result decode(Box b, const Bytes& code, bool cleared = false) {
    Result r;
    if (cleared)
        unpack::clear_canvas(*r.canvas);
    else
        r.canvas->fill(0);
    Bytes memory = code;
    append(memory, {6, 42, 3, 43, 0, 6, 44, 0});
    r.decoded = unpack::decode_icon(shape::ByteSpan(memory.data(), code.size()), header_of(b), *r.canvas);
    return r;
}

// A canvas cell and the palette index expected in it. Coordinates must lie inside the canvas,
// because expect_canvas uses them as an index without checking.
struct Pixel {
    int x, y;
    std::uint8_t value;
};

// Every canvas cell is background except the listed ones; the padding columns past
// 799 still hold 0.
void expect_canvas(const shape::Canvas& canvas, std::uint8_t background, const std::vector<Pixel>& set) {
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(W) * H, background);
    for (const Pixel& p : set) expected[static_cast<std::size_t>(p.y) * W + p.x] = p.value;
    int wrong = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::uint8_t want = expected[static_cast<std::size_t>(y) * W + x];
            if (canvas.at(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << int{canvas.at(x, y)}
                              << ", expected " << int{want};
        }
        for (int x = W; x < shape::Canvas::kStride; ++x)
            if (canvas.at(x, y) != 0 && ++wrong <= 5)
                ADD_FAILURE() << "padding (" << x << ", " << y << ") was written";
    }
    EXPECT_EQ(wrong, 0);
}

std::string describe(const Area& a) {
    return "rows " + std::to_string(a.top) + " to " + std::to_string(a.bottom) + ", columns 0 to " +
           std::to_string(a.right - 1);
}

// The touched area is the one expected (any empty area when that is empty), lies on
// the canvas, and holds every pixel written.
void expect_touched(const Area& got, const Area& expected, const std::vector<Pixel>& set) {
    if (expected.empty())
        EXPECT_TRUE(got.empty()) << describe(got);
    else
        EXPECT_EQ(got, expected) << describe(got);
    if (got.empty()) {
        EXPECT_TRUE(set.empty());
        return;
    }
    EXPECT_GE(got.top, 0);
    EXPECT_LT(got.bottom, H);
    EXPECT_LE(got.right, W);
    for (const Pixel& p : set)
        EXPECT_TRUE(p.y >= got.top && p.y <= got.bottom && p.x < got.right)
            << "(" << p.x << ", " << p.y << ") outside " << describe(got);
}

// What decoding a case gives besides the pixels.
struct Outcome {
    Area touched;
    std::size_t code_bytes;
    CodeEnd end;
};

void expect_outcome(const Result& r, const Outcome& expected, const std::vector<Pixel>& set) {
    expect_touched(r.decoded.touched, expected.touched, set);
    EXPECT_EQ(r.decoded.code_bytes, expected.code_bytes);
    EXPECT_EQ(r.decoded.end, expected.end);
}

TEST(DecodeIcon, WorkedExample) {
    const Result r = decode({0, 0, 9, 2}, {3, 5, 0, 1, 10, 0, 1, 9, 3, 5, 0}, true);
    const std::vector<Pixel> set = {{0, 0, 5}, {9, 2, 5}};
    expect_canvas(*r.canvas, 255, set);
    expect_outcome(r, {{0, 2, 10}, 11, CodeEnd::kComplete}, set);
}

// Small icons on a canvas filled with 0: each case lists the cells it writes. The
// area touched ends a row below the last row written when decoding ends with an
// end of line.
TEST(DecodeIcon, Operations) {
    struct Case {
        const char* name;
        Box box;
        Bytes code;
        std::vector<Pixel> set;
        Outcome outcome;
    };
    constexpr CodeEnd kComplete = CodeEnd::kComplete, kEarly = CodeEnd::kEarly, kCut = CodeEnd::kCutShort;
    const Case cases[] = {
        {"repeat and literal", {2, 1, 9, 1}, {6, 7, 5, 8, 9, 0},
         {{2, 1, 7}, {3, 1, 7}, {4, 1, 7}, {5, 1, 8}, {6, 1, 9}}, {{1, 1, 7}, 6, kComplete}},
        {"skip writes 255", {0, 0, 9, 0}, {1, 2, 3, 4, 0}, {{0, 0, 255}, {1, 0, 255}, {2, 0, 4}},
         {{0, 0, 3}, 5, kComplete}},
        {"skip of 0 leaves the cursor", {0, 0, 9, 0}, {1, 0, 3, 4, 0}, {{0, 0, 4}}, {{0, 0, 1}, 5, kComplete}},
        {"255 as a colour byte", {0, 0, 9, 0}, {4, 255, 3, 1, 0}, {{0, 0, 255}, {1, 0, 255}, {2, 0, 1}},
         {{0, 0, 3}, 5, kComplete}},
        {"empty lines", {0, 0, 9, 2}, {0, 0, 3, 4, 0}, {{0, 2, 4}}, {{2, 2, 1}, 5, kComplete}},
        {"no check against xmax", {0, 0, 0, 0}, {6, 1, 0}, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}},
         {{0, 0, 3}, 3, kComplete}},
        {"negative xmin starts at column 0", {-3, 0, 5, 1}, {3, 1, 0, 3, 2, 0}, {{0, 0, 1}, {0, 1, 2}},
         {{0, 1, 1}, 6, kComplete}},
        {"negative ymin moves the icon to row 0", {4, -5, 4, -4}, {3, 1, 0, 3, 2, 0},
         {{4, 0, 1}, {4, 1, 2}}, {{0, 1, 5}, 6, kComplete}},
        {"ymax below ymin: the first operation only", {0, 4, 0, 2}, {3, 7, 3, 8, 0}, {{0, 4, 7}},
         {{4, 4, 1}, 2, kComplete}},
        {"nothing after the last row is read", {0, 0, 0, 0}, {3, 7, 0, 3, 8, 0}, {{0, 0, 7}},
         {{0, 0, 1}, 3, kComplete}},
        // The end of the bytes ends every remaining row.
        {"last end of line missing", {0, 0, 9, 0}, {3, 4}, {{0, 0, 4}}, {{0, 0, 1}, 2, kEarly}},
        {"cut at a line's start", {0, 0, 9, 5}, {3, 4, 0, 3, 5, 0}, {{0, 0, 4}, {0, 1, 5}},
         {{0, 1, 1}, 6, kEarly}},
        {"no line code at all", {0, 0, 9, 599}, {}, {}, {{}, 0, kEarly}},
        {"cut in a literal", {1, 0, 9, 5}, {7, 1}, {{1, 0, 1}, {2, 0, 255}, {3, 0, 255}},
         {{0, 0, 4}, 2, kCut}},
        {"cut after a repeat byte", {0, 0, 9, 5}, {6}, {{0, 0, 255}, {1, 0, 255}, {2, 0, 255}},
         {{0, 0, 3}, 1, kCut}},
        {"cut after a skip byte", {0, 0, 9, 5}, {3, 4, 1}, {{0, 0, 4}}, {{0, 0, 1}, 3, kCut}},
        {"cut in a literal of the only operation", {0, 4, 0, 2}, {5, 9}, {{0, 4, 9}, {1, 4, 255}},
         {{4, 4, 2}, 2, kCut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = decode(c.box, c.code);
        expect_canvas(*r.canvas, 0, c.set);
        expect_outcome(r, c.outcome, c.set);
    }
}

TEST(DecodeIcon, SixteenRowsForYminMinusFive) {
    Bytes code;
    for (int row = 0; row < 17; ++row) append(code, Bytes{3, static_cast<std::uint8_t>(row + 1), 0});
    const Result r = decode({0, -5, 0, 10}, code);
    std::vector<Pixel> set;
    for (int row = 0; row < 16; ++row) set.push_back({0, row, static_cast<std::uint8_t>(row + 1)});
    expect_canvas(*r.canvas, 0, set);
    expect_outcome(r, {{0, 15, 1}, 48, CodeEnd::kComplete}, set);
}

TEST(DecodeIcon, PixelsPastTheRightEdgeAreDropped) {
    // 10 repeats of 127 pixels from column 790: only columns 790 to 799 are written,
    // then the next row starts at column 790 again.
    Bytes code;
    for (int i = 0; i < 10; ++i) append(code, Bytes{254, 6});
    append(code, Bytes{0, 7, 1, 2, 3, 0});
    const Result r = decode({790, 0, 799, 1}, code);
    std::vector<Pixel> set;
    for (int x = 790; x < 800; ++x) set.push_back({x, 0, 6});
    set.push_back({790, 1, 1});
    set.push_back({791, 1, 2});
    set.push_back({792, 1, 3});
    expect_canvas(*r.canvas, 0, set);
    expect_outcome(r, {{0, 1, 800}, 26, CodeEnd::kComplete}, set);

    // Three pixels from column 798 as the only operation: two are stored, the third
    // is dropped, and the cursor stops counting at the edge; nothing goes to the
    // padding or wraps into the next row.
    const Result edge = decode({798, 3, 0, 2}, {7, 1, 2, 3});
    const std::vector<Pixel> two = {{798, 3, 1}, {799, 3, 2}};
    expect_canvas(*edge.canvas, 0, two);
    expect_outcome(edge, {{3, 3, 800}, 4, CodeEnd::kComplete}, two);
    EXPECT_EQ(edge.decoded.cursor.x, 800);
    EXPECT_EQ(edge.decoded.cursor.y, 3);
}

TEST(DecodeIcon, IconsAtOrPastTheCanvasEdgesWriteNothingOutside) {
    struct Case {
        const char* name;
        Box box;
        std::vector<Pixel> set;
        Outcome outcome;
    };
    const Case cases[] = {
        {"xmin 800", {800, 0, 900, 1}, {}, {{}, 6, CodeEnd::kComplete}},
        {"xmin huge", {0x7FFFFFFF, 0, 0, 1}, {}, {{}, 6, CodeEnd::kComplete}},
        // Rows past the canvas: only the first operation runs, onto no row.
        {"ymin 600", {0, 600, 0, 601}, {}, {{}, 2, CodeEnd::kComplete}},
        {"ymin huge", {0, 0x7FFFFFFF, 0, 0x7FFFFFFF}, {}, {{}, 2, CodeEnd::kComplete}},
        {"last row 599", {0, 599, 0, 700}, {{0, 599, 3}, {1, 599, 3}}, {{599, 599, 2}, 3, CodeEnd::kComplete}},
    };
    // Two rows of line code, more than the canvas holds beyond row 599.
    const Bytes code = {4, 3, 0, 4, 3, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = decode(c.box, code);
        expect_canvas(*r.canvas, 0, c.set);
        expect_outcome(r, c.outcome, c.set);
    }
}

TEST(DecodeIcon, StopsAfterTheLastCanvasRow) {
    // ymax 2147483647 with ymin -99 and 0: 600 rows are decoded, then decoding ends;
    // the line code holds 1000 rows.
    Bytes code;
    for (int row = 0; row < 1000; ++row) append(code, Bytes{3, static_cast<std::uint8_t>(row % 200), 0});
    for (std::int32_t ymin : {0, -99}) {
        SCOPED_TRACE(ymin);
        const Result r = decode({0, ymin, 0, 0x7FFFFFFF}, code);
        std::vector<Pixel> set;
        for (int row = 0; row < H; ++row) set.push_back({0, row, static_cast<std::uint8_t>(row % 200)});
        expect_canvas(*r.canvas, 0, set);
        expect_outcome(r, {{0, H - 1, 1}, 3 * H, CodeEnd::kComplete}, set);
    }
}

// --- the model ---

// The decoder played one byte and one pixel at a time, as put_pixel and the line
// code define it: the model the decoder's block copies must match, in the pixels,
// the bytes read, how the bytes ended and where the cursor stopped.
Decoded model_decode(const Bytes& code, Box b, shape::Canvas& canvas) {
    Decoded d;
    std::size_t pos = 0;
    auto next = [&]() -> int { return pos < code.size() ? code[pos++] : -1; };
    auto ended = [&d](CodeEnd how) {
        if (d.end == CodeEnd::kComplete) d.end = how;
    };
    // A byte of an operation: 255 when it is missing.
    auto operand = [&]() -> std::uint8_t {
        const int v = next();
        if (v < 0) ended(CodeEnd::kCutShort);
        return v < 0 ? std::uint8_t{255} : static_cast<std::uint8_t>(v);
    };
    const int first = b.ymin >= 0 ? b.ymin : 0;
    const int last = std::min(b.ymin >= 0 ? b.ymax : b.ymax - b.ymin, H - 1);
    const int column = std::clamp(b.xmin, 0, W);
    unpack::Cursor& at = d.cursor;
    at = {column, first};
    do {
        const int op = next();
        if (op == 1) {
            const int k = next();
            if (k < 0) ended(CodeEnd::kCutShort);
            for (int i = 0; i < k; ++i) unpack::put_pixel(canvas, at, 255);
        } else if (op <= 0) {
            if (op < 0) ended(CodeEnd::kEarly);
            at.x = column;
            ++at.y;
        } else if (op % 2 == 0) {
            const std::uint8_t c = operand();
            for (int i = 0; i < op / 2; ++i) unpack::put_pixel(canvas, at, c);
        } else {
            for (int i = 0; i < op / 2; ++i) unpack::put_pixel(canvas, at, operand());
        }
    } while (at.y <= last);
    d.code_bytes = pos;
    return d;
}

struct RandomIcon {
    Box box;
    Bytes code;
};

// Line code of random operations, long literals in plenty; boxes near the right
// edge in some rounds, so that rows run past column 799, and boxes above row 0 in
// others; every other round the bytes end inside the line code.
RandomIcon random_icon(std::mt19937& rnd, int round) {
    // Gives a number from 0 to n - 1; n must be above 0. It uses plain remainders instead of a
    // library distribution, whose results may differ between standard libraries, so a seed gives
    // the same icons everywhere.
    auto below = [&rnd](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    RandomIcon icon;
    Box& b = icon.box;
    b = {round % 3 == 0 ? 700 + below(101) : below(50), below(4) - 2, 0, 3 + below(30)};
    if (round % 7 == 5) b.ymax = b.ymin - 1;  // no rows: only the first operation runs
    Bytes& code = icon.code;
    // Writes at least as many rows as the box asks for. With ymin -2 and ymax 3 that is rows 0 to
    // 5; with ymin 1 there is one row to spare.
    for (int row = 0; row <= std::max(0, b.ymax - std::min(b.ymin, 0)); ++row) {
        for (int op = below(12); op > 0; --op) {
            const int kind = below(4);
            if (kind == 0) {
                code.push_back(1);
                code.push_back(static_cast<std::uint8_t>(below(256)));
            } else if (kind == 1) {
                code.push_back(static_cast<std::uint8_t>(2 * (1 + below(127))));
                code.push_back(static_cast<std::uint8_t>(below(256)));
            } else {
                // Two of the four kinds lead here, so about half of the operations are literals.
                // The largest n, 127, gives the byte 2 * 127 + 1 = 255, which still fits.
                const int n = 1 + below(127);
                code.push_back(static_cast<std::uint8_t>(2 * n + 1));
                for (int i = 0; i < n; ++i) code.push_back(static_cast<std::uint8_t>(below(256)));
            }
        }
        code.push_back(0);
    }
    // The new length may be anything from 0 to the full size, so both an empty file and an uncut
    // one can occur, and a cut can fall inside an operation.
    if (round % 2 == 1) code.resize(static_cast<std::size_t>(below(static_cast<int>(code.size()) + 1)));
    return icon;
}

bool same_canvas(const shape::Canvas& a, const shape::Canvas& b) {
    return std::equal(std::begin(a.px), std::end(a.px), std::begin(b.px));
}

TEST(Decoder, RandomLineCodeDecodesAsPixelByPixel) {
    std::mt19937 rnd(11);
    int cut = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const RandomIcon icon = random_icon(rnd, round);
        const Result got = decode(icon.box, icon.code);
        auto expected = std::make_unique<shape::Canvas>();
        expected->fill(0);
        const Decoded model = model_decode(icon.code, icon.box, *expected);
        ASSERT_TRUE(same_canvas(*got.canvas, *expected));
        EXPECT_EQ(got.decoded.code_bytes, model.code_bytes);
        EXPECT_EQ(got.decoded.end, model.end);
        EXPECT_EQ(got.decoded.cursor.x, model.cursor.x);
        EXPECT_EQ(got.decoded.cursor.y, model.cursor.y);
        cut += model.end == CodeEnd::kCutShort ? 1 : 0;
    }
    EXPECT_GT(cut, 0);  // some rounds end inside an operation
}

// Clearing only what decode_icon touched for the icon before leaves the same canvas
// as clearing all of it, starting from a new canvas (all zeros, touched as a whole).
TEST(Decoder, ClearingWhatWasDecodedEqualsClearingAll) {
    std::mt19937 rnd(12);
    auto partly = std::make_unique<shape::Canvas>();
    auto wholly = std::make_unique<shape::Canvas>();
    wholly->fill(7);
    Area touched = unpack::kWholeCanvas;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const RandomIcon icon = random_icon(rnd, round);
        unpack::clear_area(*partly, touched);
        unpack::clear_canvas(*wholly);
        if (round == 0) expect_canvas(*wholly, 255, {});  // every cell 255, the padding 0
        ASSERT_TRUE(same_canvas(*partly, *wholly));
        const shape::IconHeader h = header_of(icon.box);
        touched = unpack::decode_icon(icon.code, h, *partly).touched;
        unpack::decode_icon(icon.code, h, *wholly);
        ASSERT_TRUE(same_canvas(*partly, *wholly));
    }
}

// The size check that keeps encode_bmp within the canvas: a bitmap larger than it is
// not extracted.
TEST(CheckHeader, BitmapsLargerThanTheCanvasAreRefused) {
    struct Case {
        int width, height;
        unpack::Skip expected;
    };
    const Case cases[] = {
        {800, 600, unpack::Skip::kNone},  {1, 1, unpack::Skip::kNone},
        {801, 1, unpack::Skip::kTooLarge}, {1, 601, unpack::Skip::kTooLarge},
        {65536, 65536, unpack::Skip::kTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(unpack::check_header(testing_support::icon_header(c.width, c.height, 0, 0, 0, 0)),
                  c.expected);
    }
}

// --- encode_bmp ---

TEST(EncodeBmp, ThreeByTwoBitmapByteForByte) {
    auto canvas = std::make_unique<shape::Canvas>();
    unpack::clear_canvas(*canvas);
    canvas->at(0, 0) = 0;   // 000000
    canvas->at(1, 0) = 12;  // FF5757
    canvas->at(2, 1) = 4;   // AB0000
    canvas->at(3, 0) = 1;   // outside the bitmap
    canvas->at(0, 2) = 1;
    const Bytes expected = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
        24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // row 1 (bottom): key, key, AB0000, padding
        0xE1, 0xE1, 0xFF, 0xE1, 0xE1, 0xFF, 0x00, 0x00, 0xAB, 0, 0, 0,
        // row 0 (top): 000000, FF5757, key, padding
        0x00, 0x00, 0x00, 0x57, 0x57, 0xFF, 0xE1, 0xE1, 0xFF, 0, 0, 0,
    };
    EXPECT_EQ(shape::encode_bmp(*canvas, 3, 2, shape::default_palette()), expected);
}

TEST(EncodeBmp, StridesAndSizes) {
    struct Case {
        int width, height;
        std::int32_t stride;
    };
    const Case cases[] = {{1, 1, 4}, {4, 1, 12}, {5, 3, 16}, {800, 600, 2400}};
    auto canvas = std::make_unique<shape::Canvas>();
    canvas->fill(3);  // 00ABAB everywhere: no byte of the padding may take it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(shape::bmp_stride(c.width, 24), c.stride);
        const Bytes b = shape::encode_bmp(*canvas, c.width, c.height, shape::default_palette());
        ASSERT_EQ(b.size(), 54u + static_cast<std::size_t>(c.stride) * static_cast<std::size_t>(c.height));
        EXPECT_EQ(shape::get_i32(&b[2]), static_cast<std::int32_t>(b.size()));
        EXPECT_EQ(shape::get_i32(&b[18]), c.width);
        EXPECT_EQ(shape::get_i32(&b[22]), c.height);
        EXPECT_EQ(shape::get_i32(&b[34]), c.stride * c.height);
        for (int y = 0; y < c.height; ++y) {
            const std::uint8_t* row = &b[54 + static_cast<std::size_t>(y * c.stride)];
            for (int x = 0; x < 3 * c.width; x += 3)
                ASSERT_EQ(Bytes(row + x, row + x + 3), (Bytes{0xAB, 0xAB, 0x00})) << "row " << y;
            for (int k = 3 * c.width; k < c.stride; ++k) ASSERT_EQ(row[k], 0) << "row " << y;
        }
    }
}

TEST(EncodeBmp, UsesThePaletteGiven) {
    auto canvas = std::make_unique<shape::Canvas>();
    canvas->at(0, 0) = 200;
    canvas->at(1, 0) = 255;
    shape::Palette p = shape::default_palette();
    p.pal[200] = shape::Rgb{1, 2, 3};
    p.pal[255] = shape::Rgb{4, 5, 6};  // never used: 255 is the key colour
    p.key = shape::Rgb{7, 8, 9};
    const Bytes b = shape::encode_bmp(*canvas, 2, 1, p);
    ASSERT_EQ(b.size(), 62u);
    EXPECT_EQ(Bytes(b.begin() + 54, b.end()), (Bytes{3, 2, 1, 9, 8, 7, 0, 0}));
}

}  // namespace
