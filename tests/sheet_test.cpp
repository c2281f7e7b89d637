// shapetool sheet through the real program: the cells laid out in icon order, the
// icons in their colours on a checkerboard where they are transparent, the numbers
// under them, skipped icons marked, read back by decoding the PNG it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shapetools/palette.h"
#include "shapetools/png.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"
#include "shapetools/sheet.h"
#include "digit_font.h"

namespace {

using testing_support::Bytes;
using testing_support::icon_header;
using testing_support::make_shape;
using testing_support::RunResult;
using testing_support::TempDir;

struct Sheet {
    shape::PngImage png;
    const std::uint8_t* at(int x, int y) const {
        return &png.pixels[(static_cast<std::size_t>(y) * png.width + x) * 4];
    }
    bool is(int x, int y, const std::uint8_t (&c)[3]) const {
        const std::uint8_t* p = at(x, y);
        return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
    }
    bool is(int x, int y, shape::Rgb c) const {
        const std::uint8_t* p = at(x, y);
        return p[0] == c.R && p[1] == c.G && p[2] == c.B;
    }
};

Sheet read_sheet(const std::filesystem::path& file) {
    Sheet s;
    const Bytes bytes = testing_support::read_file(file);
    EXPECT_EQ(shape::decode_png(bytes, s.png).detail, "");
    return s;
}

// Whether the number's label of cell i shows exactly the digits of number.
bool label_shows(const Sheet& s, const unpack::SheetLayout& l, int i, const std::string& number,
                 const std::uint8_t (&colour)[3]) {
    const int scale = l.scale;
    const int width = unpack::label_width(std::stoll(number), scale);
    const int x0 = l.cell_x(i) + (l.cell_width - width) / 2;
    const int y0 = l.cell_y(i) + l.cell_height + scale;
    for (int y = 0; y < unpack::kDigitHeight * scale; ++y)
        for (int x = 0; x < width; ++x) {
            const int digit = x / ((unpack::kDigitWidth + 1) * scale);
            const int dx = x % ((unpack::kDigitWidth + 1) * scale) / scale;
            const bool set = dx < unpack::kDigitWidth &&
                             unpack::digit_pixel(number[static_cast<std::size_t>(digit)] - '0', dx, y / scale);
            if (s.is(x0 + x, y0 + y, colour) != set) return false;
        }
    return true;
}

TEST(Sheet, CellsNumbersTransparencyAndSkippedIcons) {
    const shape::Palette p = shape::default_palette();
    // Icon 1: 3 x 2, indices 4 T 9 / T 12 T; icon 2 skipped (its xmin is 900);
    // icon 3: 9 x 1, index 1 at its left and transparent after, so that the cells
    // are wider than a square of the checkerboard.
    const Bytes shp = make_shape({{icon_header(3, 2, 0, 0, 2, 1), {7, 4, 255, 9, 0, 1, 1, 3, 12, 0}},
                                  {icon_header(2, 2, 900, 0, 0, 0), {3, 5, 0}},
                                  {icon_header(9, 1, 0, 0, 0, 0), {3, 1, 0}}});
    for (int scale : {1, 3}) {
        SCOPED_TRACE(scale);
        TempDir dir;
        testing_support::write_file(dir / "s.shp", shp);
        const RunResult r = testing_support::run_program(
            SHAPETOOL_EXE, {"sheet", "s.shp", "-o", "missing/sheet.png", "--columns", "2", "--scale", std::to_string(scale)},
            dir.path());
        // A folder that does not exist: the sheet cannot be written.
        EXPECT_EQ(r.status, 3) << r.err;
        const RunResult ok = testing_support::run_program(
            SHAPETOOL_EXE, {"sheet", "s.shp", "-o", "sheet.png", "--columns", "2", "--scale", std::to_string(scale)},
            dir.path());
        EXPECT_EQ(ok.status, 4) << ok.err;  // done, with a skipped icon
        EXPECT_NE(ok.err.find("icon 2 skipped"), std::string::npos) << ok.err;
        const Sheet s = read_sheet(dir / "sheet.png");
        const unpack::SheetLayout l = unpack::sheet_layout(3, 9, 2, 3, 2, scale);
        ASSERT_EQ(s.png.width, l.width);
        ASSERT_EQ(s.png.height, l.height);
        EXPECT_EQ(l.rows, 2);
        // Icon 1 centred across its cell, pixel by pixel at the scale.
        const int left = l.cell_x(0) + (l.cell_width - 3 * scale) / 2, top = l.cell_y(0);
        auto px = [&](int x, int y) { return std::pair{left + x * scale + scale - 1, top + y * scale}; };
        EXPECT_TRUE(s.is(px(0, 0).first, px(0, 0).second, p.pal[4]));
        EXPECT_TRUE(s.is(px(2, 0).first, px(2, 0).second, p.pal[9]));
        EXPECT_TRUE(s.is(px(1, 1).first, px(1, 1).second, p.pal[12]));
        // Where it is transparent the checkerboard shows, never the key colour.
        for (const auto& [x, y] : {px(1, 0), px(0, 1), px(2, 1)}) {
            EXPECT_TRUE(s.is(x, y, unpack::kCheckLight) || s.is(x, y, unpack::kCheckDark)) << x << "," << y;
            EXPECT_FALSE(s.is(x, y, p.key));
        }
        // The checkerboard's squares: beside the icon, and under its transparent pixel.
        EXPECT_EQ(left, l.cell_x(0) + 3 * scale);
        EXPECT_TRUE(s.is(l.cell_x(0), l.cell_y(0), unpack::kCheckLight));
        EXPECT_TRUE(s.is(l.cell_x(0) + unpack::kCheckSize * scale, l.cell_y(0), unpack::kCheckDark));
        // Icon 2 skipped: a grey cell with a cross from corner to corner.
        EXPECT_TRUE(s.is(l.cell_x(1), l.cell_y(1), unpack::kSkippedMark));
        EXPECT_TRUE(s.is(l.cell_x(1) + l.cell_width - 1, l.cell_y(1), unpack::kSkippedMark));
        EXPECT_TRUE(s.is(l.cell_x(1) + l.cell_width / 2, l.cell_y(1) + l.cell_height - 1, unpack::kSkippedFill));
        // Icon 3 on the second row, first column.
        EXPECT_EQ(l.cell_x(2), l.cell_x(0));
        EXPECT_TRUE(s.is(l.cell_x(2), l.cell_y(2), p.pal[1]));
        EXPECT_TRUE(s.is(l.cell_x(2) + scale, l.cell_y(2), unpack::kCheckLight));
        // The numbers under the cells, the skipped one in the mark's colour.
        EXPECT_TRUE(label_shows(s, l, 0, "1", unpack::kLabelColour));
        EXPECT_TRUE(label_shows(s, l, 1, "2", unpack::kSkippedMark));
        EXPECT_TRUE(label_shows(s, l, 2, "3", unpack::kLabelColour));
        EXPECT_FALSE(label_shows(s, l, 2, "8", unpack::kLabelColour));
        // Between and around the cells, the background.
        EXPECT_TRUE(s.is(0, 0, unpack::kSheetBackground));
        EXPECT_TRUE(s.is(l.width - 1, l.height - 1, unpack::kSheetBackground));
    }
}

TEST(Sheet, UsageAndInputs) {
    TempDir dir;
    testing_support::write_file(dir / "s.shp", make_shape({{icon_header(1, 1, 0, 0, 0, 0), {3, 1, 0}}}));
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"sheet", "s.shp"}, 1},                                     // no -o
        {{"sheet", "s.shp", "-o", "x.png", "--scale", "17"}, 1},
        {{"sheet", "s.shp", "-o", "x.png", "--columns", "0"}, 1},
        {{"sheet", "missing.shp", "-o", "x.png"}, 2},
        {{"sheet", "s.shp", "-o", "x.png", "--palette", "missing.pal"}, 2},
        {{"sheet", "s.shp", "-o", "x.png"}, 0},
    };
    for (const Case& c : cases) {
        const RunResult r = testing_support::run_program(SHAPETOOL_EXE, c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_EQ(std::filesystem::exists(dir / "x.png"), c.status == 0);
    }
}

}  // namespace
