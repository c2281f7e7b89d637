#include "pack/encoder.h"

namespace pack {

namespace {

constexpr std::uint8_t kT = shape::kTransparent;

// The line code of an icon whose box is empty: one row, one skipped pixel.
constexpr std::uint8_t kEmptyLine[] = {shape::kSkip, 1, shape::kEndOfLine};

}  // namespace

BoundingBox find_bounding_box(const shape::Canvas& canvas, Dimensions dims) {
    BoundingBox box;
    for (std::int32_t y = 0; y < dims.height; ++y) {
        const std::uint8_t* row = canvas.row(y);
        // The row's first and last opaque pixel, looked for from each end.
        std::int32_t left = 0;
        while (left < dims.width && row[left] == kT) ++left;
        const bool opaque_row = left < dims.width;
        if (opaque_row) {
            std::int32_t right = dims.width - 1;
            while (row[right] == kT) --right;
            if (left < box.xmin) box.xmin = left;
            if (right > box.xmax) box.xmax = right;
        }
        if (opaque_row) {
            if (box.empty) box.ymin = y;
            box.ymax = y;
            box.empty = false;
        }
    }
    return box;
}

std::size_t encode_line(const std::uint8_t* p, std::int32_t xmin, std::int32_t xmax,
                        std::uint8_t* out) {
    std::size_t len = 0;
    std::int32_t x = xmin;
    do {
        if (p[x] == kT) {
            // Skip: a transparent run of up to 255 pixels.
            const std::size_t start = len;
            out[len++] = shape::kSkip;
            int count = 0;
            while (p[x] == kT && x <= xmax && count < kMaxSkip) {
                ++count;
                ++x;
            }
            out[len++] = static_cast<std::uint8_t>(count);
            // A skip that runs past the box's right edge is not needed, unless it is
            // all the line holds.
            if (x > xmax && start > 0) len = start;
        } else if (p[x] == p[x + 1] && p[x] == p[x + 2]) {
            // Repeat: three or more equal pixels, at most 127.
            const std::uint8_t c = p[x];
            int n = 1;
            ++x;
            while (p[x] == c && x <= xmax && n < kMaxRun) {
                ++n;
                ++x;
            }
            out[len++] = static_cast<std::uint8_t>(2 * n);
            out[len++] = c;
        } else {
            // Literal: pixels one by one, up to a run of three, a transparent pixel,
            // the box's right edge or 127 pixels.
            const std::size_t op = len++;
            int n = 0;
            while (!(p[x] == p[x + 1] && p[x] == p[x + 2]) && x <= xmax && n < kMaxRun &&
                   p[x] != kT) {
                out[len++] = p[x];
                ++n;
                ++x;
            }
            out[op] = static_cast<std::uint8_t>(2 * n + 1);
        }
    } while (x <= xmax);
    return len;
}

shape::IconHeader icon_header(Dimensions dims, const BoundingBox& box) {
    shape::IconHeader h;
    h.height_m1 = static_cast<std::uint16_t>(dims.height > 0 ? dims.height - 1 : 0);
    h.width_m1 = static_cast<std::uint16_t>(dims.width > 0 ? dims.width - 1 : 0);
    if (!box.empty) {
        h.xmin = box.xmin;
        h.ymin = box.ymin;
        h.xmax = box.xmax;
        h.ymax = box.ymax;
    }
    return h;
}

shape::Bytes cvt_to_shp(const shape::Canvas& canvas, Dimensions dims) {
    const BoundingBox box = find_bounding_box(canvas, dims);
    shape::Bytes icon(shape::kIconHeaderSize);
    shape::encode_icon_header(icon_header(dims, box), icon.data());
    if (box.empty) {
        icon.insert(icon.end(), kEmptyLine, kEmptyLine + sizeof kEmptyLine);
        return icon;
    }
    std::uint8_t line[kLineBufferSize];
    for (std::int32_t y = box.ymin; y <= box.ymax; ++y) {
        std::size_t n = encode_line(canvas.row(y), box.xmin, box.xmax, line);
        line[n++] = shape::kEndOfLine;
        icon.insert(icon.end(), line, line + n);
    }
    return icon;
}

}  // namespace pack
