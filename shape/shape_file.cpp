/*
 * Reads and writes the parts of a shape file around the line code: its head, its offset table and
 * its icon headers. write_shp_head fills the table with zeros, so that patch_offset can later set
 * single entries in place. The head and table routines seek to positions of their own, while
 * write_icon_header and read_icon_header work where the file stands, so a caller must seek again
 * between the two kinds.
 */
#include "shape/shape_file.h"

#include "host/binary_file.h"

namespace shape {

using host::get_i32;
using host::get_u16;
using host::put_i32;
using host::put_u16;

bool write_shp_head(FILE* f, std::int32_t count) {
    if (!host::seek(f, 0) || !host::write_bytes(f, kMagic, sizeof kMagic) ||
        !host::write_i32(f, count))
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!host::write_i32(f, 0) || !host::write_i32(f, 0)) return false;
    }
    return true;
}

bool patch_offset(FILE* f, std::int32_t i, std::int32_t offset) {
    // Entry 2 sits at 8 + 8 * 2 = 24. The index is not checked against the count.
    return host::seek(f, table_entry_pos(i)) && host::write_i32(f, offset);
}

bool read_count(FILE* f, std::int32_t& count) {
    return host::seek(f, kCountOffset) && host::read_i32(f, count);
}

bool read_offset(FILE* f, std::int32_t i, std::int32_t& offset) {
    return host::seek(f, table_entry_pos(i)) && host::read_i32(f, offset);
}

void encode_icon_header(const IconHeader& h, std::uint8_t out[kIconHeaderSize]) {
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

bool write_icon_header(FILE* f, const IconHeader& h) {
    std::uint8_t b[kIconHeaderSize];
    encode_icon_header(h, b);
    return host::write_bytes(f, b, sizeof b);
}

bool read_icon_header(FILE* f, IconHeader& h) {
    std::uint8_t b[kIconHeaderSize];
    // A short read returns before h is assigned, so the caller's header keeps its old values.
    if (!host::read_bytes(f, b, sizeof b)) return false;
    h = decode_icon_header(b);
    return true;
}

}  // namespace shape
