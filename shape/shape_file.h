// The shape-file container: magic, icon count, offset table and icon headers.
//
//   0   4        magic "1.10"
//   4   4        icon count, signed
//   8   8*count  offset table: per icon its offset, then a word written as 0
//   ...          icons: a 24-byte IconHeader followed by its line code
//
// All numbers are little-endian. Every routine works on a file opened in binary
// mode and returns false when the bytes could not be read or written in full.
#pragma once

#include <cstdint>
#include <cstdio>

namespace shape {

constexpr char kMagic[4] = {'1', '.', '1', '0'};
constexpr std::int32_t kCountOffset = 4;
constexpr std::int32_t kTableOffset = 8;
constexpr std::int32_t kTableEntrySize = 8;
constexpr std::int32_t kIconHeaderSize = 24;

// Line-code operation bytes.
constexpr int kEndOfLine = 0;
constexpr int kSkip = 1;  // followed by a count byte

// Images are at most this large, on every canvas.
constexpr int kCanvasWidth = 800;
constexpr int kCanvasHeight = 600;

// Index 255 is transparent everywhere.
constexpr std::uint8_t kTransparent = 255;

struct IconHeader {
    std::uint16_t height_m1 = 0;  // height of the source bitmap, minus one
    std::uint16_t width_m1 = 0;   // width of the source bitmap, minus one
    std::uint16_t reserved_a = 0;
    std::uint16_t reserved_b = 0;
    std::int32_t xmin = 0;  // bounding box of the opaque pixels, inclusive
    std::int32_t ymin = 0;
    std::int32_t xmax = 0;
    std::int32_t ymax = 0;
};

// Position of offset table entry i.
constexpr std::int64_t table_entry_pos(std::int32_t i) {
    return kTableOffset + std::int64_t{kTableEntrySize} * i;
}

// Writes the magic, the count and count table entries of two zero words each.
bool write_shp_head(FILE* f, std::int32_t count);
// Writes offset into table entry i, leaving its second word as it is.
bool patch_offset(FILE* f, std::int32_t i, std::int32_t offset);
// Reads the icon count at offset 4.
bool read_count(FILE* f, std::int32_t& count);
// Reads the first word of table entry i.
bool read_offset(FILE* f, std::int32_t i, std::int32_t& offset);

// The 24 header bytes, in file order, to and from memory.
void encode_icon_header(const IconHeader& h, std::uint8_t out[kIconHeaderSize]);
IconHeader decode_icon_header(const std::uint8_t in[kIconHeaderSize]);

// Write or read one header at the file's current position.
bool write_icon_header(FILE* f, const IconHeader& h);
bool read_icon_header(FILE* f, IconHeader& h);

}  // namespace shape
