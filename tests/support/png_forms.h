// PNG files built by hand, of any colour type, bit depth and interlace, with any
// chunks before the image data: for the decoder's tests and the fuzz seeds. The
// image data is zlib-wrapped in stored (uncompressed) deflate blocks and every row
// uses filter type 0, so each sample can be found in the file and no encoder is
// involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace png_forms {

using Bytes = std::vector<std::uint8_t>;

inline void put_u32be(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A chunk: length, type, data, CRC of type and data.
inline Bytes chunk(const char (&type)[5], const Bytes& data) {
    Bytes b;
    put_u32be(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    put_u32be(b, crc32(b.data() + 4, data.size() + 4));
    return b;
}

// A zlib stream holding raw in stored deflate blocks.
inline Bytes zlib_stored(const Bytes& raw) {
    Bytes z = {0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put_u32be(z, b << 16 | a);
    return z;
}

inline int channels(int colour_type) {
    switch (colour_type) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;  // grey, indexed
    }
}

struct Form {
    int width = 1;
    int height = 1;
    int colour_type = 0;  // 0 grey, 2 RGB, 3 indexed, 4 grey and alpha, 6 RGBA
    int depth = 8;        // 1, 2, 4, 8 or 16
    bool interlaced = false;
    // Chunks between IHDR and the image data, in order: PLTE, tRNS, gAMA, ...
    std::vector<std::pair<std::string, Bytes>> chunks;
    std::size_t idat_size = 0;  // image data split into IDAT chunks of this size; 0: one
};

// The file of form f whose samples are samples: width * height * channels values,
// top row first, each below 2 to the power depth.
inline Bytes encode(const Form& f, const std::vector<std::uint16_t>& samples) {
    static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    const int ch = channels(f.colour_type);
    Bytes raw;
    for (int pass = 0; pass < (f.interlaced ? 7 : 1); ++pass) {
        const int sx = f.interlaced ? x0[pass] : 0, sy = f.interlaced ? y0[pass] : 0;
        const int stepx = f.interlaced ? dx[pass] : 1, stepy = f.interlaced ? dy[pass] : 1;
        if (sx >= f.width) continue;  // an empty pass has no rows at all
        for (int y = sy; y < f.height; y += stepy) {
            raw.push_back(0);  // filter type: none
            unsigned acc = 0;
            int bits = 0;
            for (int x = sx; x < f.width; x += stepx) {
                for (int c = 0; c < ch; ++c) {
                    const std::uint16_t v = samples[(static_cast<std::size_t>(y) * f.width + x) * ch + c];
                    if (f.depth == 16) {
                        raw.push_back(static_cast<std::uint8_t>(v >> 8));
                        raw.push_back(static_cast<std::uint8_t>(v));
                    } else {
                        acc = acc << f.depth | v;
                        bits += f.depth;
                        if (bits == 8) {
                            raw.push_back(static_cast<std::uint8_t>(acc));
                            acc = 0;
                            bits = 0;
                        }
                    }
                }
            }
            if (bits > 0) raw.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
        }
    }

    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes ihdr;
    put_u32be(ihdr, static_cast<std::uint32_t>(f.width));
    put_u32be(ihdr, static_cast<std::uint32_t>(f.height));
    ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(f.depth), static_cast<std::uint8_t>(f.colour_type), 0,
                             0, static_cast<std::uint8_t>(f.interlaced ? 1 : 0)});
    auto add = [&png](const Bytes& b) { png.insert(png.end(), b.begin(), b.end()); };
    add(chunk("IHDR", ihdr));
    for (const auto& [type, data] : f.chunks) {
        char t[5] = {};
        std::memcpy(t, type.data(), type.size() < 4 ? type.size() : 4);
        add(chunk(t, data));
    }
    const Bytes z = zlib_stored(raw);
    const std::size_t piece = f.idat_size > 0 ? f.idat_size : z.size();
    for (std::size_t at = 0; at < z.size(); at += piece)
        add(chunk("IDAT", Bytes(z.begin() + static_cast<std::ptrdiff_t>(at),
                                z.begin() + static_cast<std::ptrdiff_t>(at + piece < z.size() ? at + piece
                                                                                              : z.size()))));
    add(chunk("IEND", {}));
    return png;
}

}  // namespace png_forms
