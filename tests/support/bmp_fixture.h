// Uncompressed 24-bit bitmap files built in tests, fuzz seeds and benchmarks,
// bottom row first, as the tools write and read them. Written here on its own,
// from the file format, so that it checks the project's encoder rather than
// repeating it; it needs nothing beyond the shape library's palette.
#pragma once

#include <cstdint>
#include <vector>

#include "shapetools/palette.h"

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
    p.px.reserve(idx.size());
    for (int i : idx) p.px.push_back(i == 255 ? palette.key : palette.pal[i]);
    return p;
}

// The 54-byte header and the rows, bottom row first, each padded with pad bytes to a
// multiple of 4 (the tools write 0 there; another value shows that padding is never
// taken for pixels).
inline std::vector<std::uint8_t> make_bmp(const Picture& p, std::uint8_t pad = 0) {
    auto put32 = [](std::vector<std::uint8_t>& b, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    const int stride = (3 * p.width + 3) / 4 * 4;
    const auto image = static_cast<std::uint32_t>(stride * p.height);
    std::vector<std::uint8_t> b = {'B', 'M'};
    b.reserve(54 + image);
    put32(b, 54 + image);  // file size
    put32(b, 0);
    put32(b, 54);  // where the rows start
    put32(b, 40);  // information header size
    put32(b, static_cast<std::uint32_t>(p.width));
    put32(b, static_cast<std::uint32_t>(p.height));
    b.insert(b.end(), {1, 0, 24, 0});  // planes, bits a pixel
    put32(b, 0);                       // no compression
    put32(b, image);
    for (int i = 0; i < 4; ++i) put32(b, 0);  // resolutions, colour counts
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            const shape::Rgb c = p.at(x, y);
            b.insert(b.end(), {c.B, c.G, c.R});
        }
        for (int k = 3 * p.width; k < stride; ++k) b.push_back(pad);
    }
    return b;
}

inline std::vector<std::uint8_t> bmp_of_indices(int width, int height, const std::vector<int>& idx,
                                                const shape::Palette& palette = shape::default_palette()) {
    return make_bmp(picture_of_indices(width, height, idx, palette));
}

}  // namespace testing_support
