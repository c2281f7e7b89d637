/*
 * Lays out numbered icons in a grid, paints them into an RGB buffer and encodes that buffer as a
 * PNG. sheet_layout fixes all sizes first, and sheet_band can then cut the sheet into strips of
 * whole cell rows, so that a ContactSheet holds one strip at a time. Drawing uses positions on the
 * whole sheet, and first_row_ maps them to the buffer. A strip has to be drawn and encoded before
 * start_band reuses the buffer for the next.
 */
#include "shapetools/sheet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "shapetools/png.h"
#include "shapetools/shape_file.h"
#include "digit_font.h"

namespace unpack {

namespace {

int digit_count(std::int64_t number) { return static_cast<int>(std::to_string(number).size()); }

}  // namespace

int label_width(std::int64_t number, int scale) {
    // Digits with one column between them.
    return (digit_count(number) * (kDigitWidth + 1) - 1) * scale;
}

SheetLayout sheet_layout(int cells, int max_width, int max_height, std::int64_t largest_number, int columns,
                         int scale) {
    SheetLayout l;
    l.scale = scale;
    l.gap = 4 * scale;
    l.label_height = (kDigitHeight + 2) * scale;
    // Wide enough for both the widest icon and the label of the largest number, so that both can
    // be centred without leaving the cell. The floor of 1 keeps a cell when the icons have no
    // size.
    l.cell_width = std::max({max_width * scale, label_width(largest_number, scale), 1});
    l.cell_height = std::max(max_height * scale, 1);
    // With no column count given the grid is about square: 10 cells give ceil(3.16) = 4 columns
    // and, rounding up, 3 rows. With 0 cells there is one column and no row.
    if (columns <= 0) columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells)))));
    l.columns = std::max(1, std::min(columns, std::max(cells, 1)));
    l.rows = (cells + l.columns - 1) / l.columns;
    l.width = l.gap + l.columns * (l.cell_width + l.gap);
    l.height = l.gap + l.rows * (l.cell_height + l.label_height + l.gap);
    return l;
}

int sheet_band_count(const SheetLayout& layout, int cell_rows) {
    // Values below 1 count as one cell row per band, here and in sheet_band, so both split the
    // sheet alike. 3 rows at 2 per band give 2 bands, and a sheet without rows still has one,
    // holding just the gap.
    const int k = std::max(cell_rows, 1);
    return std::max(1, (layout.rows + k - 1) / k);
}

SheetBand sheet_band(const SheetLayout& layout, int cells, int cell_rows, int band) {
    const int k = std::max(cell_rows, 1);
    const int pitch = layout.cell_height + layout.label_height + layout.gap;
    const int last = sheet_band_count(layout, k) - 1;
    SheetBand b;
    // Cell row r takes rows gap + r * pitch to (r + 1) * pitch - 1: band b starts
    // at the top of its first cell row's gap.
    b.first_row = band * k * pitch;
    // The last band runs to the sheet's full height: it takes in the gap under the last cell row
    // and may hold fewer cell rows than the others.
    b.rows = (band == last ? layout.height : (band + 1) * k * pitch) - b.first_row;
    const std::int64_t first_cell = std::int64_t{band} * k * layout.columns;
    // For 10 cells in 4 columns at 2 cell rows per band, band 1 starts at cell 8 and ends at
    // min(10, 16), so it holds 2 cells.
    const std::int64_t end_cell = std::min<std::int64_t>(cells, first_cell + std::int64_t{k} * layout.columns);
    b.first_cell = static_cast<int>(std::min<std::int64_t>(first_cell, cells));
    b.cells = static_cast<int>(std::max<std::int64_t>(end_cell - first_cell, 0));
    return b;
}

ContactSheet::ContactSheet(const SheetLayout& layout)
    : layout_(layout), rows_(layout.height), rgb_(static_cast<std::size_t>(layout.width) * layout.height * 3) {
    fill(0, 0, layout.width, layout.height, kSheetBackground);
}

ContactSheet::ContactSheet(const SheetLayout& layout, const SheetBand& band) : layout_(layout) { start_band(band); }

void ContactSheet::start_band(const SheetBand& band) {
    first_row_ = band.first_row;
    rows_ = band.rows;
    // Resizing can keep pixels of the band before, so the fill must repaint the whole buffer. It
    // goes through set, which needs first_row_ to be updated by then.
    rgb_.resize(static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(band.rows) * 3);
    fill(0, band.first_row, layout_.width, band.rows, kSheetBackground);
}

void ContactSheet::set(int x, int y, const std::uint8_t (&c)[3]) {
    // y counts from the top of the whole sheet and must lie in first_row_ to first_row_ + rows_ -
    // 1.
    std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y - first_row_) * layout_.width + x) * 3];
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
}

void ContactSheet::fill(int x, int y, int w, int h, const std::uint8_t (&c)[3]) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) set(col, row, c);
}

void ContactSheet::draw_number(int i, std::int64_t number, const std::uint8_t (&c)[3]) {
    const int s = layout_.scale;
    const std::string digits = std::to_string(number);
    int x = layout_.cell_x(i) + (layout_.cell_width - label_width(number, s)) / 2;
    // One scaled pixel is left between cell and digits. label_height counts two beyond the digits,
    // so one is left below them too.
    const int y = layout_.cell_y(i) + layout_.cell_height + s;
    for (const char ch : digits) {
        for (int dy = 0; dy < kDigitHeight; ++dy)
            for (int dx = 0; dx < kDigitWidth; ++dx)
                if (digit_pixel(ch - '0', dx, dy)) fill(x + dx * s, y + dy * s, s, s, c);
        x += (kDigitWidth + 1) * s;
    }
}

void ContactSheet::draw_icon(int i, std::int64_t number, const shape::Canvas& canvas, int width, int height,
                             const shape::Palette& palette) {
    draw_icon(i, number, canvas.px, shape::Canvas::kStride, width, height, palette);
}

void ContactSheet::draw_icon(int i, std::int64_t number, const std::uint8_t* indices, std::size_t stride, int width,
                             int height, const shape::Palette& palette) {
    const int s = layout_.scale;
    const int x0 = layout_.cell_x(i), y0 = layout_.cell_y(i);
    // The cell on a checkerboard, the icon centred across it, at its top.
    const int check = kCheckSize * s;
    // Row by row through pointers: the cells of a large sheet are most of its time.
    auto row_at = [&](int x, int y) {
        return &rgb_[(static_cast<std::size_t>(y - first_row_) * layout_.width + static_cast<std::size_t>(x)) * 3];
    };
    for (int y = 0; y < layout_.cell_height; ++y) {
        std::uint8_t* p = row_at(x0, y0 + y);
        for (int x = 0; x < layout_.cell_width; x += check) {
            // Squares alternate by the parity of their column plus row, counted from the cell's
            // own corner, so each cell starts with the light colour.
            const std::uint8_t(&c)[3] = ((x / check + y / check) & 1) != 0 ? kCheckDark : kCheckLight;
            // The last square is cut off at the cell's edge, and p runs on from one square to the
            // next.
            for (int n = std::min(check, layout_.cell_width - x); n > 0; --n, p += 3) {
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
            }
        }
    }
    // The icon must fit its cell, as it does when the layout was made from the largest width and
    // height. In a cell 40 wide, an icon of width 16 at scale 2 gets a margin of (40 - 32) / 2 =
    // 4.
    const int left = x0 + (layout_.cell_width - width * s) / 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = indices + stride * static_cast<std::size_t>(y);
        for (int t = 0; t < s; ++t) {
            std::uint8_t* p = row_at(left, y0 + y * s + t);
            for (int x = 0; x < width; ++x, p += 3 * s) {
                // Leaves the checkerboard showing through.
                if (row[x] == shape::kTransparent) continue;
                const shape::Rgb c = palette.pal[row[x]];
                for (int u = 0; u < s; ++u) {
                    p[3 * u] = c.R;
                    p[3 * u + 1] = c.G;
                    p[3 * u + 2] = c.B;
                }
            }
        }
    }
    draw_number(i, number, kLabelColour);
}

void ContactSheet::draw_skipped(int i, std::int64_t number) {
    const int x0 = layout_.cell_x(i), y0 = layout_.cell_y(i);
    const int w = layout_.cell_width, h = layout_.cell_height;
    fill(x0, y0, w, h, kSkippedFill);
    // A cross from corner to corner, as thick as the scale.
    const int n = std::max(w, h);
    // Stepping along the longer side leaves no holes in the arms. A 5 x 3 cell takes x = 0, 1, 2,
    // 3, 4 with y = 0, 0, 1, 1, 2, and the second arm mirrors x.
    for (int k = 0; k < n; ++k) {
        const int x = k * (w - 1) / std::max(n - 1, 1);
        const int y = k * (h - 1) / std::max(n - 1, 1);
        for (int t = 0; t < layout_.scale; ++t) {
            // Keeps the thick stroke from running into the label below the cell.
            const int yy = std::min(y + t, h - 1);
            set(x0 + x, y0 + yy, kSkippedMark);
            set(x0 + (w - 1 - x), y0 + yy, kSkippedMark);
        }
    }
    draw_number(i, number, kSkippedMark);
}

shape::Bytes ContactSheet::png() const {
    shape::Bytes out;
    shape::PngBand band;
    // Encodes the rows held now as a picture of its own, rows_ high, so a sheet that holds one
    // band gives that band alone. A failure at either step gives empty bytes.
    if (shape::deflate_png_band(layout_.width, rgb_.data(), rows_, true, band) != 0) return {};
    shape::PngBandWriter png(layout_.width, rows_, [&out](shape::ByteSpan b) {
        out.insert(out.end(), b.begin(), b.end());
        return 0;
    });
    if (png.band(band) != 0) return {};
    return out;
}

shape::Error check_sheet_size(const SheetLayout& layout) {
    // Multiplies in 64 bits, as the product can exceed an int. The constructors allocate three
    // bytes per pixel without calling this, so it belongs before them.
    if (std::int64_t{layout.width} * layout.height <= kMaxSheetPixels) return {};
    return {shape::Errc::kTooLarge, "a sheet of " + std::to_string(layout.width) + " x " +
                                        std::to_string(layout.height) +
                                        " pixels is too large (try fewer --columns or a smaller --scale)"};
}

}  // namespace unpack
