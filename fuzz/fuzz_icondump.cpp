// Shape-file bytes through the routines of icondump's run, in memory: the count and
// offset table through ShapeView, the header check of every icon (check_icon), and
// for each icon extracted the canvas cleared where the icon before drew
// (clear_area), its line code decoded (decode_icon) and its bitmap made
// (encode_bmp).
//
// A plain model of the format (icon_model.h) says which icons are extracted, what
// their headers hold, where their line code ends and how, and what every bitmap
// holds (check_bitmap); the routines must agree on each. Besides:
// - the area decode_icon reports as touched is the least one holding every cell
//   the icon drew, so that clear_area leaves the canvas clear for the next icon
//   (checked over what the icon before drew);
// - the canvas holds what the model's does over the cells the icon drew.
//
// One canvas serves every input: each input starts from the clear canvas the one
// before left, as a run starts from a cleared one, and only what an icon can have
// drawn is cleared and compared.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "classic/limits.h"
#include "check.h"
#include "icon_model.h"
#include "shapetools/bmp.h"
#include "shapetools/canvas.h"
#include "shapetools/palette.h"
#include "shapetools/shape_file.h"
#include "shapetools/decoder.h"
#include "shapetools/icon_check.h"

namespace {

namespace model = fuzz::model;
using fuzz::check;

// Work allowed for one input: icons extracted, pixels of their bitmaps, cells of
// the areas their line code draws (cleared again for the next icon), the steps of
// the decoding (bytes of line code read, rows gone down), and
// icons counted beyond the table entries the file holds (all of them at offset 0,
// each like the next). An input beyond it is passed over, since it shows nothing a
// smaller one cannot; the whole-program harness and the test suite take larger
// ones.
constexpr int kMaxExtracted = 32;
constexpr std::int64_t kMaxPixels = 1 << 12;
constexpr std::int64_t kMaxCells = 1 << 15;
constexpr std::int64_t kMaxSteps = 1 << 12;  // line code bytes read and rows gone down
constexpr std::int64_t kMaxEntriesPastEnd = 256;

struct State {
    shape::Canvas canvas;
    model::Canvas expected;
    const shape::Palette palette = shape::default_palette();
    State() { unpack::clear_canvas(canvas); }
};

// The canvas holds 255 over the cells the model's canvas drew before its clear.
void check_cleared(const shape::Canvas& canvas, int top, int bottom, int right) {
    static const std::vector<std::uint8_t> clear(model::kW, 255);
    for (int y = top; y <= bottom; ++y)
        check(std::memcmp(canvas.row(y), clear.data(), static_cast<std::size_t>(right)) == 0,
              "a cell the icon before drew is not cleared");
}

// The bitmap file of the top-left width x height cells of the model's canvas: the
// 54-byte header, then the rows bottom row first, each pixel the blue, green and
// red bytes of its palette entry (255 the key colour), each row padded with zeros
// to a multiple of 4 bytes. Compared where it lies, without a copy.
void check_bitmap(const shape::Bytes& bmp, const model::Canvas& canvas, int width, int height,
                  const shape::Palette& palette) {
    const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
    const std::size_t image = stride * static_cast<std::size_t>(height);
    check(bmp.size() == 54 + image, "bitmap size");
    std::uint8_t head[54] = {'B', 'M'};
    auto put32 = [&head](int at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) head[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put32(2, static_cast<std::uint32_t>(54 + image));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    head[26] = 1;  // planes
    head[28] = 24;  // bits a pixel
    put32(34, static_cast<std::uint32_t>(image));
    check(std::memcmp(bmp.data(), head, 54) == 0, "bitmap header");
    const std::uint8_t* row = bmp.data() + 54;
    for (int y = height - 1; y >= 0; --y, row += stride) {
        const std::uint8_t* cells = canvas.row(y);
        for (int x = 0; x < width; ++x) {
            const shape::Rgb c = cells[x] == 255 ? palette.key : palette.pal[cells[x]];
            if (row[3 * x] != c.B || row[3 * x + 1] != c.G || row[3 * x + 2] != c.R) fuzz::fail("bitmap pixel");
        }
        for (std::size_t k = 3 * static_cast<std::size_t>(width); k < stride; ++k)
            check(row[k] == 0, "bitmap row padding");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What the model says first, to pass over inputs of too much work.
    const std::int32_t count = model::icon_count(data, size);
    const auto entries_held = static_cast<std::int64_t>(size >= 8 ? (size - 8) / 8 : 0);
    if (count > entries_held + kMaxEntriesPastEnd) return 0;
    int taken = 0;
    std::int64_t pixels = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        model::Header h;
        if (!model::header_at(data, size, model::icon_offset(data, size, i), h) || !model::extracted(h)) continue;
        pixels += std::int64_t{h.width} * h.height;
        if (++taken > kMaxExtracted || pixels > kMaxPixels) return 0;
    }
    std::int64_t cells = 0, steps = 0;  // so far

    static State* s = new State;
    const shape::ShapeView view(shape::ByteSpan(data, size));
    std::int32_t got_count = 0;
    check(view.read_count(got_count) == (size >= 8), "count read or not");
    check(std::min(got_count, unpack::kMaxIcons) == count, "icon count");

    unpack::Area touched;  // the canvas is clear
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t offset = 0;
        const bool have_offset = view.read_offset(i, offset);
        check(have_offset == (8 + 8 * std::int64_t{i} + 4 <= static_cast<std::int64_t>(size)),
              "table entry read or not");
        check(offset == model::icon_offset(data, size, i), "table entry");

        model::Header want;
        const bool whole = model::header_at(data, size, offset, want);
        shape::IconHeader h;
        const unpack::Skip skip = unpack::check_icon(view, offset, h);
        check((skip == unpack::Skip::kNoHeader) == !whole, "header read");
        if (!whole) continue;
        check(h.width() == want.width && h.height() == want.height && h.xmin == want.xmin &&
                  h.ymin == want.ymin && h.xmax == want.xmax && h.ymax == want.ymax,
              "header fields");
        check((skip == unpack::Skip::kNone) == model::extracted(want), "bounds check");
        if (skip != unpack::Skip::kNone) continue;

        const model::Canvas& e = s->expected;
        const int top = e.top, bottom = e.bottom, right = e.right;
        unpack::clear_area(s->canvas, touched);
        check_cleared(s->canvas, top, bottom, right);
        s->expected.clear();

        const shape::ByteSpan code = view.line_code(offset);
        const std::size_t code_size = size - static_cast<std::size_t>(offset) - 24;
        check(code.data() == data + offset + 24 && code.size() == code_size, "line code span");
        const model::Decode d = model::decode(code.data(), code.size(), want, &s->expected);
        if (d.drawn()) cells += std::int64_t{d.bottom - d.top + 1} * d.right;
        steps += static_cast<std::int64_t>(d.bytes_read) + d.rows;
        if (cells > kMaxCells || steps > kMaxSteps) break;  // the rest is passed over
        const unpack::Decoded got = unpack::decode_icon(code, h, s->canvas);
        touched = got.touched;
        check(got.code_bytes == d.bytes_read, "line code bytes read");
        check(static_cast<int>(got.end) == static_cast<int>(d.end), "how the line code ended");
        check(got.cursor.x == d.x && got.cursor.y == d.y, "where the cursor stopped");
        if (d.drawn()) {
            check(touched.top == d.top && touched.bottom == d.bottom && touched.right == d.right,
                  "touched area is not the least one holding the cells drawn");
            for (int y = e.top; y <= e.bottom; ++y)
                check(std::memcmp(s->canvas.row(y), e.row(y), static_cast<std::size_t>(e.right)) == 0,
                      "canvas differs from the model's");
        } else {
            check(touched.empty(), "a touched area where nothing was drawn");
        }

        check_bitmap(shape::encode_bmp(s->canvas, h.width(), h.height(), s->palette), e, want.width,
                     want.height, s->palette);
    }
    // Clear for the next input, as if it were the next icon (the canvas may still
    // hold what the icon before the one passed over drew; the model's holds only
    // what the model drew).
    const model::Canvas& e = s->expected;
    const int top = e.top, bottom = e.bottom, right = e.right;
    unpack::clear_area(s->canvas, touched);
    if (cells <= kMaxCells && steps <= kMaxSteps) check_cleared(s->canvas, top, bottom, right);
    s->expected.clear();
    return 0;
}
