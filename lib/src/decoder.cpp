#include "shapetools/decoder.h"

#include <algorithm>
#include <cstring>

namespace unpack {

namespace {

constexpr int kEndOfFile = -1;

// The line code's bytes.
class ByteSource {
public:
    explicit ByteSource(shape::ByteSpan bytes) : bytes_(bytes) {}

    // The next byte, or kEndOfFile.
    int next() { return pos_ < bytes_.size() ? bytes_[pos_++] : kEndOfFile; }

    // Takes up to n of the next bytes at once: points p at them and returns how
    // many (0 at the end).
    std::size_t take(const std::uint8_t*& p, std::size_t n) {
        const std::size_t k = std::min(n, bytes_.size() - pos_);
        p = bytes_.data() + pos_;
        pos_ += k;
        return k;
    }

    std::size_t position() const { return pos_; }

private:
    shape::ByteSpan bytes_;
    std::size_t pos_ = 0;
};

// Grows area to take in the n cells from the cursor, which were just written.
void took(Area& area, const Cursor& at, int n) {
    if (area.empty()) {
        area = Area{at.y, at.y, at.x + n};
        return;
    }
    area.top = std::min(area.top, at.y);
    area.bottom = std::max(area.bottom, at.y);
    area.right = std::max(area.right, at.x + n);
}

// The same as calling put_pixel with value count times.
void put_run(shape::Canvas& canvas, Cursor& at, Area& area, std::uint8_t value, int count) {
    const int n = std::min(count, shape::kCanvasWidth - at.x);
    if (n <= 0) return;
    if (at.y < shape::kCanvasHeight) {
        std::memset(&canvas.at(at.x, at.y), value, static_cast<std::size_t>(n));
        took(area, at, n);
    }
    at.x += n;
}

// The same as calling put_pixel with each of the count bytes at p.
void put_bytes(shape::Canvas& canvas, Cursor& at, Area& area, const std::uint8_t* p, std::size_t count) {
    const int room = shape::kCanvasWidth - at.x;
    if (room <= 0 || count == 0) return;
    const std::size_t n = std::min(count, static_cast<std::size_t>(room));
    if (at.y < shape::kCanvasHeight) {
        std::memcpy(&canvas.at(at.x, at.y), p, n);
        took(area, at, static_cast<int>(n));
    }
    at.x += static_cast<int>(n);
}

}  // namespace

void clear_canvas(shape::Canvas& canvas) { canvas.fill(shape::kTransparent); }

void clear_area(shape::Canvas& canvas, const Area& area) {
    if (area.empty()) return;
    for (int y = area.top; y <= area.bottom; ++y)
        std::memset(canvas.row(y), shape::kTransparent, static_cast<std::size_t>(area.right));
}

Decoded decode_icon(shape::ByteSpan code, const shape::IconHeader& h, shape::Canvas& canvas) {
    // Rows: ymin to ymax, or from row 0 for ymax - ymin + 1 rows when ymin is
    // negative. Rows past the canvas are never decoded; a first row beyond it is
    // pinned to row kCanvasHeight, which still lets the first operation run.
    const std::int64_t ymin = h.ymin;
    const std::int64_t ymax = h.ymax;
    const std::int64_t first = ymin >= 0 ? ymin : 0;
    const std::int64_t last = ymin >= 0 ? ymax : ymax - ymin;
    const int first_row = static_cast<int>(std::min<std::int64_t>(first, shape::kCanvasHeight));
    const int last_row = static_cast<int>(std::min<std::int64_t>(last, shape::kCanvasHeight - 1));
    const int start_column = static_cast<int>(std::clamp<std::int64_t>(h.xmin, 0, shape::kCanvasWidth));

    Decoded d;
    ByteSource in(code);
    Cursor at{start_column, first_row};
    // The end of the bytes, the first time it is met.
    auto ended = [&d](CodeEnd how) {
        if (d.end == CodeEnd::kComplete) d.end = how;
    };
    do {
        const int b = in.next();
        if (b == shape::kSkip) {
            const int k = in.next();
            if (k != kEndOfFile)
                put_run(canvas, at, d.touched, shape::kTransparent, k);
            else
                ended(CodeEnd::kCutShort);
        } else if (b == shape::kEndOfLine || b == kEndOfFile) {
            if (b == kEndOfFile) ended(CodeEnd::kEarly);
            at.x = start_column;
            ++at.y;
        } else if (b % 2 == 0) {
            const int c = in.next();
            if (c == kEndOfFile) ended(CodeEnd::kCutShort);
            put_run(canvas, at, d.touched, c == kEndOfFile ? shape::kTransparent : static_cast<std::uint8_t>(c),
                    b / 2);
        } else {
            // A literal's colour bytes go to the canvas as they lie; those missing at
            // the end are 255.
            std::size_t n = static_cast<std::size_t>((b - 1) / 2);
            const std::uint8_t* p = nullptr;
            const std::size_t k = in.take(p, n);
            put_bytes(canvas, at, d.touched, p, k);
            if (k < n) {
                ended(CodeEnd::kCutShort);
                put_run(canvas, at, d.touched, shape::kTransparent, static_cast<int>(n - k));
            }
        }
    } while (at.y <= last_row);
    d.code_bytes = in.position();
    d.cursor = at;
    return d;
}

}  // namespace unpack
