// Bitmap files the packer's reader refuses, each with the exact reason it gives:
// damaged fields and cut copies of a small bitmap of the tools' own form, and the
// edges of that form. One table for the reader's unit tests, which check the reason
// read_bmp returns, and the end-to-end tests, which check that iconpack prints it
// and packs the previous bitmap again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/palette.h"
#include "support/bmp_fixture.h"

namespace testing_support {

struct BitmapRefusal {
    std::string name;
    shape::Bytes bytes;
    std::string reason;  // what follows "Could not read bitmap NAME: "
};

// The bitmap the damaged ones are made from: 3 x 2, rows "0 T 15" and "T T 1"; 54
// bytes of headers and two rows of 12 bytes, 9 of pixels and 3 of padding (78 bytes).
inline shape::Bytes refusal_base() { return bmp_of_indices(3, 2, {0, 255, 15, 255, 255, 1}); }

// A 1 x 1 bitmap of the tools' own form whose header size field says 124 while the
// file ends after 58 bytes: the 40 bytes of header the form needs, then the pixel
// (at offset 54, inside the nominal header) and its padding. Only the fields at 10
// (the rows start at 54), 18 (width 1) and 22 (height) hold what they should, and
// those choosing the form (header size 124, 24 bits, no compression); every other
// header byte, the signature included, is 0xEE.
inline shape::Bytes bmp_with_short_v5_header(shape::Rgb colour, std::int32_t height = 1) {
    shape::Bytes b(58, 0xEE);
    shape::put_i32(b.data() + 10, 54);
    shape::put_i32(b.data() + 14, 124);
    shape::put_i32(b.data() + 18, 1);
    shape::put_i32(b.data() + 22, height);
    shape::put_u16(b.data() + 28, 24);
    shape::put_i32(b.data() + 30, 0);
    b[54] = colour.B;
    b[55] = colour.G;
    b[56] = colour.R;
    b[57] = 0;
    return b;
}

inline std::vector<BitmapRefusal> bitmap_refusals() {
    const shape::Bytes base = refusal_base();
    auto with_field = [&base](std::size_t at, std::int32_t v) {
        shape::Bytes b = base;
        shape::put_i32(b.data() + at, v);
        return b;
    };
    auto cut_to = [&base](std::size_t length) {
        return shape::Bytes(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(length));
    };
    return {
        {"width 0", with_field(18, 0), "width 0 is outside 1 to 800"},
        {"width -3", with_field(18, -3), "width -3 is outside 1 to 800"},
        {"width 801", with_field(18, 801), "width 801 is outside 1 to 800"},
        {"width 2147483647", with_field(18, 0x7FFFFFFF), "width 2147483647 is outside 1 to 800"},
        {"height 0", with_field(22, 0), "height 0 is outside 1 to 600"},
        {"height 601", with_field(22, 601), "height 601 is outside 1 to 600"},
        {"height 2147483647", with_field(22, 0x7FFFFFFF), "height 2147483647 is outside 1 to 600"},
        // A negative height marks rows stored top first.
        {"height -601", with_field(22, -601), "top-down height 601 is outside 1 to 600"},
        {"height -2147483648", with_field(22, INT32_MIN), "top-down height 2147483648 is outside 1 to 600"},
        // The last row needs its 9 bytes of pixels, not its padding.
        {"pixel data offset 1000", with_field(10, 1000),
         "pixel data at offset 1000 needs 1021 bytes, the file has 78"},
        {"pixel data offset 1073741824", with_field(10, 1 << 30),
         "pixel data at offset 1073741824 needs 1073741845 bytes, the file has 78"},
        {"pixel data offset -4", with_field(10, -4), "pixel data offset -4 is negative"},
        {"pixel data offset -54", with_field(10, -54), "pixel data offset -54 is negative"},
        {"pixel data cut short", cut_to(74), "pixel data at offset 54 needs 75 bytes, the file has 74"},
        // The tools' own form needs the first 40 bytes of its header.
        {"40-byte header cut short", cut_to(53),
         "its information header of 40 bytes is cut short by the end of the file at 53"},
        {"fields cut short", cut_to(25), "it is too short to be a bitmap"},
        {"empty", {}, "it is too short to be a bitmap"},
        // Rows stored top first are not the tools' own form: that needs the whole
        // header of 124 bytes.
        {"top-down with 40 of 124 header bytes", bmp_with_short_v5_header({1, 2, 3}, -1),
         "its information header of 124 bytes is cut short by the end of the file at 58"},
    };
}

}  // namespace testing_support
