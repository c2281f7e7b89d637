// Windows and OS/2 bitmap files (BMP), both ways: what a file holds, read and
// checked from its bytes, its pixels decoded; and the uncompressed 24-bit bitmap
// the unpacker writes.
//
// The forms read:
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
// Uncompressed 24-bit bitmaps stored bottom row first with an information header of
// 40 bytes or more are the tools' own form, read as they always were: of the
// header only its first 40 bytes need be in the file, only the fields at bytes 10
// (where the rows start), 18 (width) and 22 (height) are used, and the rows are
// taken from where those say, wherever that is. Anything else not listed is
// refused with the reason, worded to name what the file is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shapetools/bytes.h"
#include "shapetools/error.h"
#include "shapetools/canvas.h"
#include "shapetools/palette.h"

namespace shape {

// Fixed offsets and sizes of the file.
constexpr std::int64_t kBmpFileHeaderSize = 14;  // the information header starts here
constexpr std::int64_t kBmpFieldsEnd = 26;       // a file shorter than this holds no fields
constexpr std::int32_t kCoreHeaderSize = 12;
constexpr std::int32_t kOs2ShortHeaderSize = 16;
constexpr std::int32_t kInfoHeaderSize = 40;
constexpr std::int32_t kV2HeaderSize = 52;  // red, green and blue masks in the header
constexpr std::int32_t kV3HeaderSize = 56;  // and the alpha mask
constexpr std::int32_t kOs2HeaderSize = 64;
constexpr std::int32_t kV4HeaderSize = 108;
constexpr std::int32_t kV5HeaderSize = 124;
// The bitmaps the unpacker writes: the file header and a 40-byte information
// header, then the rows.
constexpr std::int32_t kBmpHeaderSize = 54;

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
    kPlainBgr24,  // the tools' own form: uncompressed 24 bits, bottom row first
    kIndexed,     // 1, 4 or 8 bits through the colour table
    kBitFields,   // 16 or 32 bits through channel masks
    kBgr24,       // 24 bits in any other header or row order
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

// Bytes one row of pixels occupies in the file, padding included (a multiple of 4),
// and without padding.
constexpr std::int64_t bmp_stride(std::int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }
constexpr std::int64_t bmp_row_bytes(std::int64_t width, int bits) { return (width * bits + 7) / 8; }

struct BmpFormat {
    PixelCoding coding = PixelCoding::kPlainBgr24;
    std::int32_t header_size = 0;
    std::int32_t width = 0;
    std::int32_t rows = 0;   // the height without its sign
    bool top_down = false;   // a negative height: the file's first row is the top one
    int bits = 0;            // bits a pixel
    std::uint32_t compression = kBiRgb;
    std::int64_t data_offset = 0;
    std::int64_t data_end = 0;  // where the pixel data (or the run-length data read) ends
    // The colour table as blue, green, red, 255 (opaque). Entries past the end of a
    // short table are black.
    std::uint8_t table[256][4] = {};
    int table_entries = 0;
    ChannelMask red, green, blue, alpha;  // bit fields; alpha.mask 0: no alpha channel
};

// Reads the headers, masks and colour table of the bitmap file's bytes. Succeeds
// when the file is a form this reader takes (format then says which and how, and
// its pixel data lies inside the file); else the error says why it is not.
Error read_bmp_format(ByteSpan file, BmpFormat& format);

// What the alpha bytes of decoded pixels say.
enum class AlphaUse {
    kNone,         // every pixel is opaque
    kZeroIsTransparent,  // a pixel of alpha 0 is transparent, any other opaque
};

// Decodes the pixel data of a bitmap of the checked format, any coding but
// kPlainBgr24 (whose rows are used where they lie), into bgra: format.rows rows of
// format.width pixels of 4 bytes, blue, green, red, alpha, top row first. Sets alpha
// to how the alpha bytes are to be taken:
// - run-length data: pixels the stream never writes (skipped by a move, left by
//   an early end of line or of the bitmap, or after the data ends) are
//   transparent;
// - bit fields with an alpha mask: alpha 0 is transparent, unless every pixel has
//   alpha 0 (then the channel is not in use and every pixel is opaque);
// - everything else is opaque.
void decode_bmp_pixels(ByteSpan file, const BmpFormat& format, std::uint8_t* bgra, AlphaUse& alpha);

// Decodes the colour-table indices of a bitmap of the checked format coded
// kIndexed, kRle8 or kRle4 into indices: format.rows rows of format.width, top row
// first, the same pixels decode_bmp_pixels gives the colours of. For run-length
// data, written gets 1 for every pixel the stream writes and 0 for the others
// (those decode_bmp_pixels makes transparent; their index is 0); for the other
// codings written is not used and may be null.
void decode_bmp_indices(ByteSpan file, const BmpFormat& format, std::uint8_t* indices,
                        std::uint8_t* written);

// Plays run-length data (8 or 4 bits, as format.coding says) onto bgra as
// decode_bmp_pixels does: the first row of the data is the bottom one; a run or a
// literal that goes past the right edge is cut there; a move past the right edge
// leaves nothing more for that row; decoding stops at the end of the bitmap marker,
// at the end of the data, or when the rows are used up. Written pixels get alpha
// 255; the others keep what bgra held.
void decode_run_length(ByteSpan data, const BmpFormat& format, std::uint8_t* bgra);

// The bitmap file the unpacker writes for columns 0 to width - 1 of canvas rows 0
// to height - 1 (width and height within the canvas): the 54-byte header, then the
// rows bottom row first, each pixel as the blue, green and red bytes of its palette
// entry (index 255 as the key colour), each row padded with zeros to a multiple of
// 4 bytes.
Bytes encode_bmp(const Canvas& canvas, std::int32_t width, std::int32_t height,
                 const Palette& palette);

// The same into file, whose memory is used again when it is large enough.
void encode_bmp(const Canvas& canvas, std::int32_t width, std::int32_t height, const Palette& palette,
                Bytes& file);
// The same of width x height indices, row y starting at indices + y * index_stride.
void encode_bmp(const std::uint8_t* indices, std::size_t index_stride, std::int32_t width, std::int32_t height,
                const Palette& palette, Bytes& file);

}  // namespace shape
