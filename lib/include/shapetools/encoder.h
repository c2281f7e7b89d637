// Turns the bitmap on the packer's canvas into one icon: its bounding box and the
// line code of the box's rows. The packer writes it as the one-icon working file
// "~temp.shp".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shapetools/picture.h"
#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/shape_file.h"

namespace pack {


// Longest line that an 800-pixel row can give: alternating single transparent and
// opaque pixels cost 2 bytes a pixel, plus the end-of-line byte.
constexpr std::size_t kLineBufferSize = 2048;
static_assert(kLineBufferSize >= 2 * shape::kCanvasWidth + 1);

// Operation limits of the line code.
constexpr int kMaxSkip = 255;
constexpr int kMaxRun = 127;  // pixels in one repeat or one literal

struct BoundingBox {
    std::int32_t xmin = shape::kCanvasWidth;
    std::int32_t ymin = 0;
    std::int32_t xmax = 0;
    std::int32_t ymax = 0;
    bool empty = true;  // no opaque pixel in the bitmap's area
};

// The box of the opaque pixels within columns 0 to width - 1 and rows 0 to
// height - 1 of the canvas.
BoundingBox find_bounding_box(const shape::Canvas& canvas, Dimensions dims);

// Encodes one row of the box, columns xmin to xmax, into out (room for
// kLineBufferSize bytes) without its end-of-line byte; returns the byte count. The
// encoder reads up to three columns past xmax, so row must have three readable
// bytes after column xmax (a canvas row has them: its padding holds 0); only the
// first two can change what it writes (whether a run of three equal pixels starts
// in the box's last two columns).
std::size_t encode_line(const std::uint8_t* row, std::int32_t xmin, std::int32_t xmax,
                        std::uint8_t* out);

// The icon's header for the canvas: the bitmap's size and the box. An empty box
// becomes a box of the single pixel (0, 0), and a size of 0 (no bitmap read yet)
// is recorded as 1.
shape::IconHeader icon_header(Dimensions dims, const BoundingBox& box);

// The icon of the canvas: its 24-byte header followed by its line code. The
// working file holds it as shape::one_icon_file(icon).
shape::Bytes cvt_to_shp(const shape::Canvas& canvas, Dimensions dims);

// The icon of image worked out from the picture alone (so on any thread, ahead of
// the canvas), as cvt_to_shp gives it once the picture is put on a canvas whose
// two columns right of the picture are transparent; empty for a picture of no
// size or larger than the canvas. The encoder looks up to two columns past the
// box's right edge, and right of the picture lies whatever earlier, wider bitmaps
// left (right of column 799, the canvas's padding of 0): picture_icon_holds tells
// whether that changes the icon.
shape::Bytes picture_icon(const IndexedImage& image);

// Whether the icon picture_icon gave for the picture now on the canvas, of dims,
// is the one cvt_to_shp gives for the canvas: what lies right of the picture
// changes none of the encoder's choices.
bool picture_icon_holds(const shape::Canvas& canvas, Dimensions dims);

}  // namespace pack
