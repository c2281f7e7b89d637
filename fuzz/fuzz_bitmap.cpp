// Bitmap bytes (BMP or PNG) through the routines of iconpack's run, in memory: two
// bitmaps read one after the other (read_bmp) onto one canvas (put_on_canvas), as
// two entries of an index file are, each encoded into an icon (cvt_to_shp) and its
// working file; the icon worked out from the picture alone (picture_icon) is the
// same wherever picture_icon_holds says so.
// The first two bytes of the input (little-endian, modulo the input's length) say
// where the first bitmap ends; the second is the rest.
//
// After each bitmap:
// - a refused file leaves the image as it was and is not put on the canvas; a
//   bitmap read is 1 to 800 by 1 to 600 pixels, and the canvas then holds its
//   pixels in its area and what it held before everywhere else;
// - the icon has the bitmap's size in its header (1 for no bitmap yet), the
//   bounding box of the opaque pixels, and line code of exactly one line per row
//   of the box, every operation within its limits, no line longer than the box or
//   the line buffer, nothing after the last line; the working file holds it behind
//   a one-icon head;
// - the icon decodes, through the unpacker's decoder, to exactly the canvas pixels
//   of the bitmap's area and to nothing outside it.
// The second bitmap sees what the first left on the canvas, so the kept canvas and
// the encoder's look-ahead past the box are exercised.
//
// The canvases live from one input to the next; each input starts from an all-zero
// packer canvas as a run does, but only what the input before can have changed is
// reset and only what a bitmap can have changed is compared.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "shapetools/picture.h"
#include "shapetools/encoder.h"
#include "classic/packer.h"
#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/palette.h"
#include "shapetools/shape_file.h"
#include "shapetools/decoder.h"

namespace {

using fuzz::check;
constexpr int kW = shape::kCanvasWidth;
constexpr int kH = shape::kCanvasHeight;
constexpr std::uint8_t kT = shape::kTransparent;

// Inputs holding a bitmap of more pixels than this are passed over: they cost time
// in proportion and show nothing a smaller one cannot (the test suite reads
// full-size ones).
constexpr std::int64_t kMaxPixels = 1 << 12;

struct State {
    shape::Canvas canvas;   // the packer's
    shape::Canvas decoded;  // the icon decoded back, 255 where nothing is drawn
    // What the packer's canvas must hold, over the area bitmaps of this input
    // covered (0 elsewhere).
    std::vector<std::uint8_t> shadow = std::vector<std::uint8_t>(std::size_t{kW} * kH, 0);
    pack::Dimensions dims;
    pack::IndexedImage image;
    // One matcher for the whole run of the fuzzer, as for a whole run of the
    // packer: what it remembers never changes an answer.
    const shape::ColourMatcher matcher{shape::default_palette()};
    int extent_w = 0, extent_h = 0;  // the area bitmaps of this input covered
    State() { unpack::clear_canvas(decoded); }

    std::uint8_t* shadow_row(int y) { return shadow.data() + static_cast<std::size_t>(y) * kW; }
};

// Checks the line code of icon (its header h): one line per row of the box,
// operations within their limits, no line longer than the box or the line buffer,
// no line that is only its end, nothing after the last line.
void check_line_code(const shape::Bytes& icon, const shape::IconHeader& h) {
    std::size_t pos = shape::kIconHeaderSize;
    const std::int64_t rows = std::int64_t{h.ymax} - h.ymin + 1;
    const std::int64_t box_width = std::int64_t{h.xmax} - h.xmin + 1;
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::size_t line_start = pos;
        std::int64_t pixels = 0;
        for (;;) {
            check(pos < icon.size(), "line code cut short");
            const int b = icon[pos++];
            if (b == shape::kEndOfLine) break;
            if (b == shape::kSkip) {
                check(pos < icon.size() && icon[pos] >= 1, "skip count");
                pixels += icon[pos++];
            } else if (b % 2 == 0) {
                check(b / 2 <= pack::kMaxRun, "repeat length");
                check(pos < icon.size() && icon[pos] != kT, "repeat colour");
                ++pos;
                pixels += b / 2;
            } else {
                const int n = (b - 1) / 2;
                check(n >= 1 && n <= pack::kMaxRun, "literal length");
                check(pos + static_cast<std::size_t>(n) <= icon.size(), "literal cut short");
                for (int k = 0; k < n; ++k) check(icon[pos + k] != kT, "literal colour");
                pos += static_cast<std::size_t>(n);
                pixels += n;
            }
        }
        check(pos - line_start >= 2, "a line of nothing but its end");
        check(pos - line_start <= pack::kLineBufferSize, "line longer than the buffer");
        check(pixels <= box_width, "line wider than the box");
    }
    check(pos == icon.size(), "bytes after the last line");
}

// Whether the file's header gives a picture of more pixels than the harness
// takes: for a PNG file the big-endian width and height of its first chunk; for a
// BMP file the 16-bit width and height of a 12-byte header, else the 32-bit ones
// of the others (a negative height counting as its size).
bool too_large(shape::ByteSpan file) {
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::uint8_t* p = file.data();
    auto be32 = [](const std::uint8_t* b) {
        return std::int64_t{b[0]} << 24 | std::int64_t{b[1]} << 16 | std::int64_t{b[2]} << 8 | b[3];
    };
    std::int64_t width = 0, height = 0;
    if (file.size() >= 24 && std::memcmp(p, png, 8) == 0) {
        width = be32(p + 16);
        height = be32(p + 20);
    } else if (file.size() >= 26 && shape::get_i32(p + 14) == 12) {
        width = shape::get_u16(p + 18);
        height = shape::get_u16(p + 20);
    } else if (file.size() >= 26) {
        width = shape::get_i32(p + 18);
        height = shape::get_i32(p + 22);
    }
    return width * (height < 0 ? -height : height) > kMaxPixels;
}

void read_and_encode(State& s, shape::ByteSpan file) {
    const pack::IndexedImage before_image{s.image.width, s.image.height, {}, {}};
    const std::size_t before_px = s.image.px.size();
    const std::string why = pack::read_bmp(file, s.matcher, s.image).detail;
    if (!why.empty()) {
        check(s.image.width == before_image.width && s.image.height == before_image.height &&
                  s.image.px.size() == before_px,
              "image changed by a refused file");
    } else {
        const std::int32_t w = s.image.width, h = s.image.height;
        check(w >= 1 && w <= kW && h >= 1 && h <= kH, "dimensions out of range");
        check(s.image.px.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h),
              "image size");
        pack::put_on_canvas(s.image, s.canvas, s.dims);
        check(s.dims.width == w && s.dims.height == h, "dimensions");
        for (int y = 0; y < h; ++y)
            std::memcpy(s.shadow_row(y), s.image.px.data() + static_cast<std::size_t>(y) * w,
                        static_cast<std::size_t>(w));
        s.extent_w = std::max(s.extent_w, w);
        s.extent_h = std::max(s.extent_h, h);
        // The bitmap's pixels in its area, the rest as it was; the padding 0.
        for (int y = 0; y < s.extent_h; ++y) {
            const std::uint8_t* row = s.canvas.row(y);
            check(std::memcmp(row, s.shadow_row(y), static_cast<std::size_t>(s.extent_w)) == 0,
                  "canvas differs from the bitmap in its area, or changed outside it");
            check(row[kW] == 0 && row[kW + 1] == 0 && row[kW + 2] == 0, "canvas padding changed");
        }
    }

    const std::int32_t W = s.dims.width, H = s.dims.height;
    const shape::Bytes icon = pack::cvt_to_shp(s.canvas, s.dims);
    // The icon worked out from the picture alone is the canvas's wherever
    // picture_icon_holds says so, and it says so where nothing opaque lies in
    // the two columns right of the picture.
    if (why.empty()) {
        const shape::Bytes own = pack::picture_icon(s.image);
        check(!own.empty(), "no icon worked out from the picture");
        const bool holds = pack::picture_icon_holds(s.canvas, s.dims);
        if (holds) check(own == icon, "the picture's own icon differs from the canvas's");
        bool clear_right = true;
        for (int y = 0; y < H && clear_right; ++y)
            for (int x = W; x < W + 2 && x < kW; ++x) clear_right = clear_right && s.canvas.row(y)[x] == kT;
        check(holds || !clear_right || W >= kW - 1, "said not to hold with nothing right of the picture");
    }
    check(icon.size() >= static_cast<std::size_t>(shape::kIconHeaderSize), "icon shorter than its header");
    const shape::IconHeader h = shape::decode_icon_header(icon.data());
    check(h.width() == std::max(W, 1) && h.height() == std::max(H, 1), "header size");
    check(h.reserved_a == 0 && h.reserved_b == 0, "reserved words");

    // The bounding box of the opaque pixels, or the single pixel (0, 0) when none.
    std::int32_t xmin = kW, ymin = kH, xmax = -1, ymax = -1;
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* row = s.shadow_row(y);
        for (int x = 0; x < W; ++x)
            if (row[x] != kT) {
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
                ymin = std::min(ymin, y);
                ymax = std::max(ymax, y);
            }
    }
    if (xmax < 0) xmin = ymin = xmax = ymax = 0;
    check(h.xmin == xmin && h.ymin == ymin && h.xmax == xmax && h.ymax == ymax, "bounding box");
    check_line_code(icon, h);

    // The working file: a one-icon head, then the icon as it is.
    const shape::Bytes working = shape::one_icon_file(icon);
    static const std::uint8_t head[16] = {'1', '.', '1', '0', 1, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    check(working.size() == 16 + icon.size() && std::memcmp(working.data(), head, 16) == 0 &&
              std::memcmp(working.data() + 16, icon.data(), icon.size()) == 0,
          "working file");
    shape::ByteSpan held;
    check(pack::working_file_icon(working, held) && held.size() == icon.size() &&
              held.data() == working.data() + 16,
          "icon of the working file");

    // Decoded back: the canvas pixels of the bitmap's area, nothing outside it.
    const unpack::Decoded d = unpack::decode_icon(
        shape::ByteSpan(icon).subspan(shape::kIconHeaderSize), h, s.decoded);
    check(d.end == unpack::CodeEnd::kComplete && d.code_bytes == icon.size() - shape::kIconHeaderSize,
          "icon decodes short or long");
    const int rows = std::max(H, d.touched.empty() ? 0 : d.touched.bottom + 1);
    const int columns = std::max(W, d.touched.empty() ? 0 : d.touched.right);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* got = s.decoded.row(y);
        const int area = y < H ? W : 0;
        check(std::memcmp(got, s.shadow_row(y), static_cast<std::size_t>(area)) == 0,
              "icon decodes to other pixels");
        for (int x = area; x < columns; ++x) check(got[x] == kT, "icon decodes to pixels outside the bitmap");
    }
    unpack::clear_area(s.decoded, d.touched);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = (data[0] | data[1] << 8) % (size - 1);
    const shape::ByteSpan first(data + 2, split);
    const shape::ByteSpan second(data + 2 + split, size - 2 - split);
    if (too_large(first) || too_large(second)) return 0;

    static State* s = new State;
    // A fresh packer for every input, as for every run of the program.
    for (int y = 0; y < s->extent_h; ++y) {
        std::memset(s->canvas.row(y), 0, static_cast<std::size_t>(s->extent_w));
        std::memset(s->shadow_row(y), 0, static_cast<std::size_t>(s->extent_w));
    }
    s->extent_w = s->extent_h = 0;
    s->dims = {};
    s->image.width = s->image.height = 0;
    s->image.px.clear();  // its memory kept for the next read

    read_and_encode(*s, first);
    read_and_encode(*s, second);
    return 0;
}
