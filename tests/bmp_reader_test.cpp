// The packer's bitmap reader on the tools' own form: rows, padding, the key colour,
// the header of 124 bytes of which only 40 are there, the bitmaps it refuses
// without touching the picture it was given, and how a picture goes on the canvas.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shapetools/picture.h"
#include "shapetools/bmp.h"
#include "shapetools/colour_matcher.h"
#include "support/bitmap_refusals.h"
#include "support/bmp_fixture.h"

namespace {

using shape::Bytes;
using testing_support::bmp_of_indices;
using testing_support::make_bmp;
using testing_support::picture_of_indices;

const shape::Palette& palette() {
    static const shape::Palette p = shape::default_palette();
    return p;
}

const shape::ColourMatcher& matcher() {
    static const shape::ColourMatcher m(palette());
    return m;
}

// Reads bytes that must be taken; returns the picture.
pack::IndexedImage read_ok(const Bytes& bytes) {
    pack::IndexedImage image;
    EXPECT_EQ(pack::read_bmp(bytes, matcher(), image).detail, "");
    return image;
}

TEST(BmpReader, RowsBottomUpAndPaddingNeverRead) {
    // Widths whose rows need 3, 0, 3 and 1 padding bytes; the padding holds 9
    // (blue 9), which would match another index than the pixels if it were read.
    for (int width : {1, 3, 4, 5}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(shape::bmp_stride(width, 24), width == 1 ? 4 : width == 5 ? 16 : 12);
        const int height = 3;
        std::vector<int> idx;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) idx.push_back((x + 4 * y) % 14 + 1);
        const pack::IndexedImage image = read_ok(make_bmp(picture_of_indices(width, height, idx), 9));
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_EQ(image.px, std::vector<std::uint8_t>(idx.begin(), idx.end()));
    }
    // The last row needs no padding: exactly the pixel bytes are enough.
    const Bytes good = testing_support::refusal_base();
    const pack::IndexedImage tight = read_ok(Bytes(good.begin(), good.end() - 3));
    EXPECT_EQ(tight.px, (std::vector<std::uint8_t>{0, 255, 15, 255, 255, 1}));
}

TEST(BmpReader, KeyColourExactlyIsTransparent) {
    // Stored blue first: E1 E1 FF is the key colour; FF E1 E1 and E0 E1 FF are others.
    const testing_support::Picture p{3, 1, {palette().key, {225, 225, 255}, {255, 225, 224}}};
    const pack::IndexedImage image = read_ok(make_bmp(p));
    ASSERT_EQ(image.px.size(), 3u);
    EXPECT_EQ(image.px[0], 255);
    EXPECT_EQ(image.px[1], shape::match_colour(palette(), 225, 225, 255));
    EXPECT_NE(image.px[1], 255);
    EXPECT_EQ(image.px[2], shape::match_colour(palette(), 255, 225, 224));
    EXPECT_NE(image.px[2], 255);
}

TEST(BmpReader, OwnFormNeedsOnlyTheFirst40BytesOfAHeaderOf124) {
    // The pixel lies at offset 54, where a whole header of 124 bytes would still
    // go on; every field the form does not use holds 0xEE.
    const shape::Rgb colour = palette().pal[7];
    const Bytes file = testing_support::bmp_with_short_v5_header(colour);
    ASSERT_EQ(file.size(), 58u);
    shape::BmpFormat format;
    ASSERT_EQ(shape::read_bmp_format(file, format).detail, "");
    EXPECT_EQ(format.coding, shape::PixelCoding::kPlainBgr24);
    EXPECT_EQ(format.header_size, 124);
    EXPECT_EQ(format.data_offset, 54);
    EXPECT_EQ(format.width, 1);
    EXPECT_EQ(format.rows, 1);
    const pack::IndexedImage image = read_ok(file);
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.px, std::vector<std::uint8_t>{7});
    // The pixel without its padding is still enough; one byte less is not.
    EXPECT_EQ(read_ok(Bytes(file.begin(), file.end() - 1)).px, std::vector<std::uint8_t>{7});
    pack::IndexedImage cut;
    EXPECT_EQ(pack::read_bmp(Bytes(file.begin(), file.end() - 2), matcher(), cut).detail,
              "pixel data at offset 54 needs 57 bytes, the file has 56");
}

// A refused bitmap leaves the picture it was given alone (so the packer, which
// then does not put it on the canvas, keeps canvas and dimensions).
TEST(BmpReader, RefusedBitmapsLeaveThePictureAlone) {
    const pack::IndexedImage first = read_ok(bmp_of_indices(4, 4, std::vector<int>(16, 9)));
    ASSERT_EQ(first.px, std::vector<std::uint8_t>(16, 9));
    for (const testing_support::BitmapRefusal& c : testing_support::bitmap_refusals()) {
        SCOPED_TRACE(c.name);
        pack::IndexedImage image = first;
        EXPECT_EQ(pack::read_bmp(c.bytes, matcher(), image).detail, c.reason);
        EXPECT_EQ(image.width, 4);
        EXPECT_EQ(image.height, 4);
        EXPECT_EQ(image.px, first.px);
    }
}

TEST(BmpReader, SmallerBitmapLeavesTheEarlierOneAround) {
    auto canvas = std::make_unique<shape::Canvas>();
    pack::Dimensions dims;
    pack::put_on_canvas(read_ok(bmp_of_indices(20, 20, std::vector<int>(400, 4))), *canvas, dims);
    pack::put_on_canvas(read_ok(bmp_of_indices(10, 10, std::vector<int>(100, 255))), *canvas, dims);
    EXPECT_EQ(dims.width, 10);
    EXPECT_EQ(dims.height, 10);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            ASSERT_EQ(canvas->at(x, y), x < 10 && y < 10 ? 255 : x < 20 && y < 20 ? 4 : 0)
                << x << "," << y;
}

TEST(BmpReader, FullSizeBitmapLeavesThePaddingZero) {
    auto canvas = std::make_unique<shape::Canvas>();
    pack::Dimensions dims;
    pack::put_on_canvas(read_ok(bmp_of_indices(800, 600, std::vector<int>(800 * 600, 7))), *canvas, dims);
    EXPECT_EQ(dims.width, 800);
    EXPECT_EQ(dims.height, 600);
    for (int y : {0, 599}) {
        EXPECT_EQ(canvas->at(0, y), 7);
        EXPECT_EQ(canvas->at(799, y), 7);
        for (int x = 800; x < shape::Canvas::kStride; ++x) EXPECT_EQ(canvas->at(x, y), 0);
    }
}

}  // namespace
