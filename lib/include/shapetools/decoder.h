// The icon decoder: plays an icon's line code onto a canvas.
//
// The canvas is never written outside its 800 x 600 cells: pixels right of column
// 799 are dropped, and decoding ends after row 599 whatever the header's ymax says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/shape_file.h"

namespace unpack {

// Cells of a canvas that may differ from 255: rows top to bottom, columns 0 to
// right - 1. Empty when bottom < top.
struct Area {
    int top = 0;
    int bottom = -1;
    int right = 0;
    bool empty() const { return bottom < top || right <= 0; }
    friend bool operator==(const Area&, const Area&) = default;
};

// The whole canvas, as a new (all-zero) canvas must be taken.
constexpr Area kWholeCanvas{0, shape::kCanvasHeight - 1, shape::kCanvasWidth};

// The decode cursor: column x (it stops counting at the canvas's width) and row y.
struct Cursor {
    int x = 0;
    int y = 0;
};

// Stores value at the cursor, unless the cursor lies outside the canvas, and moves
// the cursor one column right.
inline void put_pixel(shape::Canvas& canvas, Cursor& at, std::uint8_t value) {
    if (at.x >= shape::kCanvasWidth) return;  // the rest of the row is dropped
    if (at.y < shape::kCanvasHeight) canvas.at(at.x, at.y) = value;
    ++at.x;
}

// How the line code ended.
enum class CodeEnd {
    kComplete,  // every row of the icon was decoded before the end of the bytes
    kEarly,     // the bytes ended where an operation should start
    kCutShort,  // the bytes ended inside an operation
};

struct Decoded {
    Area touched;              // the cells decoding wrote: the least area holding them all
    std::size_t code_bytes = 0;  // bytes of line code read
    CodeEnd end = CodeEnd::kComplete;
    Cursor cursor;             // where the cursor stopped
};

// Sets every canvas cell to 255 (transparent).
void clear_canvas(shape::Canvas& canvas);
// Sets the cells of area back to 255. After decode_icon, clearing what it touched
// leaves the canvas as clear_canvas does, at the cost of the icon's own area only.
void clear_area(shape::Canvas& canvas, const Area& area);

// Decodes the line code at the start of code (the bytes after the icon's header,
// to the end of the file) for the icon of header h onto the canvas. A negative ymin
// moves the icon down so that its top row lands on row 0, a negative xmin moves it
// right to column 0. The end of the bytes ends every remaining row; a colour byte
// missing at the end counts as 255. Decoding stops after the header's last row or
// after canvas row 599, whichever comes first, but always carries out at least one
// operation.
Decoded decode_icon(shape::ByteSpan code, const shape::IconHeader& h, shape::Canvas& canvas);

}  // namespace unpack
