// ICONPACK's driver: reads an index file of bitmap names and builds one shape file
// from them, one icon per entry, through the working file "~temp.shp".
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/text_file.h"
#include "pack/bmp_reader.h"
#include "pack/encoder.h"
#include "shape/canvas.h"
#include "shape/palette.h"

namespace pack {

constexpr std::int32_t kMaxIcons = 1000;
// Name buffers for the shape file and the index file, terminating NUL included.
constexpr int kNameSize = 16;
constexpr int kMaxNameLength = kNameSize - 1;
// Each read of the index file takes at most this many bytes, NUL included, so a
// longer line comes in pieces of 126 characters.
constexpr int kIndexLineSize = 127;
// The largest icon cvt_to_shp writes: header and at most a full line buffer per row.
constexpr std::int64_t kMaxIconSize =
    shape::kIconHeaderSize + std::int64_t{shape::kCanvasHeight} * kLineBufferSize;
// So the offsets of a full table of the largest icons still fit in 32 bits.
static_assert(shape::kTableOffset + shape::kTableEntrySize * kMaxIcons + kMaxIcons * kMaxIconSize <
              0x7FFFFFFF);

// Exit statuses.
enum Status {
    kPacked = 0,
    kUsage = 1,  // too few arguments, or a name too long
    kNoIndex = 2,
    kShapeFileFailed = 3,  // the shape file could not be created or written
};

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

// Whether a line read from the index file names a bitmap: anything but a comment.
inline bool is_entry(const char* line) { return line[0] != ';'; }

// First pass: the number of entries from the reader's position to the end.
std::int32_t count_entries(host::TextReader& index);

// Appends the icon of the working file (everything after its 16-byte head) to the
// end of shp and stores its size in addr[index + 1]. A working file that cannot
// be opened, cannot be read, or is no icon that cvt_to_shp could have written
// (shorter than its head, or longer than any icon can be) prints
// "Error opening %s\n" and adds nothing. Returns false only when the write to shp
// failed. When written is not null the working file is known to hold those bytes
// after its head, as cvt_to_shp has just written them, and they are taken as they
// are instead of being read back.
bool add_to_shp(std::int32_t index, FILE* shp, PackState& state,
                const char* working_file = kWorkingFile,
                const std::vector<std::uint8_t>* written = nullptr);

// Turns the sizes in addr[1 .. total] into offsets, addr[0] being where the first
// icon starts, and writes them into the offset table of shp. False when the
// write failed.
bool write_offsets(FILE* shp, PackState& state);

// The run after the arguments are checked: palette_name may be null. state must be
// a fresh PackState (each run starts from an all-zero canvas and table). The
// working file is made in the current directory. Prints every message of the run
// and returns the exit status.
int pack_index(const char* shp_name, const char* idx_name, const char* palette_name,
               PackState& state);

}  // namespace pack
