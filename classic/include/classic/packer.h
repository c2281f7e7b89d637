// The packer's bookkeeping: what a run keeps from start to end, the icon a working
// file holds, and the sizes of the icons turned into the offset table.
#pragma once

#include <cstdint>

#include "shapetools/picture.h"
#include "shapetools/encoder.h"
#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/palette.h"
#include "shapetools/shape_file.h"

namespace pack {

constexpr std::int32_t kMaxIcons = 1000;
// Name buffers for the shape file and the index file, terminating NUL included.
constexpr int kNameSize = 16;
constexpr int kMaxNameLength = kNameSize - 1;
// The largest icon cvt_to_shp makes: header and at most a full line buffer per row.
constexpr std::int64_t kMaxIconSize =
    shape::kIconHeaderSize + std::int64_t{shape::kCanvasHeight} * kLineBufferSize;
// So the offsets of a full table of the largest icons still fit in 32 bits.
static_assert(shape::kTableOffset + shape::kTableEntrySize * kMaxIcons + kMaxIcons * kMaxIconSize <
              0x7FFFFFFF);

// Everything a run keeps from start to end. Large: allocate it, do not put it on
// the stack.
struct PackState {
    shape::Canvas canvas;  // all 0 at the start, never cleared
    Dimensions dims;
    shape::Palette palette = shape::default_palette();
    std::int32_t total_icons = 0;
    std::int32_t icon_count = 0;
    // addr[i + 1] holds the size of icon i until the offsets are worked out; then
    // addr[i] is the offset of icon i.
    std::int32_t addr[kMaxIcons + 1] = {};
};

// The icon held by the bytes of a working file: everything after its one-entry
// head. False when the file holds no icon that cvt_to_shp could have made (it is
// shorter than its head, or longer than any icon can be).
bool working_file_icon(shape::ByteSpan file, shape::ByteSpan& icon);

// Turns the sizes in addr[1 .. total_icons] into offsets, addr[0] being where the
// first icon starts, right after the offset table: afterwards addr[i] is the
// offset of icon i.
void sizes_to_offsets(PackState& state);

}  // namespace pack
