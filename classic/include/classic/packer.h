// The classic packer's bookkeeping: its limits, what a run keeps from start to end,
// and the icon its working file holds.
#pragma once

#include <cstdint>

#include "classic/limits.h"

#include "shapetools/picture.h"
#include "shapetools/encoder.h"
#include "shapetools/bytes.h"
#include "shapetools/canvas.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/palette.h"
#include "shapetools/shape_file.h"

namespace pack {

// The largest icon cvt_to_shp makes: header and at most a full line buffer per row.
constexpr std::int64_t kMaxIconSize =
    shape::kIconHeaderSize + std::int64_t{shape::kCanvasHeight} * kLineBufferSize;
// So the offsets of a full table of the largest icons still fit in 32 bits.
static_assert(shape::kTableOffset + shape::kTableEntrySize * kMaxIcons + kMaxIcons * kMaxIconSize <
              0x7FFFFFFF);

// What a run keeps from start to end.
struct PackState {
    shape::Palette palette = shape::default_palette();
    std::int32_t total_icons = 0;
    std::int32_t icon_count = 0;
    shape::MatcherSettings matching;  // how colours are matched (the defaults but in benchmarks)
};

// The icon held by the bytes of a working file: everything after its one-entry
// head. False when the file holds no icon that cvt_to_shp could have made (it is
// shorter than its head, or longer than any icon can be).
bool working_file_icon(shape::ByteSpan file, shape::ByteSpan& icon);

}  // namespace pack
