// The shape-file container: magic, icon count, offset table and icon headers.
//
//   0   4        magic "1.10"
//   4   4        icon count, signed
//   8   8*count  offset table: per icon its offset, then a word written as 0
//   ...          icons: a 24-byte IconHeader followed by its line code
//
// All numbers are little-endian. ShapeView is the one place that reads this layout
// from a file's bytes; the builders below make the bytes the packer writes.
#pragma once

#include <cstdint>

#include "shapetools/bytes.h"

namespace shape {

constexpr char kMagic[4] = {'1', '.', '1', '0'};
constexpr std::int64_t kCountOffset = 4;
constexpr std::int64_t kTableOffset = 8;
constexpr std::int64_t kTableEntrySize = 8;
constexpr std::int64_t kIconHeaderSize = 24;
// A one-icon shape file, as the packer's working file is: its icon lies here.
constexpr std::int64_t kOneIconHead = kTableOffset + kTableEntrySize;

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

    std::int32_t width() const { return std::int32_t{width_m1} + 1; }
    std::int32_t height() const { return std::int32_t{height_m1} + 1; }
    friend bool operator==(const IconHeader&, const IconHeader&) = default;
};

// Position of offset table entry i.
constexpr std::int64_t table_entry_pos(std::int64_t i) { return kTableOffset + kTableEntrySize * i; }

// The 24 header bytes, in file order, to and from memory.
void encode_icon_header(const IconHeader& h, std::uint8_t out[kIconHeaderSize]);
IconHeader decode_icon_header(const std::uint8_t in[kIconHeaderSize]);

// A read-only view of a shape file's bytes. Every read checks its bounds: a field
// that does not lie wholly inside the bytes is not read.
class ShapeView {
public:
    explicit ShapeView(ByteSpan bytes) : bytes_(bytes) {}

    ByteSpan bytes() const { return bytes_; }
    std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }

    // The icon count at offset 4; false, with count left alone, when the file is too
    // short to hold it.
    bool read_count(std::int32_t& count) const;
    // The first word of offset table entry i; false, with offset left alone, when
    // it lies past the end of the file.
    bool read_offset(std::int64_t i, std::int32_t& offset) const;
    // The header at offset; false, with h left alone, unless all 24 of its bytes
    // lie in the file.
    bool read_header(std::int64_t offset, IconHeader& h) const;
    // The 24 header bytes at offset, or an empty span when they are not all there.
    ByteSpan header_bytes(std::int64_t offset) const;
    // The bytes after the header at offset, up to the end of the file: the icon's
    // line code and whatever follows it. Empty when that lies past the end.
    ByteSpan line_code(std::int64_t offset) const;

private:
    ByteSpan bytes_;
};

// The head of a shape file of count icons: the magic, the count and the offset
// table, every entry two zero words (count below 0 gives no entries).
Bytes shape_head(std::int32_t count);
// The offset table of count icons at offsets[0 .. count - 1], each entry the offset
// and a zero word, to be written from table_entry_pos(0).
Bytes offset_table(const std::int32_t* offsets, std::int32_t count);
// A whole one-icon shape file holding icon (its header and line code), as the
// packer's working file: head, one table entry pointing at kOneIconHead, the icon.
Bytes one_icon_file(ByteSpan icon);

}  // namespace shape
