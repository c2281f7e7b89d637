// A plain model of how the unpacker reads a shape file, written from the file
// format on the bytes in memory and sharing no code with the unpacker: which icons
// are extracted, where their headers lie, what their line code draws and what the
// bitmap of each holds. Used by the harnesses of icondump (byte-level and
// whole-program).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shapetools/palette.h"
#include "support/bmp_fixture.h"

namespace fuzz::model {

constexpr int kW = 800;
constexpr int kH = 600;
constexpr int kMaxIcons = 5000;

inline std::int32_t le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 |
                                     static_cast<std::uint32_t>(p[3]) << 24);
}
inline int le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }

struct Header {
    int width = 0;  // the stored fields plus one
    int height = 0;
    std::int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// The count as the unpacker uses it: 0 when the file cannot hold one, at most 5000.
inline std::int32_t icon_count(const std::uint8_t* data, std::size_t size) {
    const std::int32_t count = size >= 8 ? le32(data + 4) : 0;
    return std::min(count, kMaxIcons);
}

// The offset of icon i: table entry i's first word, or 0 when the file does not
// hold all four of its bytes.
inline std::int64_t icon_offset(const std::uint8_t* data, std::size_t size, std::int32_t i) {
    const std::int64_t entry = 8 + 8 * std::int64_t{i};
    return entry + 4 <= static_cast<std::int64_t>(size) ? le32(data + entry) : 0;
}

// The header of the icon at offset, when the file holds all 24 of its bytes.
inline bool header_at(const std::uint8_t* data, std::size_t size, std::int64_t offset, Header& h) {
    if (offset < 0 || offset + 24 > static_cast<std::int64_t>(size)) return false;
    const std::uint8_t* p = data + offset;
    h.height = le16(p) + 1;
    h.width = le16(p + 2) + 1;
    h.xmin = le32(p + 8);
    h.ymin = le32(p + 12);
    h.xmax = le32(p + 16);
    h.ymax = le32(p + 20);
    return true;
}

// Whether an icon of this header is extracted: origin within -99 to 800 and -99 to
// 600, bitmap no larger than the canvas.
inline bool extracted(const Header& h) {
    return h.xmin >= -99 && h.xmin <= 800 && h.ymin >= -99 && h.ymin <= 600 && h.width <= kW &&
           h.height <= kH;
}

// How a decode ended.
enum class End { kComplete, kEarly, kCutShort };

// The canvas as the model sees it: 800 x 600 palette indices, 255 where nothing
// is drawn, and the box of the cells drawn since the last clear.
struct Canvas {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(std::size_t{kW} * kH, 255);
    int top = kH, bottom = -1, right = 0;  // drawn: rows top..bottom, columns below right

    std::uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * kW + x]; }
    const std::uint8_t* row(int y) const { return px.data() + static_cast<std::size_t>(y) * kW; }
    bool drawn() const { return bottom >= top; }
    // Back to 255 everywhere.
    void clear() {
        for (int y = top; y <= bottom; ++y) std::memset(px.data() + static_cast<std::size_t>(y) * kW, 255, right);
        top = kH;
        bottom = -1;
        right = 0;
    }
};

struct Decode {
    std::size_t bytes_read = 0;  // of the line code
    End end = End::kComplete;
    int x = 0, y = 0;  // where the cursor stopped (x no further than 800)
    int rows = 0;      // rows gone down
    // The least area holding every cell drawn: rows top to bottom, columns left of
    // right (bottom < top when nothing was drawn).
    int top = kH, bottom = -1, right = 0;
    bool drawn() const { return bottom >= top; }
};

// Plays the line code code[0 .. size) for the icon of header h onto canvas as the
// decoder must: rows from ymin (from 0 for a negative ymin, moved down by as much)
// to ymax, but never past row 599 (a first row beyond it is row 600, so that the
// first operation still runs); columns from xmin (0 for a negative one, 800 at
// most); pixels right of column 799 dropped; the end of the bytes ends a line; a
// colour byte missing at the end counts as 255. At least one operation runs.
// With canvas null nothing is drawn: only what the decode does is worked out.
inline Decode decode(const std::uint8_t* code, std::size_t size, const Header& h, Canvas* canvas) {
    Decode d;
    std::size_t pos = 0;
    auto note_end = [&d](End how) {
        if (d.end == End::kComplete) d.end = how;
    };
    auto next = [&]() -> int { return pos < size ? code[pos++] : -1; };
    const std::int64_t first = h.ymin >= 0 ? h.ymin : 0;
    const std::int64_t last = h.ymin >= 0 ? std::int64_t{h.ymax} : std::int64_t{h.ymax} - h.ymin;
    const std::int64_t last_row = std::min<std::int64_t>(last, kH - 1);
    const int start = static_cast<int>(std::clamp<std::int64_t>(h.xmin, 0, kW));
    int y = static_cast<int>(std::min<std::int64_t>(first, kH));
    int x = start;
    // n pixels of value v from the cursor, those right of the canvas dropped.
    auto put = [&](int v, int n) {
        const int k = std::min(n, kW - x);
        if (k <= 0) return;
        if (y < kH) {
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
            d.right = std::max(d.right, x + k);
            if (canvas != nullptr) {
                std::memset(canvas->px.data() + static_cast<std::size_t>(y) * kW + x, v, static_cast<std::size_t>(k));
                canvas->top = std::min(canvas->top, y);
                canvas->bottom = std::max(canvas->bottom, y);
                canvas->right = std::max(canvas->right, x + k);
            }
        }
        x += k;
    };
    do {
        const int b = next();
        if (b < 0) note_end(End::kEarly);
        if (b == 1) {
            const int k = next();
            if (k < 0) note_end(End::kCutShort);
            else put(255, k);
        } else if (b <= 0) {
            x = start;
            ++y;
            ++d.rows;
        } else if (b % 2 == 0) {
            const int c = next();
            if (c < 0) note_end(End::kCutShort);
            put(c < 0 ? 255 : c, b / 2);
        } else {
            for (int i = 0; i < (b - 1) / 2; ++i) {
                const int c = next();
                if (c < 0) note_end(End::kCutShort);
                if (x < kW) put(c < 0 ? 255 : c, 1);  // (a pixel past the edge is dropped)
            }
        }
    } while (y <= last_row);
    d.bytes_read = pos;
    d.x = x;
    d.y = y;
    return d;
}

// The bitmap file of the top-left width x height cells of canvas in the colours of
// palette (255 as the key colour), written by the test fixture's own BMP writer.
inline std::vector<std::uint8_t> bitmap(const Canvas& canvas, int width, int height,
                                        const shape::Palette& palette) {
    testing_support::Picture p{width, height, {}};
    p.px.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = canvas.at(x, y);
            p.px[static_cast<std::size_t>(y) * width + x] = v == 255 ? palette.key : palette.pal[v];
        }
    return testing_support::make_bmp(p);
}

}  // namespace fuzz::model
