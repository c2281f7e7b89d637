// A contact sheet: every icon of a shape file in one picture, in icon order, each
// in a cell of the largest icon's size with its number under it, on a
// checkerboard so that transparency shows. Skipped icons get an empty cell marked
// with a cross.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/error.h"
#include "shapetools/palette.h"

namespace unpack {

struct SheetLayout {
    int columns = 1;
    int rows = 0;
    int scale = 1;
    int cell_width = 0;    // pixels of a cell's picture
    int cell_height = 0;
    int label_height = 0;  // pixels under a cell for its number
    int gap = 0;           // pixels between cells and around them
    int width = 0;         // the whole sheet
    int height = 0;
    // Where the picture of cell i starts.
    int cell_x(int i) const { return gap + (i % columns) * (cell_width + gap); }
    int cell_y(int i) const { return gap + (i / columns) * (cell_height + label_height + gap); }
};

// Colours of the sheet, as red, green, blue.
constexpr std::uint8_t kSheetBackground[3] = {64, 64, 64};
constexpr std::uint8_t kCheckLight[3] = {255, 255, 255};
constexpr std::uint8_t kCheckDark[3] = {204, 204, 204};
constexpr std::uint8_t kLabelColour[3] = {255, 255, 255};
constexpr std::uint8_t kSkippedFill[3] = {128, 128, 128};
constexpr std::uint8_t kSkippedMark[3] = {220, 40, 40};
// The side of a checkerboard square, before scaling.
constexpr int kCheckSize = 4;

// The layout of a sheet of cells cells (the icons, skipped ones included) for
// icons of at most max_width x max_height, numbered up to largest_number, in
// columns columns (0: about as many as rows), scaled by scale.
SheetLayout sheet_layout(int cells, int max_width, int max_height, std::int64_t largest_number, int columns,
                         int scale);

// The largest sheet made: beyond it, fewer columns or a smaller scale are needed.
constexpr std::int64_t kMaxSheetPixels = std::int64_t{100} << 20;

// Errc::kTooLarge when the layout's sheet is larger than kMaxSheetPixels ("a sheet
// of W x H pixels is too large (try fewer --columns or a smaller --scale)").
shape::Error check_sheet_size(const SheetLayout& layout);

// A band of a sheet: whole rows of cells, the rows of pixels they take and the gap
// under them (the last band also the sheet's bottom edge; the first, its top). A
// sheet is made band by band so that only a band of it is in memory at a time.
struct SheetBand {
    int first_row = 0;   // of pixels
    int rows = 0;
    int first_cell = 0;  // the cells drawn in it
    int cells = 0;
};

// The bands of a sheet of cells cells in layout, cell_rows rows of cells each (at
// least 1): at least one band, of the sheet's top edge alone when there are no cells.
int sheet_band_count(const SheetLayout& layout, int cell_rows);
SheetBand sheet_band(const SheetLayout& layout, int cells, int cell_rows, int band);

// The width in pixels of number drawn in the sheet's digits at scale.
int label_width(std::int64_t number, int scale);

class ContactSheet {
public:
    explicit ContactSheet(const SheetLayout& layout);
    // Only band of the sheet: the cells of the band are drawn as on the whole
    // sheet, and pixels() holds the band's rows.
    ContactSheet(const SheetLayout& layout, const SheetBand& band);
    // Begins band afresh on this sheet's memory (a band's pixels used again for the
    // next band instead of taken anew).
    void start_band(const SheetBand& band);

    // Draws cell i: the top-left width x height cells of canvas in the palette's
    // colours (index 255 leaves the checkerboard showing), and number under it.
    void draw_icon(int i, std::int64_t number, const shape::Canvas& canvas, int width, int height,
                   const shape::Palette& palette);
    // The same of width x height indices, row y at indices + y * stride. Cells do
    // not overlap: different cells may be drawn on different threads at once.
    void draw_icon(int i, std::int64_t number, const std::uint8_t* indices, std::size_t stride, int width, int height,
                   const shape::Palette& palette);
    // Marks cell i as an icon that is skipped.
    void draw_skipped(int i, std::int64_t number);

    const SheetLayout& layout() const { return layout_; }
    // Red, green, blue for every pixel, row by row from the top (of the band).
    const std::vector<std::uint8_t>& pixels() const { return rgb_; }
    // The sheet as an 8-bit RGB PNG, in one band (see PngBandWriter).
    shape::Bytes png() const;

private:
    void set(int x, int y, const std::uint8_t (&c)[3]);
    void fill(int x, int y, int w, int h, const std::uint8_t (&c)[3]);
    void draw_number(int i, std::int64_t number, const std::uint8_t (&c)[3]);

    SheetLayout layout_;
    int first_row_ = 0;  // the sheet's row that is row 0 of rgb_
    int rows_ = 0;
    std::vector<std::uint8_t> rgb_;
};

}  // namespace unpack
