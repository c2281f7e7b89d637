// Shape files built in tests from small tables of icons.
#pragma once

#include <vector>

#include "shapetools/shape_file.h"
#include "support/test_support.h"

namespace testing_support {

struct FixtureIcon {
    shape::IconHeader header;
    Bytes code;  // line code following the header
};

// A header for a width x height bitmap (the fields hold each less 1) with the
// bounding box xmin..xmax, ymin..ymax and the reserved words given.
inline shape::IconHeader icon_header(int width, int height, std::int32_t xmin, std::int32_t ymin,
                                     std::int32_t xmax, std::int32_t ymax,
                                     std::uint16_t reserved_a = 0, std::uint16_t reserved_b = 0) {
    shape::IconHeader h;
    h.width_m1 = static_cast<std::uint16_t>(width - 1);
    h.height_m1 = static_cast<std::uint16_t>(height - 1);
    h.reserved_a = reserved_a;
    h.reserved_b = reserved_b;
    h.xmin = xmin;
    h.ymin = ymin;
    h.xmax = xmax;
    h.ymax = ymax;
    return h;
}

inline Bytes header_bytes(const shape::IconHeader& h) {
    std::uint8_t b[shape::kIconHeaderSize];
    shape::encode_icon_header(h, b);
    return Bytes(b, b + sizeof b);
}

// The magic, the count, the offset table and the icons one after the other, as the
// packer lays them out.
inline Bytes make_shape(const std::vector<FixtureIcon>& icons) {
    Bytes b = {'1', '.', '1', '0'};
    append_i32(b, static_cast<std::int32_t>(icons.size()));
    std::int32_t offset = static_cast<std::int32_t>(8 + 8 * icons.size());
    for (const FixtureIcon& icon : icons) {
        append_i32(b, offset);
        append_i32(b, 0);
        offset += static_cast<std::int32_t>(shape::kIconHeaderSize + icon.code.size());
    }
    for (const FixtureIcon& icon : icons) {
        append(b, header_bytes(icon.header));
        append(b, icon.code);
    }
    return b;
}

// Table entry i of a shape file held in memory.
inline std::int32_t table_entry(const Bytes& b, int i) {
    return shape::get_i32(b.data() + shape::table_entry_pos(i));
}

}  // namespace testing_support
