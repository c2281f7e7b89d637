/*
 * Converts between raw bytes and the parts of a shape file: count, offset table, icon headers and
 * line code. The ShapeView reads check bounds first and report a miss as false or an empty span,
 * leaving the output argument untouched. The builders make heads and tables whose offset slots
 * start as 0.
 */
#include "shapetools/shape_file.h"

#include <algorithm>

namespace shape {

void encode_icon_header(const IconHeader& h, std::uint8_t out[kIconHeaderSize]) {
    // Positions must match decode_icon_header: four 16-bit values in bytes 0 to 7, then four
    // 32-bit values in bytes 8 to 23.
    put_u16(out + 0, h.height_m1);
    put_u16(out + 2, h.width_m1);
    put_u16(out + 4, h.reserved_a);
    put_u16(out + 6, h.reserved_b);
    put_i32(out + 8, h.xmin);
    put_i32(out + 12, h.ymin);
    put_i32(out + 16, h.xmax);
    put_i32(out + 20, h.ymax);
}

IconHeader decode_icon_header(const std::uint8_t in[kIconHeaderSize]) {
    IconHeader h;
    h.height_m1 = get_u16(in + 0);
    h.width_m1 = get_u16(in + 2);
    h.reserved_a = get_u16(in + 4);
    h.reserved_b = get_u16(in + 6);
    h.xmin = get_i32(in + 8);
    h.ymin = get_i32(in + 12);
    h.xmax = get_i32(in + 16);
    h.ymax = get_i32(in + 20);
    return h;
}

bool ShapeView::read_count(std::int32_t& count) const {
    if (!holds(bytes_.size(), kCountOffset, 4)) return false;
    count = get_i32(bytes_.data() + kCountOffset);
    return true;
}

bool ShapeView::read_offset(std::int64_t i, std::int32_t& offset) const {
    // Bounds i by division before table_entry_pos computes with it, so a huge i cannot overflow.
    // An entry cut off by the end of the file can still pass here and is caught by holds.
    if (i < 0 || i > (size() - kTableOffset) / kTableEntrySize) return false;
    const std::int64_t pos = table_entry_pos(i);
    if (!holds(bytes_.size(), pos, 4)) return false;
    offset = get_i32(bytes_.data() + pos);
    return true;
}

ByteSpan ShapeView::header_bytes(std::int64_t offset) const {
    if (!holds(bytes_.size(), offset, kIconHeaderSize)) return {};
    return bytes_.subspan(static_cast<std::size_t>(offset), kIconHeaderSize);
}

bool ShapeView::read_header(std::int64_t offset, IconHeader& h) const {
    const ByteSpan b = header_bytes(offset);
    if (b.empty()) return false;
    h = decode_icon_header(b.data());
    return true;
}

ByteSpan ShapeView::line_code(std::int64_t offset) const {
    // A header that ends exactly at the end of the file passes and gives an empty span.
    if (offset < 0 || offset > size() - kIconHeaderSize) return {};
    return bytes_.subspan(static_cast<std::size_t>(offset + kIconHeaderSize));
}

Bytes shape_head(std::int32_t count) {
    // A negative count is still written as given, but gets no table entries.
    const std::int32_t entries = std::max(count, 0);
    Bytes b(static_cast<std::size_t>(table_entry_pos(entries)), 0);
    std::copy(kMagic, kMagic + 4, b.begin());
    put_i32(b.data() + kCountOffset, count);
    return b;
}

Bytes offset_table(const std::int32_t* offsets, std::int32_t count) {
    Bytes b(static_cast<std::size_t>(kTableEntrySize * std::max(count, 0)), 0);
    for (std::int32_t i = 0; i < count; ++i)
        put_i32(b.data() + kTableEntrySize * i, offsets[i]);
    return b;
}

Bytes one_icon_file(ByteSpan icon) {
    Bytes b = shape_head(1);
    // Must equal the length of shape_head(1), since the icon is appended right behind it.
    put_i32(b.data() + table_entry_pos(0), static_cast<std::int32_t>(kOneIconHead));
    b.insert(b.end(), icon.begin(), icon.end());
    return b;
}

}  // namespace shape
