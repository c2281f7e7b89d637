#include "shapetools/encoder.h"

#include <cstring>

namespace pack {

namespace {

constexpr std::uint8_t kT = shape::kTransparent;

// The line code of an icon whose box is empty: one row, one skipped pixel.
constexpr std::uint8_t kEmptyLine[] = {shape::kSkip, 1, shape::kEndOfLine};

// The box of the opaque pixels of the picture of dims whose rows start stride
// bytes apart from px.
BoundingBox box_of(const std::uint8_t* px, std::size_t stride, Dimensions dims) {
    BoundingBox box;
    for (std::int32_t y = 0; y < dims.height; ++y) {
        const std::uint8_t* row = px + static_cast<std::size_t>(y) * stride;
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

}  // namespace

BoundingBox find_bounding_box(const shape::Canvas& canvas, Dimensions dims) {
    return box_of(canvas.px, shape::Canvas::kStride, dims);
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

namespace {

// The icon of a picture of dims with the box given: its header and the line code of
// the box's rows, row(y) giving row y with two readable bytes past the box's
// right edge.
template <class RowOf>
shape::Bytes encode_icon(Dimensions dims, const BoundingBox& box, RowOf row) {
    shape::Bytes icon(shape::kIconHeaderSize);
    shape::encode_icon_header(icon_header(dims, box), icon.data());
    if (box.empty) {
        icon.insert(icon.end(), kEmptyLine, kEmptyLine + sizeof kEmptyLine);
        return icon;
    }
    std::uint8_t line[kLineBufferSize];
    for (std::int32_t y = box.ymin; y <= box.ymax; ++y) {
        std::size_t n = encode_line(row(y), box.xmin, box.xmax, line);
        line[n++] = shape::kEndOfLine;
        icon.insert(icon.end(), line, line + n);
    }
    return icon;
}

}  // namespace

shape::Bytes cvt_to_shp(const shape::Canvas& canvas, Dimensions dims) {
    return encode_icon(dims, find_bounding_box(canvas, dims), [&canvas](std::int32_t y) { return canvas.row(y); });
}

shape::Bytes picture_icon(const IndexedImage& image) {
    const Dimensions dims{image.width, image.height};
    if (dims.width < 1 || dims.height < 1 || dims.width > shape::kCanvasWidth ||
        dims.height > shape::kCanvasHeight ||
        image.px.size() != static_cast<std::size_t>(dims.width) * static_cast<std::size_t>(dims.height))
        return {};
    const auto width = static_cast<std::size_t>(dims.width);
    const BoundingBox box = box_of(image.px.data(), width, dims);
    const auto row_of = [&image, width](std::int32_t y) { return image.px.data() + static_cast<std::size_t>(y) * width; };
    // The encoder reads up to three columns past the box's right edge: within the
    // picture, the rows are taken as they are.
    if (box.empty || box.xmax + 3 < dims.width) return encode_icon(dims, box, row_of);
    // Else each row with the three columns right of it transparent.
    std::uint8_t padded[shape::Canvas::kStride];
    static_assert(shape::Canvas::kStride >= shape::kCanvasWidth + 3);
    padded[width] = padded[width + 1] = padded[width + 2] = kT;
    return encode_icon(dims, box, [&](std::int32_t y) {
        std::memcpy(padded, row_of(y), width);
        return static_cast<const std::uint8_t*>(padded);
    });
}

bool picture_icon_holds(const shape::Canvas& canvas, Dimensions dims) {
    const std::int32_t w = dims.width;
    if (w < 1 || w > shape::kCanvasWidth) return false;
    // What the encoder reads right of the picture changes what it writes only
    // where it looks whether a run of three equal pixels starts in one of the
    // picture's last two columns:
    // with them transparent, none does, as the icon assumed. So it holds unless a
    // row's last pixel but one is opaque and the next two pixels are its colour,
    // or its last pixel is opaque and the two right of it are its colour.
    for (std::int32_t y = 0; y < dims.height; ++y) {
        const std::uint8_t* p = canvas.row(y) + w;  // p[-2], p[-1]: the picture; p[0], p[1]: right of it
        if (p[-1] != kT && p[0] == p[-1] && p[1] == p[-1]) return false;
        if (w >= 2 && p[-2] != kT && p[-1] == p[-2] && p[0] == p[-2]) return false;
    }
    return true;
}

}  // namespace pack
