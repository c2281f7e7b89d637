// Uncompressed 24-bit bitmap files built in tests, bottom row first, as the tools
// write and read them.
#pragma once

#include <cstdint>
#include <vector>

#include "shape/palette.h"
#include "support/test_support.h"

namespace testing_support {

// A picture of true colours, row 0 at the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<shape::Rgb> px;  // width * height, row by row
    shape::Rgb at(int x, int y) const { return px[static_cast<std::size_t>(y * width + x)]; }
};

// The picture of palette indices idx (row by row, top first) in the colours of
// palette; index 255 becomes the key colour.
inline Picture picture_of_indices(int width, int height, const std::vector<int>& idx,
                                  const shape::Palette& palette = shape::default_palette()) {
    Picture p{width, height, {}};
    for (int i : idx) p.px.push_back(i == 255 ? palette.key : palette.pal[i]);
    return p;
}

// The 54-byte header and the rows, bottom row first, each padded with pad bytes to a
// multiple of 4 (the tools write 0 there; another value shows that padding is never
// taken for pixels).
inline Bytes make_bmp(const Picture& p, std::uint8_t pad = 0) {
    const int stride = (3 * p.width + 3) / 4 * 4;
    const int image = stride * p.height;
    Bytes b = {'B', 'M'};
    append_i32(b, 54 + image);
    append_i32(b, 0);
    append_i32(b, 54);
    append_i32(b, 40);
    append_i32(b, p.width);
    append_i32(b, p.height);
    append_u16(b, 1);
    append_u16(b, 24);
    append_i32(b, 0);
    append_i32(b, image);
    for (int i = 0; i < 4; ++i) append_i32(b, 0);
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            const shape::Rgb c = p.at(x, y);
            b.push_back(c.B);
            b.push_back(c.G);
            b.push_back(c.R);
        }
        for (int k = 3 * p.width; k < stride; ++k) b.push_back(pad);
    }
    return b;
}

inline Bytes bmp_of_indices(int width, int height, const std::vector<int>& idx) {
    return make_bmp(picture_of_indices(width, height, idx));
}

}  // namespace testing_support
