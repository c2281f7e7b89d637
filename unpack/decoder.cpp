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

// A colour byte: the byte read, or 255 at end of file.
std::uint8_t colour(int b) {
    return b == kEndOfFile ? shape::kTransparent : static_cast<std::uint8_t>(b);
}

}  // namespace

bool read_header(FILE* f, DecodeState& s) { return shape::read_icon_header(f, s.header); }

void clear_canvas(DecodeState& s) { s.canvas.fill(shape::kTransparent); }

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
    do {
        const int b = in.next();
        if (b == shape::kSkip) {
            const int k = in.next();
            if (k != kEndOfFile) put_run(s, shape::kTransparent, k);
        } else if (b == shape::kEndOfLine || b == kEndOfFile) {
            s.x = start_column;
            ++s.y;
        } else if (b % 2 == 0) {
            put_run(s, colour(in.next()), b / 2);
        } else {
            for (int n = (b - 1) / 2; n > 0; --n) put_pixel(s, colour(in.next()));
        }
    } while (s.y <= last_row);
}

}  // namespace unpack
