// Bitmap bytes through the packer's reader and encoder: two bitmaps read one after
// the other onto one canvas, as two entries of an index file are, each encoded into
// the working file. The first two bytes of the input say where the first bitmap
// ends; the second is the rest.
//
// After each bitmap:
// - the reader changed nothing outside the bitmap's own area, and nothing at all
//   when it refused the file (canvas and dimensions kept);
// - the working file is a well-formed one-icon shape file: its head, the bitmap's
//   size in the header, the bounding box of the opaque pixels, and line code of
//   exactly one line per row of the box, each operation within its limits;
// - the icon decodes, through the unpacker's decoder, to the canvas pixels of the
//   bitmap's area and to nothing outside it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/binary_file.h"
#include "pack/bmp_reader.h"
#include "pack/encoder.h"
#include "shape/canvas.h"
#include "shape/colour_matcher.h"
#include "shape/palette.h"
#include "unpack/decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kW = shape::kCanvasWidth;
constexpr int kH = shape::kCanvasHeight;
constexpr std::uint8_t kT = shape::kTransparent;

// Checks the line code of the working file's icon: one line per row of the box,
// operations within their limits, no line longer than the box or the line buffer,
// no line that is only its end, nothing after the last line.
void check_line_code(const Bytes& w, const shape::IconHeader& h) {
    std::size_t pos = pack::kWorkingHeadSize + shape::kIconHeaderSize;
    const std::int64_t rows = std::int64_t{h.ymax} - h.ymin + 1;
    const std::int64_t box_width = std::int64_t{h.xmax} - h.xmin + 1;
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::size_t line_start = pos;
        std::int64_t pixels = 0;
        for (;;) {
            fuzz::check(pos < w.size(), "line code cut short");
            const int b = w[pos++];
            if (b == shape::kEndOfLine) break;
            if (b == shape::kSkip) {
                fuzz::check(pos < w.size() && w[pos] >= 1, "skip count");
                pixels += w[pos++];
            } else if (b % 2 == 0) {
                fuzz::check(pos < w.size() && w[pos] != kT, "repeat colour");
                ++pos;
                pixels += b / 2;
            } else {
                const int n = (b - 1) / 2;
                fuzz::check(pos + n <= w.size(), "literal cut short");
                for (int k = 0; k < n; ++k) fuzz::check(w[pos + k] != kT, "literal colour");
                pos += n;
                pixels += n;
            }
        }
        fuzz::check(pos - line_start >= 2, "a line of nothing but its end");
        fuzz::check(pos - line_start <= pack::kLineBufferSize, "line longer than the buffer");
        fuzz::check(pixels <= box_width, "line wider than the box");
    }
    fuzz::check(pos == w.size(), "bytes after the last line");
}

struct State {
    shape::Canvas canvas;  // the packer's, all 0 at the start
    shape::Canvas before;
    pack::Dimensions dims;
    // One matcher for the whole run of the fuzzer: what it remembers never changes
    // an answer.
    shape::ColourMatcher matcher{shape::default_palette()};
    unpack::DecodeState decoded;
};

void read_and_encode(State& s, const char* name) {
    s.before = s.canvas;
    const pack::Dimensions old = s.dims;
    const bool read = pack::read_bmp(name, s.canvas, s.dims, s.matcher);

    const std::int32_t W = s.dims.width, H = s.dims.height;
    if (read) {
        fuzz::check(W >= 1 && W <= kW && H >= 1 && H <= kH, "dimensions out of range");
    } else {
        fuzz::check(W == old.width && H == old.height, "dimensions changed by a refused file");
        fuzz::check(std::memcmp(s.canvas.px, s.before.px, sizeof s.canvas.px) == 0,
                    "canvas changed by a refused file");
    }
    for (int y = 0; y < kH; ++y) {
        const std::uint8_t* now = s.canvas.row(y);
        const std::uint8_t* was = s.before.row(y);
        const int from = y < H ? W : 0;  // cells of the bitmap's area may change
        fuzz::check(std::memcmp(now + from, was + from, kW - from) == 0,
                    "canvas changed outside the bitmap");
        for (int x = kW; x < shape::Canvas::kStride; ++x)
            fuzz::check(now[x] == 0, "canvas padding changed");
    }

    fuzz::check(pack::cvt_to_shp(s.canvas, s.dims), "working file not written");
    const Bytes w = fuzz::get_file(pack::kWorkingFile);
    const std::size_t icon = pack::kWorkingHeadSize;
    fuzz::check(w.size() >= icon + shape::kIconHeaderSize, "working file too short");
    fuzz::check(std::memcmp(w.data(), shape::kMagic, 4) == 0 && host::get_i32(&w[4]) == 1 &&
                    host::get_i32(&w[8]) == 16 && host::get_i32(&w[12]) == 0,
                "working file head");
    const shape::IconHeader h = shape::decode_icon_header(&w[icon]);
    fuzz::check(h.width_m1 + 1 == std::max(W, 1) && h.height_m1 + 1 == std::max(H, 1),
                "header size");
    fuzz::check(h.reserved_a == 0 && h.reserved_b == 0, "reserved words");

    // The bounding box of the opaque pixels, or the single pixel (0, 0) when none.
    std::int32_t xmin = kW, ymin = kH, xmax = -1, ymax = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (s.canvas.at(x, y) != kT) {
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
                ymin = std::min(ymin, y);
                ymax = std::max(ymax, y);
            }
    if (xmax < 0) xmin = ymin = xmax = ymax = 0;
    fuzz::check(h.xmin == xmin && h.ymin == ymin && h.xmax == xmax && h.ymax == ymax,
                "bounding box");
    check_line_code(w, h);

    host::File f = host::File::open(pack::kWorkingFile, "rb");
    fuzz::check(static_cast<bool>(f) && host::seek(f.get(), icon) &&
                    unpack::read_header(f.get(), s.decoded),
                "working file header unreadable");
    unpack::clear_canvas(s.decoded);
    unpack::decode_icon(f.get(), static_cast<std::int32_t>(icon), s.decoded);
    static const std::vector<std::uint8_t> clear(kW, kT);
    for (int y = 0; y < kH; ++y) {
        const std::uint8_t* got = s.decoded.canvas.row(y);
        const int area = y < H ? W : 0;
        fuzz::check(std::memcmp(got, s.canvas.row(y), area) == 0 &&
                        std::memcmp(got + area, clear.data(), kW - area) == 0,
                    "icon decodes to other pixels");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = (data[0] | data[1] << 8) % (size - 1);
    fuzz::put_file("a.bmp", data + 2, split);
    fuzz::put_file("b.bmp", data + 2 + split, size - 2 - split);
    // A fresh packer for every input, as for every run of the program.
    static State* state = new State;
    std::memset(state->canvas.px, 0, sizeof state->canvas.px);
    state->dims = {};
    read_and_encode(*state, "a.bmp");
    read_and_encode(*state, "b.bmp");
    return 0;
}
