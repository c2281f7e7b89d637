#include "unpack/decoder.h"

#include <algorithm>
#include <cstring>

#include "host/binary_file.h"

namespace unpack {

namespace {

constexpr int kEndOfFile = -1;

// The line code's bytes, read from the file a block at a time.
class ByteSource {
public:
    explicit ByteSource(FILE* f) : f_(f) {}

    // The next byte, or kEndOfFile.
    int next() {
        if (pos_ == len_) {
            if (ended_) return kEndOfFile;
            len_ = std::fread(buf_, 1, sizeof buf_, f_);
            pos_ = 0;
            if (len_ == 0) {
                ended_ = true;
                return kEndOfFile;
            }
        }
        return buf_[pos_++];
    }

    // Takes up to n of the next bytes at once: points p at them where they lie and
    // returns how many, at least 1 unless the file has ended (then 0).
    std::size_t take(const std::uint8_t*& p, std::size_t n) {
        if (pos_ == len_) {
            if (ended_) return 0;
            len_ = std::fread(buf_, 1, sizeof buf_, f_);
            pos_ = 0;
            if (len_ == 0) {
                ended_ = true;
                return 0;
            }
        }
        const std::size_t k = std::min(n, len_ - pos_);
        p = buf_ + pos_;
        pos_ += k;
        return k;
    }

private:
    FILE* f_;
    std::uint8_t buf_[4096];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
};

// The same as calling put_pixel(s, value) count times.
void put_run(DecodeState& s, std::uint8_t value, int count) {
    const int n = std::min(count, shape::kCanvasWidth - s.x);
    if (n <= 0) return;
    if (s.y < shape::kCanvasHeight) std::memset(&s.canvas.at(s.x, s.y), value, n);
    s.x += n;
}

// The same as calling put_pixel(s, c) for each of the count bytes c at p.
void put_bytes(DecodeState& s, const std::uint8_t* p, std::size_t count) {
    const int room = shape::kCanvasWidth - s.x;
    if (room <= 0) return;
    const std::size_t n = std::min(count, static_cast<std::size_t>(room));
    if (s.y < shape::kCanvasHeight) std::memcpy(&s.canvas.at(s.x, s.y), p, n);
    s.x += static_cast<int>(n);
}

// A colour byte: the byte read, or 255 at end of file.
std::uint8_t colour(int b) {
    return b == kEndOfFile ? shape::kTransparent : static_cast<std::uint8_t>(b);
}

}  // namespace

bool read_header(FILE* f, DecodeState& s) { return shape::read_icon_header(f, s.header); }

void clear_canvas(DecodeState& s) {
    s.canvas.fill(shape::kTransparent);
    s.touched_top = 0;
    s.touched_bottom = -1;
    s.touched_right = 0;
}

void clear_decoded(DecodeState& s) {
    for (int y = s.touched_top; y <= s.touched_bottom; ++y)
        std::memset(s.canvas.row(y), shape::kTransparent, static_cast<std::size_t>(s.touched_right));
    s.touched_top = 0;
    s.touched_bottom = -1;
    s.touched_right = 0;
}

void decode_icon(FILE* f, std::int32_t offset, DecodeState& s) {
    if (!host::seek(f, std::int64_t{offset} + shape::kIconHeaderSize)) return;

    // Rows: ymin to ymax, or from row 0 for ymax - ymin + 1 rows when ymin is
    // negative. Rows past the canvas are never decoded; a first row beyond it is
    // pinned to row kCanvasHeight, which still lets the first operation run.
    const std::int64_t ymin = s.header.ymin;
    const std::int64_t ymax = s.header.ymax;
    const std::int64_t first = ymin >= 0 ? ymin : 0;
    const std::int64_t last = ymin >= 0 ? ymax : ymax - ymin;
    const int first_row = static_cast<int>(std::min<std::int64_t>(first, shape::kCanvasHeight));
    const int last_row = static_cast<int>(std::min<std::int64_t>(last, shape::kCanvasHeight - 1));
    const int start_column = static_cast<int>(
        std::clamp<std::int64_t>(s.header.xmin, 0, shape::kCanvasWidth));

    ByteSource in(f);
    s.x = start_column;
    s.y = first_row;
    // The rows written lie from first_row to the last row reached, the columns left
    // of the furthest the cursor got in any of them.
    int right = s.touched_right;
    do {
        const int b = in.next();
        if (b == shape::kSkip) {
            const int k = in.next();
            if (k != kEndOfFile) put_run(s, shape::kTransparent, k);
        } else if (b == shape::kEndOfLine || b == kEndOfFile) {
            right = std::max(right, s.x);
            s.x = start_column;
            ++s.y;
        } else if (b % 2 == 0) {
            put_run(s, colour(in.next()), b / 2);
        } else {
            // A literal's colour bytes go to the canvas as they lie in the buffer;
            // those missing at end of file are 255.
            std::size_t n = static_cast<std::size_t>((b - 1) / 2);
            while (n > 0) {
                const std::uint8_t* p = nullptr;
                const std::size_t k = in.take(p, n);
                if (k == 0) {
                    put_run(s, shape::kTransparent, static_cast<int>(n));
                    break;
                }
                put_bytes(s, p, k);
                n -= k;
            }
        }
    } while (s.y <= last_row);
    // The cursor's row at the end is the last one written to, if any (the first
    // operation runs even when the rows are already used up).
    const int bottom = std::min(s.y, shape::kCanvasHeight - 1);
    if (first_row <= bottom) {
        s.touched_top = s.touched_bottom < s.touched_top ? first_row : std::min(s.touched_top, first_row);
        s.touched_bottom = std::max(s.touched_bottom, bottom);
        s.touched_right = std::max(right, s.x);
    }
}

}  // namespace unpack
