// What a bitmap file holds: its information header read and checked, before any
// pixel is decoded.
//
// The forms taken:
// - information headers of 12 bytes (the OS/2 1.x core header: 16-bit width and
//   height, 3-byte colour table entries), 16 and 64 bytes (OS/2 2.x: the fields of
//   the 40-byte header, those a 16-byte header leaves out counting as 0, 4-byte
//   table entries), and 40, 52, 56, 108 and 124 bytes (the Windows headers);
// - 1, 4 and 8 bits a pixel through a colour table, uncompressed or, for 8 and 4
//   bits, run-length compressed;
// - 16 and 32 bits a pixel, with the default channels (5-5-5 and 8-8-8, the top
//   bits unused) or with bit-field masks, the alpha mask included;
// - 24 bits a pixel, bottom row first or (with a negative height) top row first.
//
// Anything else is refused with the reason, worded to name what the file is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pack {

struct BmpFields;

// Fixed offsets and sizes of the file.
constexpr std::int64_t kFileHeaderSize = 14;  // the information header starts here
constexpr std::int32_t kCoreHeaderSize = 12;
constexpr std::int32_t kOs2ShortHeaderSize = 16;
constexpr std::int32_t kInfoHeaderSize = 40;
constexpr std::int32_t kV2HeaderSize = 52;  // red, green and blue masks in the header
constexpr std::int32_t kV3HeaderSize = 56;  // and the alpha mask
constexpr std::int32_t kOs2HeaderSize = 64;
constexpr std::int32_t kV4HeaderSize = 108;
constexpr std::int32_t kV5HeaderSize = 124;

// The compression field.
enum Compression : std::uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,  // OS/2 2.x: Huffman 1D
    kBiJpeg = 4,       // OS/2 2.x: RLE24
    kBiPng = 5,
    kBiAlphaBitfields = 6,
};

// The longest stretch of run-length data decoded. A stream that fills an
// 800 x 600 picture takes at most about 2 bytes a pixel; anything past this many
// bytes can only be padding or moves that write nothing.
constexpr std::int64_t kMaxRunLengthData = std::int64_t{4} << 20;

enum class PixelCoding {
    kLegacyBgr24,  // uncompressed 24 bits, bottom row first, header of 40 bytes or more
    kIndexed,      // 1, 4 or 8 bits through the colour table
    kBitFields,    // 16 or 32 bits through channel masks
    kBgr24,        // 24 bits in any other header or row order
    kRle8,
    kRle4,
};

// One channel of a 16- or 32-bit pixel: the pixel anded with mask, shifted right by
// shift, holds a value of bits bits (0 when the mask is 0).
struct ChannelMask {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

// The channel of mask m; false when the mask's bits are not contiguous.
bool channel_of(std::uint32_t m, ChannelMask& c);

// A channel value of bits bits widened to 8 bits the way viewers show it: its bits
// repeated from the top (so 5-bit 31 is 255 and 5-bit 16 is 132), or its top 8
// bits when it has more.
std::uint8_t widen_channel(std::uint32_t value, int bits);

struct BmpFormat {
    PixelCoding coding = PixelCoding::kLegacyBgr24;
    std::int32_t header_size = 0;
    std::int32_t width = 0;
    std::int32_t rows = 0;     // the height without its sign
    bool top_down = false;     // a negative height: the file's first row is the top one
    int bits = 0;              // bits a pixel
    std::uint32_t compression = kBiRgb;
    std::int64_t data_offset = 0;
    std::int64_t data_end = 0;  // run-length data: where decoding stops at the latest
    // The colour table as blue, green, red, 255 (opaque). Entries past the end of a
    // short table are black.
    std::uint8_t table[256][4] = {};
    int table_entries = 0;
    ChannelMask red, green, blue, alpha;  // bit fields; alpha.mask 0: no alpha channel
};

// Bytes one row of the pixel data occupies in the file, padding included (a multiple
// of 4), and without padding.
constexpr std::int64_t row_stride(std::int32_t width, int bits) {
    return (std::int64_t{width} * bits + 31) / 32 * 4;
}
constexpr std::int64_t row_bytes(std::int32_t width, int bits) {
    return (std::int64_t{width} * bits + 7) / 8;
}

// Reads the information header, masks and colour table of the open file f, whose
// first fields are already in fields. Returns an empty string when the file is a
// form this reader takes (format then says which and how), else why it is not.
// An uncompressed 24-bit bottom-up bitmap with a header of 40 bytes or more comes
// back as kLegacyBgr24 with nothing checked beyond that; check_bgr24 checks it.
std::string read_bmp_format(FILE* f, const BmpFields& fields, BmpFormat& format);

}  // namespace pack
