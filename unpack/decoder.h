// The icon decoder: reads an icon's header and plays its line code onto a canvas.
//
// The canvas is never written outside its 800 x 600 cells: pixels right of column
// 799 are dropped, and decoding ends after row 599 whatever the header's ymax says.
#pragma once

#include <cstdint>
#include <cstdio>

#include "shape/canvas.h"
#include "shape/shape_file.h"

namespace unpack {

// Everything the decoder works on, passed to each routine.
struct DecodeState {
    shape::Canvas canvas;
    shape::IconHeader header;  // the current icon's header, as read_header left it
    int x = 0;                 // cursor column; stops counting at kCanvasWidth
    int y = 0;                 // cursor row
    // The rows touched_top to touched_bottom, columns 0 to touched_right - 1, hold
    // every cell that may differ from 255: at first the whole canvas (it starts as
    // zeros), after a clear what decode_icon has written since.
    int touched_top = 0;
    int touched_bottom = shape::kCanvasHeight - 1;
    int touched_right = shape::kCanvasWidth;
};

// Reads the 24 header bytes at the file's current position into s.header. False
// when they cannot be read in full; s.header is then left as it was.
bool read_header(FILE* f, DecodeState& s);

// Sets every canvas cell to 255 (transparent).
void clear_canvas(DecodeState& s);

// Sets back to 255 the cells that decode_icon may have written since the canvas was
// last cleared (on a new state, every cell). When nothing else wrote to the canvas
// in between, the canvas is then the same as clear_canvas leaves it, at the cost of
// the icons' own area only.
void clear_decoded(DecodeState& s);

// Stores value at the cursor, unless the cursor lies outside the canvas, and moves
// the cursor one column right.
inline void put_pixel(DecodeState& s, std::uint8_t value) {
    if (s.x >= shape::kCanvasWidth) return;  // the rest of the row is dropped
    if (s.y < shape::kCanvasHeight) s.canvas.at(s.x, s.y) = value;
    ++s.x;
}

// Decodes the line code of the icon at offset (its header already read into
// s.header) onto the canvas. A negative ymin moves the icon down so that its top
// row lands on row 0, a negative xmin moves it right to column 0. End of file ends
// every remaining row; a colour byte missing at end of file counts as 255.
// Decoding stops after the header's last row or after canvas row 599, whichever
// comes first, but always carries out at least one operation. When the line code's
// position cannot be reached nothing is decoded.
void decode_icon(FILE* f, std::int32_t offset, DecodeState& s);

}  // namespace unpack
