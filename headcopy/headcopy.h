// Copying icon headers from one shape file into another, in place.
#pragma once

#include <cstdint>
#include <cstdio>

namespace headcopy {

constexpr std::int32_t kMaxIcons = 1000;
// File-name buffers hold this many bytes, terminating NUL included.
constexpr int kNameSize = 128;

struct OffsetTable {
    std::int32_t count = 0;    // icons taking part, at most kMaxIcons
    std::int32_t entries = 0;  // leading entries of addr that could be read
    std::int32_t addr[kMaxIcons] = {};
};

// Reads the icon count and offset table of the shape file name into table and
// returns the count. Returns 0 when the file cannot be opened, is too short to hold
// a count, or holds a count of 0 or less. A count above kMaxIcons prints a message
// and is cut to kMaxIcons. Table entries past the end of the file are not read:
// table.entries says how many were.
std::int32_t read_offsets(const char* name, OffsetTable& table);

// Writes the header of every destination icon i from the source's icon i, or from
// the source's last icon where the source has fewer. An icon is left alone, with a
// message naming it and the file, when its source header cannot be read in full or
// the destination holds no whole header at its offset; the destination's length
// never changes. Returns the number of icons left alone, or -1 when a write to the
// destination failed (also reported).
std::int32_t copy_headers(FILE* src, const OffsetTable& src_table, const char* src_name,
                          FILE* dest, const OffsetTable& dest_table, const char* dest_name);

}  // namespace headcopy
