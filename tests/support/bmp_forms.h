// Bitmap files of every form the packer reads, written from one picture: colour
// tables of any length, 1 to 32 bits a pixel, bit-field and alpha masks, top-down
// rows, the OS/2 and Windows header sizes, and run-length compression. Shared by the
// tests and the fuzz seed corpus, so it stands on its own (no GoogleTest, no
// library beyond the standard one).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace bmp_forms {

using Bytes = std::vector<std::uint8_t>;

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Row 0 at the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Pixel> px;
    const Pixel& at(int x, int y) const { return px[static_cast<std::size_t>(y * width + x)]; }
};

struct Form {
    std::string name;
    int header_size = 40;
    int bits = 24;
    std::uint32_t compression = 0;  // 1 and 2 are run-length coded here
    bool top_down = false;
    // Bit fields (compression 3 or 6): red, green, blue, alpha. Written inside a
    // header of 52 bytes or more (alpha from 56), the others after the header.
    std::uint32_t masks[4] = {};
    // Colour table: the picture's colours in order of first appearance, then
    // entries of table_fill up to table_entries (0: as many as the picture needs;
    // -1: 2 to the bits). colours_used is written as the colour count field
    // (-1: table_entries).
    int table_entries = -1;
    std::int64_t colours_used = 0;
    std::uint8_t table_fill = 0x40;
    // For plain 32-bit pixels: the unused fourth byte.
    std::uint8_t fourth_byte = 0;
};

inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The distinct colours of the picture, in order of first appearance.
inline std::vector<Pixel> colours_of(const Image& im) {
    std::vector<Pixel> out;
    for (const Pixel& p : im.px) {
        Pixel c{p.r, p.g, p.b, 255};
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

inline int index_of(const std::vector<Pixel>& table, const Pixel& p) {
    const Pixel c{p.r, p.g, p.b, 255};
    return static_cast<int>(std::find(table.begin(), table.end(), c) - table.begin());
}

// A channel value of 8 bits put into the bits of mask: its top bits for a narrower
// mask, shifted up for a wider one.
inline std::uint32_t into_mask(std::uint8_t v, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0, bits = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0) ++bits;
    const std::uint32_t value = bits >= 8 ? std::uint32_t{v} << (bits - 8) : std::uint32_t{v} >> (8 - bits);
    return value << shift;
}

// Run-length codes one row of indices: runs of two or more, literals of three or
// more (padded to a 16-bit word), single pixels as runs of one; a run of 4-bit
// pixels repeats the colour in both halves of its byte.
inline void run_length_row(const std::vector<int>& row, bool four, Bytes& out) {
    const std::size_t n = row.size();
    std::size_t x = 0;
    while (x < n) {
        std::size_t run = 1;
        while (x + run < n && row[x + run] == row[x] && run < 255) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(static_cast<std::uint8_t>(four ? row[x] * 17 : row[x]));
            x += run;
            continue;
        }
        std::size_t lit = 1;  // up to the next pair of equal pixels
        while (x + lit < n && lit < 255 && !(x + lit + 1 < n && row[x + lit] == row[x + lit + 1])) ++lit;
        if (lit < 3) {
            for (std::size_t k = 0; k < lit; ++k) {
                out.push_back(1);
                out.push_back(static_cast<std::uint8_t>(four ? row[x + k] << 4 : row[x + k]));
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(lit));
            Bytes data;
            for (std::size_t k = 0; k < lit; ++k) {
                if (!four) data.push_back(static_cast<std::uint8_t>(row[x + k]));
                else if (k % 2 == 0) data.push_back(static_cast<std::uint8_t>(row[x + k] << 4));
                else data.back() = static_cast<std::uint8_t>(data.back() | row[x + k]);
            }
            if (data.size() % 2 != 0) data.push_back(0);
            out.insert(out.end(), data.begin(), data.end());
        }
        x += lit;
    }
}

// The picture as a file of this form.
inline Bytes encode(const Image& im, const Form& f) {
    const bool core = f.header_size == 12;
    const bool run_length = f.compression == 1 || f.compression == 2;
    const bool indexed = f.bits <= 8;
    const std::vector<Pixel> colours = indexed ? colours_of(im) : std::vector<Pixel>{};
    int entries = 0;
    if (indexed) {
        entries = f.table_entries < 0 ? 1 << f.bits
                  : f.table_entries == 0 ? static_cast<int>(colours.size())
                                         : f.table_entries;
    }

    Bytes pixels;
    if (run_length) {
        for (int r = 0; r < im.height; ++r) {
            const int y = im.height - 1 - r;
            std::vector<int> row;
            for (int x = 0; x < im.width; ++x) row.push_back(index_of(colours, im.at(x, y)));
            run_length_row(row, f.compression == 2, pixels);
            pixels.push_back(0);
            pixels.push_back(r == im.height - 1 ? 1 : 0);  // end of line, of bitmap at the last
        }
    } else {
        const std::size_t stride = (static_cast<std::size_t>(im.width) * f.bits + 31) / 32 * 4;
        for (int r = 0; r < im.height; ++r) {
            const int y = f.top_down ? r : im.height - 1 - r;
            Bytes row(stride, 0);
            for (int x = 0; x < im.width; ++x) {
                const Pixel& p = im.at(x, y);
                if (indexed) {
                    const int i = index_of(colours, p);
                    const int bit = x * f.bits;
                    row[static_cast<std::size_t>(bit / 8)] |=
                        static_cast<std::uint8_t>(i << (8 - f.bits - bit % 8));
                } else if (f.bits == 24) {
                    row[3 * x] = p.b;
                    row[3 * x + 1] = p.g;
                    row[3 * x + 2] = p.r;
                } else {
                    std::uint32_t v;
                    if (f.compression == 0)
                        v = f.bits == 16 ? std::uint32_t{p.r} >> 3 << 10 | std::uint32_t{p.g} >> 3 << 5 | p.b >> 3
                                         : std::uint32_t{f.fourth_byte} << 24 | std::uint32_t{p.r} << 16 |
                                               std::uint32_t{p.g} << 8 | p.b;
                    else
                        v = into_mask(p.r, f.masks[0]) | into_mask(p.g, f.masks[1]) |
                            into_mask(p.b, f.masks[2]) | into_mask(p.a, f.masks[3]);
                    for (int k = 0; k < f.bits / 8; ++k)
                        row[static_cast<std::size_t>(x * f.bits / 8 + k)] = static_cast<std::uint8_t>(v >> (8 * k));
                }
            }
            pixels.insert(pixels.end(), row.begin(), row.end());
        }
    }

    Bytes info;
    if (core) {
        put32(info, 12);
        put16(info, static_cast<std::uint32_t>(im.width));
        put16(info, static_cast<std::uint32_t>(im.height));
        put16(info, 1);
        put16(info, static_cast<std::uint32_t>(f.bits));
    } else {
        put32(info, static_cast<std::uint32_t>(f.header_size));
        put32(info, static_cast<std::uint32_t>(im.width));
        put32(info, static_cast<std::uint32_t>(f.top_down ? -im.height : im.height));
        put16(info, 1);
        put16(info, static_cast<std::uint32_t>(f.bits));
        put32(info, f.compression);
        put32(info, static_cast<std::uint32_t>(pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, static_cast<std::uint32_t>(f.colours_used < 0 ? entries : f.colours_used));
        put32(info, 0);
        if (f.header_size >= 52)
            for (int k = 0; k < (f.header_size >= 56 ? 4 : 3); ++k) put32(info, f.masks[k]);
        info.resize(static_cast<std::size_t>(f.header_size), 0);
    }
    if (f.compression == 3 && f.header_size < 52)
        for (int k = 0; k < 3; ++k) put32(info, f.masks[k]);
    if (f.compression == 6)
        for (int k = f.header_size >= 56 ? 4 : f.header_size >= 52 ? 3 : 0; k < 4; ++k) put32(info, f.masks[k]);
    for (int i = 0; i < entries; ++i) {
        const Pixel c = i < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(i)]
                                                             : Pixel{f.table_fill, f.table_fill, f.table_fill, 255};
        info.push_back(c.b);
        info.push_back(c.g);
        info.push_back(c.r);
        if (!core) info.push_back(0);
    }

    Bytes b = {'B', 'M'};
    put32(b, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(14 + info.size()));
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

}  // namespace bmp_forms
