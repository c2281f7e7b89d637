// The packer's bitmap reader: rows, padding, the key colour, the kept canvas, and
// the bitmaps it refuses without touching the canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/binary_file.h"
#include "pack/bmp_reader.h"
#include "support/bmp_fixture.h"
#include "support/test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::bmp_of_indices;
using testing_support::make_bmp;
using testing_support::picture_of_indices;
using testing_support::write_file;

// Canvas and dimensions outlive a single read, so a test can read twice and see what the second
// call kept from the first.
struct Reader {
    std::unique_ptr<shape::Canvas> canvas = std::make_unique<shape::Canvas>();
    pack::Dimensions dims;
    shape::Palette palette = shape::default_palette();

    // Runs read_bmp and returns what it printed.
    std::string read(const std::string& name, bool expect_ok) {
        // read_bmp reports problems on stdout, so the capture has to surround the call and end
        // before the EXPECT, whose own failure text would otherwise be captured too.
        testing::internal::CaptureStdout();
        const bool ok = pack::read_bmp(name.c_str(), *canvas, dims, shape::ColourMatcher(palette));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, expect_ok) << name << ": " << out;
        return out;
    }
};

TEST(BmpReader, RowsBottomUpAndPaddingNeverRead) {
    // Widths whose rows need 3, 0, 3 and 1 padding bytes; the padding holds 9
    // (blue 9), which would match another index than the pixels if it were read.
    for (int width : {1, 3, 4, 5}) {
        SCOPED_TRACE(width);
        // A row takes 3 * width bytes rounded up to a multiple of 4: 3 becomes 4, 9 becomes 12, 12
        // stays 12 and 15 becomes 16.
        EXPECT_EQ(pack::bgr24_stride(width), width == 1 ? 4 : width == 5 ? 16 : 12);
        const int height = 3;
        std::vector<int> idx;
        // Indices run from 1 to 13 here, never 0, the value expected outside the bitmap. Each row
        // starts 4 higher than the one above (1, 5, 9), so rows read in the wrong order show up.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) idx.push_back((x + 4 * y) % 14 + 1);
        TempDir dir;
        write_file(dir / "p.bmp", make_bmp(picture_of_indices(width, height, idx), 9));
        Reader r;
        EXPECT_EQ(r.read((dir / "p.bmp").string(), true), "");
        EXPECT_EQ(r.dims.width, width);
        EXPECT_EQ(r.dims.height, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(r.canvas->at(x, y), idx[static_cast<std::size_t>(y * width + x)])
                    << x << "," << y;
        EXPECT_EQ(r.canvas->at(width, 0), 0);  // untouched canvas right of the bitmap
        EXPECT_EQ(r.canvas->at(0, height), 0);
    }
}

TEST(BmpReader, KeyColourExactlyIsTransparent) {
    // Stored blue first: E1 E1 FF is the key colour; FF E1 E1 is another colour.
    shape::Palette palette = shape::default_palette();
    // Red, green, blue: the key 255, 225, 225, then the same values in reverse order, then the key
    // with blue one lower. A reader that swaps channels or accepts near colours fails on one of
    // them.
    testing_support::Picture p{3, 1, {palette.key, {225, 225, 255}, {255, 225, 224}}};
    TempDir dir;
    write_file(dir / "k.bmp", make_bmp(p));
    Reader r;
    r.read((dir / "k.bmp").string(), true);
    EXPECT_EQ(r.canvas->at(0, 0), 255);
    EXPECT_EQ(r.canvas->at(1, 0), shape::match_colour(palette, 225, 225, 255));
    EXPECT_NE(r.canvas->at(1, 0), 255);
    EXPECT_NE(r.canvas->at(2, 0), 255);
}

TEST(BmpReader, SmallerBitmapLeavesTheEarlierOneAround) {
    TempDir dir;
    write_file(dir / "big.bmp", bmp_of_indices(20, 20, std::vector<int>(400, 4)));
    // Transparent pixels have to overwrite too: were index 255 skipped when storing, the 10 x 10
    // corner would still hold the 4s of the big bitmap.
    write_file(dir / "small.bmp", bmp_of_indices(10, 10, std::vector<int>(100, 255)));
    Reader r;
    r.read((dir / "big.bmp").string(), true);
    r.read((dir / "small.bmp").string(), true);
    EXPECT_EQ(r.dims.width, 10);
    EXPECT_EQ(r.dims.height, 10);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(r.canvas->at(x, y), x < 10 && y < 10 ? 255 : 4) << x << "," << y;
}

TEST(BmpReader, FullSizeBitmapLeavesThePaddingZero) {
    TempDir dir;
    write_file(dir / "full.bmp", bmp_of_indices(800, 600, std::vector<int>(800 * 600, 7)));
    Reader r;
    r.read((dir / "full.bmp").string(), true);
    EXPECT_EQ(r.canvas->at(799, 599), 7);
    // A canvas row is longer than the 800 pixels a bitmap may fill; the rest must not pick up
    // pixels of a neighbouring row.
    for (int y : {0, 599})
        for (int x = 800; x < shape::Canvas::kStride; ++x) EXPECT_EQ(r.canvas->at(x, y), 0);
}

// A bitmap that cannot be opened or is refused leaves canvas and dimensions alone.
TEST(BmpReader, RefusedBitmapsLeaveCanvasAndDimensions) {
    const Bytes good = bmp_of_indices(3, 2, {1, 2, 3, 4, 5, 6});
    // Changes a copy, so each case differs from good in one field: the pixel data offset at byte
    // 10, the width at 18 or the height at 22.
    auto with_field = [&good](std::size_t at, std::int32_t v) {
        Bytes b = good;
        host::put_i32(b.data() + at, v);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;  // after "Could not read bitmap <name>: "
    };
    // good is 78 bytes: 54 of headers, then two rows of 9 pixel bytes padded to 12. The last row's
    // padding is not required, so 12 + 9 = 21 bytes are needed: offset 1000 asks for 1021, offset
    // 54 for 75, and 74 is one too few. Cutting at 25 bytes ends inside the height field.
    const std::vector<Case> cases = {
        {"width 0", with_field(18, 0), "width 0 is outside 1 to 800"},
        {"width -3", with_field(18, -3), "width -3 is outside 1 to 800"},
        {"width 801", with_field(18, 801), "width 801 is outside 1 to 800"},
        {"height 0", with_field(22, 0), "height 0 is outside 1 to 600"},
        {"top-down too high", with_field(22, -601), "top-down height 601 is outside 1 to 600"},
        {"height 601", with_field(22, 601), "height 601 is outside 1 to 600"},
        {"huge", with_field(22, 0x7FFFFFFF), "height 2147483647 is outside 1 to 600"},
        {"offset past end", with_field(10, 1000),
         "pixel data at offset 1000 needs 1021 bytes, the file has 78"},
        {"negative offset", with_field(10, -4), "pixel data offset -4 is negative"},
        {"cut short", Bytes(good.begin(), good.end() - 4),
         "pixel data at offset 54 needs 75 bytes, the file has 74"},
        {"no header", Bytes(good.begin(), good.begin() + 25), "it is too short to be a bitmap"},
        {"empty", Bytes{}, "it is too short to be a bitmap"},
    };
    TempDir dir;
    write_file(dir / "first.bmp", bmp_of_indices(4, 4, std::vector<int>(16, 9)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for every case, first filled from a 4 x 4 bitmap, gives canvas and
        // dimensions a known state that the refusal must keep.
        Reader r;
        r.read((dir / "first.bmp").string(), true);
        const auto before = std::make_unique<shape::Canvas>(*r.canvas);
        const std::string name = (dir / "bad.bmp").string();
        write_file(name, c.bytes);
        EXPECT_EQ(r.read(name, false), "Could not read bitmap " + name + ": " + c.message + "\n");
        EXPECT_EQ(r.dims.width, 4);
        EXPECT_EQ(r.dims.height, 4);
        EXPECT_EQ(std::memcmp(before->px, r.canvas->px, sizeof before->px), 0);
    }
    // The last row needs no padding: exactly the pixel bytes are enough.
    Reader r;
    write_file(dir / "tight.bmp", Bytes(good.begin(), good.end() - 3));
    r.read((dir / "tight.bmp").string(), true);
    // Rows are stored bottom up, so this last pixel of the top row comes from the final three
    // bytes of the shortened file.
    EXPECT_EQ(r.canvas->at(2, 0), 3);

    const std::string missing = (dir / "missing.bmp").string();
    EXPECT_EQ(r.read(missing, false), "Error opening " + missing + "\n");
    // Still the width of tight.bmp, since the failed open changed nothing.
    EXPECT_EQ(r.dims.width, 3);
    EXPECT_EQ(r.read("", false), "Error opening \n");
}

}  // namespace
