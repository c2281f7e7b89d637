#include <algorithm>
#include <cstring>
#include <vector>

#include "shapetools/bmp.h"

namespace shape {

namespace {

// Widens the values of one channel mask: a table for up to 8 bits, a shift above.
class Channel {
public:
    explicit Channel(const ChannelMask& c) : c_(c) {
        if (c.bits <= 8)
            for (std::uint32_t v = 0; v < (1u << c.bits); ++v) table_[v] = widen_channel(v, c.bits);
    }
    std::uint32_t raw(std::uint32_t pixel) const { return (pixel & c_.mask) >> c_.shift; }
    std::uint8_t operator()(std::uint32_t pixel) const {
        const std::uint32_t v = raw(pixel);
        return c_.bits <= 8 ? table_[v] : static_cast<std::uint8_t>(v >> (c_.bits - 8));
    }

private:
    ChannelMask c_;
    std::uint8_t table_[256] = {};
};

// One pixel of bit fields as blue, green, red and a flag byte for alpha: 0 when the
// alpha bits are 0, else 255. Without an alpha mask every pixel is 255.
struct BitFieldPixel {
    Channel red, green, blue, alpha;
    bool has_alpha;
    // Whether every channel is one whole byte of the pixel (8-8-8 and 8-8-8-8 in any
    // order, the common case), and which byte, counted from the lowest.
    bool bytewise;
    int red_byte, green_byte, blue_byte, alpha_byte;
    explicit BitFieldPixel(const BmpFormat& f)
        : red(f.red), green(f.green), blue(f.blue), alpha(f.alpha), has_alpha(f.alpha.mask != 0),
          bytewise(whole_byte(f.red) && whole_byte(f.green) && whole_byte(f.blue) &&
                   (f.alpha.mask == 0 || whole_byte(f.alpha))),
          red_byte(f.red.shift / 8), green_byte(f.green.shift / 8), blue_byte(f.blue.shift / 8),
          alpha_byte(f.alpha.shift / 8) {}
    static bool whole_byte(const ChannelMask& c) { return c.bits == 8 && c.shift % 8 == 0; }
    void put(std::uint32_t v, std::uint8_t* out) const {
        out[0] = blue(v);
        out[1] = green(v);
        out[2] = red(v);
        out[3] = has_alpha && alpha.raw(v) == 0 ? 0 : 255;
    }
};

void decode_row(const BmpFormat& f, const std::uint8_t* src, std::uint8_t* out,
                const BitFieldPixel& fields, const std::vector<std::uint32_t>& lut16) {
    const std::int32_t w = f.width;
    switch (f.coding) {
        case PixelCoding::kIndexed:
            for (std::int32_t x = 0; x < w; ++x, out += 4) {
                const unsigned index = f.bits == 8   ? src[x]
                                       : f.bits == 4 ? (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u
                                                     : (src[x >> 3] >> (7 - (x & 7))) & 1u;
                std::memcpy(out, f.table[index], 4);
            }
            break;
        case PixelCoding::kBgr24:
            for (std::int32_t x = 0; x < w; ++x, out += 4, src += 3) {
                out[0] = src[0];
                out[1] = src[1];
                out[2] = src[2];
                out[3] = 255;
            }
            break;
        case PixelCoding::kBitFields:
            if (f.bits == 16 && lut16.empty()) {
                for (std::int32_t x = 0; x < w; ++x, out += 4, src += 2) fields.put(get_u16(src), out);
            } else if (f.bits == 16) {
                for (std::int32_t x = 0; x < w; ++x, out += 4, src += 2) {
                    const std::uint32_t c = lut16[get_u16(src)];
                    out[0] = static_cast<std::uint8_t>(c);
                    out[1] = static_cast<std::uint8_t>(c >> 8);
                    out[2] = static_cast<std::uint8_t>(c >> 16);
                    out[3] = static_cast<std::uint8_t>(c >> 24);
                }
            } else if (fields.bytewise) {
                for (std::int32_t x = 0; x < w; ++x, out += 4, src += 4) {
                    out[0] = src[fields.blue_byte];
                    out[1] = src[fields.green_byte];
                    out[2] = src[fields.red_byte];
                    out[3] = fields.has_alpha && src[fields.alpha_byte] == 0 ? 0 : 255;
                }
            } else {
                for (std::int32_t x = 0; x < w; ++x, out += 4, src += 4)
                    fields.put(get_u32(src), out);
            }
            break;
        default: break;
    }
}

}  // namespace

namespace {

// Plays run-length data as decode_run_length describes, calling put(at, index) for
// every pixel the stream writes, at being the pixel's place counted from the top
// left, row by row.
template <class Put>
void play_run_length(ByteSpan stream, const BmpFormat& format, Put put) {
    const std::uint8_t* data = stream.data();
    const std::size_t size = stream.size();
    const bool four = format.coding == PixelCoding::kRle4;
    const std::int64_t w = format.width, rows = format.rows;
    std::int64_t x = 0, y = 0;  // y counts file rows, the first one at the bottom
    // Writes the next pixel of the row; the caller checks that it is left of the edge.
    auto next = [&](unsigned index) {
        put((rows - 1 - y) * w + x, index);
        ++x;
    };
    std::size_t pos = 0;
    while (y < rows && size - pos >= 2) {
        const unsigned count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {  // a run; for 4 bits alternately the high and the low half
            for (unsigned k = 0; k < count && x < w; ++k)
                next(four ? (k & 1 ? value & 15 : value >> 4) : value);
        } else if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move right and up
            if (size - pos < 2) break;
            x = std::min(x + data[pos], w);
            y += data[pos + 1];
            pos += 2;
        } else {  // a literal of value pixels, padded to a whole number of 16-bit words
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            const std::size_t have = std::min(bytes, size - pos);
            for (unsigned k = 0; k < value && x < w; ++k) {
                const std::size_t at = four ? k / 2 : k;
                if (at >= have) break;
                const unsigned b = data[pos + at];
                next(four ? (k & 1 ? b & 15 : b >> 4) : b);
            }
            pos += std::min(bytes + (bytes & 1), size - pos);
        }
    }
}

ByteSpan run_length_data(ByteSpan file, const BmpFormat& format) {
    return file.subspan(static_cast<std::size_t>(format.data_offset),
                        static_cast<std::size_t>(format.data_end - format.data_offset));
}

}  // namespace

void decode_run_length(ByteSpan stream, const BmpFormat& format, std::uint8_t* bgra) {
    play_run_length(stream, format, [&](std::int64_t at, unsigned index) {
        std::uint8_t* p = bgra + at * 4;
        std::memcpy(p, format.table[index], 3);
        p[3] = 255;
    });
}

void decode_bmp_indices(ByteSpan file, const BmpFormat& format, std::uint8_t* indices,
                        std::uint8_t* written) {
    const std::size_t w = static_cast<std::size_t>(format.width);
    const std::size_t rows = static_cast<std::size_t>(format.rows);
    if (format.coding == PixelCoding::kRle8 || format.coding == PixelCoding::kRle4) {
        std::memset(indices, 0, w * rows);
        std::memset(written, 0, w * rows);
        play_run_length(run_length_data(file, format), format, [&](std::int64_t at, unsigned index) {
            indices[at] = static_cast<std::uint8_t>(index);
            written[at] = 1;
        });
        return;
    }
    const std::uint8_t* data = file.data() + format.data_offset;
    const std::size_t stride = static_cast<std::size_t>(bmp_stride(format.width, format.bits));
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* src = data + r * stride;
        std::uint8_t* out = indices + (format.top_down ? r : rows - 1 - r) * w;
        if (format.bits == 8) {
            std::memcpy(out, src, w);
        } else if (format.bits == 4) {
            for (std::size_t x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u);
        } else {
            for (std::size_t x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>((src[x >> 3] >> (7 - (x & 7))) & 1u);
        }
    }
}

void decode_bmp_pixels(ByteSpan file, const BmpFormat& format, std::uint8_t* bgra, AlphaUse& alpha) {
    const std::size_t w = static_cast<std::size_t>(format.width);
    const std::size_t rows = static_cast<std::size_t>(format.rows);
    const std::uint8_t* data = file.data() + format.data_offset;

    if (format.coding == PixelCoding::kRle8 || format.coding == PixelCoding::kRle4) {
        std::memset(bgra, 0, w * rows * 4);
        decode_run_length(run_length_data(file, format), format, bgra);
        alpha = AlphaUse::kZeroIsTransparent;
        return;
    }

    const BitFieldPixel fields(format);
    std::vector<std::uint32_t> lut16;
    // A table of every 16-bit pixel pays for itself only on a picture of many pixels.
    if (format.coding == PixelCoding::kBitFields && format.bits == 16 && w * rows >= 65536) {
        lut16.resize(65536);
        std::uint8_t c[4];
        for (std::uint32_t v = 0; v < 65536; ++v) {
            fields.put(v, c);
            lut16[v] = std::uint32_t{c[0]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16 |
                       std::uint32_t{c[3]} << 24;
        }
    }
    // The rows one after the other, each from its own place; the last needs no padding.
    const std::size_t stride = static_cast<std::size_t>(bmp_stride(format.width, format.bits));
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t y = format.top_down ? r : rows - 1 - r;
        decode_row(format, data + r * stride, bgra + y * w * 4, fields, lut16);
    }

    alpha = AlphaUse::kNone;
    if (fields.has_alpha) {
        // An alpha channel of nothing but 0 is not in use: the picture is opaque.
        for (std::size_t i = 0; i < w * rows; ++i)
            if (bgra[4 * i + 3] != 0) {
                alpha = AlphaUse::kZeroIsTransparent;
                break;
            }
    }
}

}  // namespace shape
