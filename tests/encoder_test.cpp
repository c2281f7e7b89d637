// The icon encoder: bounding box and line code, byte for byte, and the one-icon
// working file made of its icon, which the decoder plays back to the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shapetools/encoder.h"
#include "shapetools/shape_file.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"
#include "shapetools/decoder.h"

namespace {

using testing_support::Bytes;
using testing_support::header_bytes;

using Row = std::vector<int>;

Row rep(int n, int v) { return Row(static_cast<std::size_t>(n), v); }
// Both ends are included, so seq(0, 129) gives 130 values; from greater than to gives an empty
// row.
Row seq(int from, int to) {
    Row r;
    for (int v = from; v <= to; ++v) r.push_back(v);
    return r;
}
Row cat(std::initializer_list<Row> parts) {
    Row r;
    for (const Row& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// A canvas as the packer has it after reading a bitmap of these rows onto an
// all-zero canvas (the first bitmap of a run).
std::unique_ptr<shape::Canvas> canvas_of(const std::vector<Row>& rows) {
    // The canvas is created on the heap, value-initialised. Pixels outside the rows stay 0, which
    // is an opaque index and not the transparent 255, so the encoder may meet zeros just right of
    // a bitmap.
    auto c = std::make_unique<shape::Canvas>();
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            c->at(static_cast<int>(x), static_cast<int>(y)) = static_cast<std::uint8_t>(rows[y][x]);
    return c;
}

// The width is taken from the first row alone, so rows must not be empty and its rows must have
// equal lengths.
pack::Dimensions dims_of(const std::vector<Row>& rows) {
    return {static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size())};
}

TEST(Encoder, WorkedExamplesAndEdgeCases) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::int32_t xmin, ymin, xmax, ymax;
        Row code;
    };
    const std::vector<Case> cases = {
        {"worked row", {{5, 5, 5, 5, 255, 255, 7, 8, 9, 255, 1}}, 0, 0, 10, 0,
         {8, 5, 1, 2, 7, 7, 8, 9, 1, 1, 3, 1, 0}},
        {"three rows of a 10-wide box",
         {cat({{5}, rep(9, 255)}), rep(10, 255), cat({rep(9, 255), {5}})}, 0, 0, 9, 2,
         {3, 5, 0, 1, 10, 0, 1, 9, 3, 5, 0}},
        {"1x1 index 7", {{7}}, 0, 0, 0, 0, {3, 7, 0}},
        {"1x1 index 0 sees the zeros right of it", {{0}}, 0, 0, 0, 0, {2, 0, 0}},
        {"130 repeated, 300 transparent, one more",
         {cat({rep(130, 4), rep(300, 255), {6}})}, 0, 0, 430, 0,
         {254, 4, 6, 4, 1, 255, 1, 45, 3, 6, 0}},
        {"remainder of one starts a literal", {cat({rep(128, 4), {7, 8}})}, 0, 0, 129, 0,
         {254, 4, 7, 4, 7, 8, 0}},
        {"130 different indices", {seq(0, 129)}, 0, 0, 129, 0,
         cat({{255}, seq(0, 126), {7, 127, 128, 129, 0}})},
        {"literal 5 5 7", {{5, 5, 7}}, 0, 0, 2, 0, {7, 5, 5, 7, 0}},
        {"literal 5 5 7 8 9", {{5, 5, 7, 8, 9}}, 0, 0, 4, 0, {11, 5, 5, 7, 8, 9, 0}},
        {"skips past xmax: last one taken back, empty wide row, run up to xmax",
         {cat({{9}, rep(299, 255)}), rep(300, 255), cat({rep(299, 255), {3}})}, 0, 0, 299, 2,
         {3, 9, 1, 255, 0, /**/ 1, 255, 0, /**/ 1, 255, 1, 44, 3, 3, 0}},
        {"box inside the bitmap",
         {rep(5, 255), {255, 255, 6, 255, 255}, {255, 255, 255, 6, 255}, rep(5, 255)}, 2, 1, 3, 2,
         {3, 6, 0, 1, 1, 3, 6, 0}},
        {"look-ahead past column 799 reads the zero padding",
         {cat({rep(799, 255), {0}})}, 799, 0, 799, 0, {2, 0, 0}},
        {"all transparent: one skipped pixel", {rep(7, 255), rep(7, 255)}, 0, 0, 0, 0,
         {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto canvas = canvas_of(c.rows);
        const pack::Dimensions dims = dims_of(c.rows);
        shape::IconHeader h;
        h.height_m1 = static_cast<std::uint16_t>(dims.height - 1);
        h.width_m1 = static_cast<std::uint16_t>(dims.width - 1);
        h.xmin = c.xmin;
        h.ymin = c.ymin;
        h.xmax = c.xmax;
        h.ymax = c.ymax;
        Bytes expected = header_bytes(h);
        expected.insert(expected.end(), c.code.begin(), c.code.end());
        EXPECT_EQ(pack::cvt_to_shp(*canvas, dims), expected);
    }
}

// The icon worked out from a picture alone is the one the canvas gives once the
// picture is put on it, wherever picture_icon_holds says so; it says so whenever
// what earlier, wider bitmaps left right of the picture changes nothing, and not
// where it does.
TEST(Encoder, PictureAloneGivesTheCanvasIconWhereverItHolds) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"7 5 5", {{7, 5, 5}}},
        {"1x1 index 0", {{0}}},
        {"5 5 in the last two columns", {{255, 5, 5}, {5, 5, 255}}},
        {"opaque in the last column but one, no run", {{255, 4, 255}, {255, 255, 255}}},
        {"box three columns from the edge", {{7, 5, 5, 255, 255, 255}, {255, 6, 255, 255, 255, 255}}},
        {"literal ending three columns from the edge, last row", {rep(4, 255), {7, 8, 255, 255}}},
        {"all transparent", {rep(4, 255), rep(4, 255)}},
        {"800 wide, 0 0 9 at the edge", {cat({rep(797, 255), {0, 0, 9}}), rep(800, 3)}},
        {"800 wide, 0 0 in the last columns: the padding is 0", {cat({rep(798, 255), {0, 0}})}},
        {"799 wide, 0 at the edge", {cat({rep(798, 255), {0}})}},
    };
    // What earlier, wider bitmaps may have left on the canvas.
    const int leftovers[] = {255, 0, 5, 9, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pack::IndexedImage image;
        image.width = static_cast<std::int32_t>(c.rows[0].size());
        image.height = static_cast<std::int32_t>(c.rows.size());
        for (const Row& r : c.rows)
            for (int v : r) image.px.push_back(static_cast<std::uint8_t>(v));
        image.px.shrink_to_fit();  // so that a read past the picture is caught
        const Bytes own = pack::picture_icon(image);
        ASSERT_FALSE(own.empty());
        for (int left : leftovers) {
            SCOPED_TRACE(left);
            auto canvas = std::make_unique<shape::Canvas>();
            canvas->fill(static_cast<std::uint8_t>(left));
            pack::Dimensions dims;
            pack::put_on_canvas(image, *canvas, dims);
            const Bytes icon = pack::cvt_to_shp(*canvas, dims);
            if (pack::picture_icon_holds(*canvas, dims)) {
                EXPECT_EQ(own, icon);
            } else {
                EXPECT_NE(own, icon) << "said not to hold where it does";
            }
        }
    }
}

// The same for random pictures on random leftovers, in few colours so that runs
// meet the edge.
TEST(Encoder, PictureAloneHoldsOnRandomPicturesAndLeftovers) {
    std::mt19937 rng(7);
    int held = 0, caught = 0;
    for (int round = 0; round < 3000; ++round) {
        pack::IndexedImage image;
        image.width = 1 + static_cast<std::int32_t>(rng() % 6);
        image.height = 1 + static_cast<std::int32_t>(rng() % 3);
        for (int k = 0; k < image.width * image.height; ++k)
            image.px.push_back(static_cast<std::uint8_t>(rng() % 3 == 0 ? 255 : rng() % 2));
        auto canvas = std::make_unique<shape::Canvas>();
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < 9; ++x) canvas->at(x, y) = static_cast<std::uint8_t>(rng() % 3 == 0 ? 255 : rng() % 2);
        pack::Dimensions dims;
        pack::put_on_canvas(image, *canvas, dims);
        const Bytes icon = pack::cvt_to_shp(*canvas, dims);
        const Bytes own = pack::picture_icon(image);
        const bool holds = pack::picture_icon_holds(*canvas, dims);
        if (holds) {
            ASSERT_EQ(own, icon) << "round " << round;
            ++held;
        } else if (own != icon) {
            ++caught;
        }
    }
    // Nearly always it holds, and the leftovers that change an icon do show up.
    EXPECT_GT(held, 2000);
    EXPECT_GT(caught, 100);
}

TEST(Encoder, NothingReadYetGivesOneTransparentPixel) {
    const auto canvas = std::make_unique<shape::Canvas>();  // all zeros, no bitmap
    Bytes expected = header_bytes(shape::IconHeader{});
    testing_support::append(expected, {1, 1, 0});
    EXPECT_EQ(pack::cvt_to_shp(*canvas, {0, 0}), expected);
}

// Plays line code back the way the decoder does, onto a row of transparent pixels.
Row play_line(const std::uint8_t* code, std::size_t n, int width) {
    // The row starts out transparent, so a skip only has to move x. The eight spare pixels take a
    // small overrun, and at() throws on a write beyond them. The code passed in must be whole
    // operations without the closing 0, since operand bytes are read without checking n.
    Row row(static_cast<std::size_t>(width) + 8, 255);
    std::size_t x = 0;
    for (std::size_t i = 0; i < n;) {
        const int op = code[i++];
        if (op == 1) {
            x += code[i++];
        } else if (op % 2 == 0) {
            const int c = code[i++];
            for (int k = 0; k < op / 2; ++k) row.at(x++) = c;
        } else {
            // Integer division drops the odd bit: op 7 copies 7 / 2 = 3 bytes.
            for (int k = 0; k < op / 2; ++k) row.at(x++) = code[i++];
        }
    }
    row.resize(static_cast<std::size_t>(width));
    return row;
}

// Random rows of few colours (so runs of every length occur), on a canvas that holds
// an earlier, wider bitmap: every line must decode to exactly the row, stay within
// its buffer, and keep to the operation limits.
TEST(Encoder, RandomRowsDecodeToTheSamePixels) {
    // The fixed seed makes every run draw the same rows, so a round number in a failure message
    // can be reproduced.
    std::mt19937 rng(12345);
    std::vector<std::uint8_t> buf(pack::kLineBufferSize);
    for (int round = 0; round < 3000; ++round) {
        // Every tenth round uses the full 800 columns, where the pixels after the row are the zero
        // padding and not the earlier bitmap.
        const int width = round % 10 == 0 ? 800 : 1 + static_cast<int>(rng() % 800);
        const int colours = 1 + static_cast<int>(rng() % 4);
        const int run = 1 + static_cast<int>(rng() % 300);
        // The buffer is a whole stride long because the encoder may look past xmax. Columns right
        // of the bitmap hold 250, which is also among the colours drawn below (249 to 252), so a
        // look-ahead can meet a pixel equal to the last one of the row.
        Row row(shape::Canvas::kStride, 0);
        for (int x = 0; x < shape::kCanvasWidth; ++x) row[static_cast<std::size_t>(x)] = 250;
        int value = 255;
        for (int x = 0; x < width; ++x) {
            // A new value is drawn with a chance of 1 in run per pixel, so run sets the typical
            // length of equal stretches; with run at 1 every pixel is drawn afresh.
            if (rng() % static_cast<unsigned>(run) == 0)
                value = rng() % 3 == 0 ? 255 : static_cast<int>(rng() % static_cast<unsigned>(colours)) + 249;
            row[static_cast<std::size_t>(x)] = value;
        }
        int xmin = width, xmax = -1;
        for (int x = 0; x < width; ++x)
            if (row[static_cast<std::size_t>(x)] != 255) {
                xmin = std::min(xmin, x);
                xmax = x;
            }
        // A wholly transparent row has no xmin and xmax to pass to encode_line.
        if (xmax < 0) continue;
        std::vector<std::uint8_t> bytes(row.begin(), row.end());
        const std::size_t n = pack::encode_line(bytes.data(), xmin, xmax, buf.data());
        ASSERT_LT(n, pack::kLineBufferSize);
        // This walk checks the structure before play_line relies on it: no 0 may stand where an
        // operation is expected, and a skip must cover at least one pixel.
        for (std::size_t i = 0; i < n;) {
            const int op = buf[i];
            ASSERT_NE(op, 0) << "end of line inside a line, round " << round;
            if (op == 1) {
                ASSERT_GE(buf[i + 1], 1);
            }
            // Skips and runs take two bytes; a literal takes its operation byte plus op / 2
            // pixels, so op 7 moves i on by 4.
            i += op == 1 || op % 2 == 0 ? 2 : 1 + static_cast<std::size_t>(op / 2);
        }
        // Decoded pixels count from xmin, so the result is compared with the columns xmin to xmax
        // only.
        const Row decoded = play_line(buf.data(), n, xmax - xmin + 1);
        const Row expected(row.begin() + xmin, row.begin() + xmax + 1);
        ASSERT_EQ(decoded, expected) << "round " << round << ", width " << width;
    }
}

// The working file holds the icon as a one-icon shape file; read back through the
// shape-file view and decoded, it gives the bitmap's pixels again (transparent
// outside its bounding box), every byte of its line code used.
void expect_working_file_decodes_back(const shape::Canvas& canvas, pack::Dimensions dims) {
    const Bytes file = shape::one_icon_file(pack::cvt_to_shp(canvas, dims));
    const shape::ShapeView view(file);
    std::int32_t count = 0, offset = 0;
    ASSERT_TRUE(view.read_count(count));
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(view.read_offset(0, offset));
    EXPECT_EQ(offset, shape::kOneIconHead);
    shape::IconHeader h;
    ASSERT_TRUE(view.read_header(offset, h));
    EXPECT_EQ(h.width(), dims.width);
    EXPECT_EQ(h.height(), dims.height);

    auto decoded = std::make_unique<shape::Canvas>();
    unpack::clear_canvas(*decoded);
    const shape::ByteSpan code = view.line_code(offset);
    const unpack::Decoded d = unpack::decode_icon(code, h, *decoded);
    EXPECT_EQ(d.end, unpack::CodeEnd::kComplete);
    EXPECT_EQ(d.code_bytes, code.size());
    int wrong = 0;
    for (std::int32_t y = 0; y < dims.height; ++y)
        for (std::int32_t x = 0; x < dims.width; ++x)
            if (decoded->at(x, y) != canvas.at(x, y) && ++wrong <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << ") decodes to " << int{decoded->at(x, y)}
                              << ", was " << int{canvas.at(x, y)};
    EXPECT_EQ(wrong, 0);
}

TEST(Encoder, WorkingFileIsAOneIconShapeFileThatDecodesBack) {
    const std::vector<Row> rows = {{255, 3, 3, 3}, {4, 255, 255, 255}};
    const auto canvas = canvas_of(rows);
    const Bytes icon = pack::cvt_to_shp(*canvas, dims_of(rows));
    Bytes expected = {'1', '.', '1', '0', 1, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    testing_support::append(expected, header_bytes(testing_support::icon_header(4, 2, 0, 0, 3, 1)));
    testing_support::append(expected, {1, 1, 6, 3, 0, 3, 4, 0});
    EXPECT_EQ(shape::one_icon_file(icon), expected);
    expect_working_file_decodes_back(*canvas, dims_of(rows));

    // Random bitmaps of few colours on a canvas that holds the pixels of an earlier,
    // larger bitmap outside their own area.
    std::mt19937 rnd(31);
    auto random_canvas = std::make_unique<shape::Canvas>();
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        for (int y = 0; y < shape::kCanvasHeight; ++y)
            for (int x = 0; x < shape::kCanvasWidth; ++x)
                random_canvas->at(x, y) = static_cast<std::uint8_t>(rnd() % 4);
        const pack::Dimensions dims{1 + static_cast<std::int32_t>(rnd() % 800),
                                    1 + static_cast<std::int32_t>(rnd() % 600)};
        // Transparent margins of random widths, so that boxes lie anywhere.
        const auto margin = [&rnd](std::int32_t n) { return static_cast<std::int32_t>(rnd() % static_cast<unsigned>(n)); };
        const std::int32_t left = margin(dims.width), top = margin(dims.height);
        const auto run = 1 + rnd() % 200;
        std::uint8_t value = 255;
        for (std::int32_t y = 0; y < dims.height; ++y)
            for (std::int32_t x = 0; x < dims.width; ++x) {
                if (rnd() % run == 0) value = rnd() % 3 == 0 ? 255 : static_cast<std::uint8_t>(rnd() % 5);
                random_canvas->at(x, y) = x < left || y < top ? 255 : value;
            }
        expect_working_file_decodes_back(*random_canvas, dims);
    }
}

}  // namespace

namespace {

// The bounding box as the plain scan of every pixel finds it.
pack::BoundingBox plain_box(const shape::Canvas& canvas, pack::Dimensions dims) {
    // The scan relies on the default box being marked empty and having limits that min and max can
    // narrow. Without an opaque pixel that default is returned unchanged.
    pack::BoundingBox box;
    for (std::int32_t y = 0; y < dims.height; ++y) {
        bool opaque_row = false;
        for (std::int32_t x = 0; x < dims.width; ++x) {
            if (canvas.at(x, y) == 255) continue;
            opaque_row = true;
            box.xmin = std::min(box.xmin, x);
            box.xmax = std::max(box.xmax, x);
        }
        if (opaque_row) {
            // Rows are visited from the top, so the first opaque one fixes ymin, and each later
            // one moves ymax down.
            if (box.empty) box.ymin = y;
            box.ymax = y;
            box.empty = false;
        }
    }
    return box;
}

TEST(Encoder, BoundingBoxIsThatOfThePlainScan) {
    std::mt19937 rnd(21);
    auto canvas = std::make_unique<shape::Canvas>();
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Sparse opaque pixels on a transparent ground, some rounds none at all, and
        // stale pixels left outside the bitmap's area.
        canvas->fill(static_cast<std::uint8_t>(rnd() % 256));
        const pack::Dimensions dims{1 + static_cast<std::int32_t>(rnd() % 800),
                                    1 + static_cast<std::int32_t>(rnd() % 600)};
        // Out of 2000 draws, 1 to 50 make a pixel opaque, and every tenth round none do. Opaque
        // values are taken modulo 255, so they never come out as the transparent 255.
        const auto opaque = round % 10 == 0 ? 0 : 1 + static_cast<unsigned>(rnd() % 50);
        for (std::int32_t y = 0; y < dims.height; ++y)
            for (std::int32_t x = 0; x < dims.width; ++x)
                canvas->at(x, y) = rnd() % 2000 < opaque ? static_cast<std::uint8_t>(rnd() % 255) : 255;
        const pack::BoundingBox got = pack::find_bounding_box(*canvas, dims);
        const pack::BoundingBox expected = plain_box(*canvas, dims);
        // The limits are compared for empty boxes too, so find_bounding_box must leave them at
        // their defaults when nothing is opaque.
        EXPECT_EQ(got.empty, expected.empty);
        EXPECT_EQ(got.xmin, expected.xmin);
        EXPECT_EQ(got.xmax, expected.xmax);
        EXPECT_EQ(got.ymin, expected.ymin);
        EXPECT_EQ(got.ymax, expected.ymax);
    }
}

}  // namespace
