/*
 * Overwrites the icon headers of one shape file with those of another, pairing icons by position
 * and leaving the other bytes of the target as they are. A table is first read from each file with
 * read_offsets, and copy_headers then needs those tables together with the open files they
 * describe. When the source has fewer icons, its last header is repeated for the rest of the
 * target.
 */
#include "headcopy/headcopy.h"

#include <cstdio>

#include "host/binary_file.h"
#include "shape/shape_file.h"

namespace headcopy {

// count is what the file announces, cut to kMaxIcons, while entries is how many offsets could be
// read. If four are announced and the third read fails, the result is count 4, entries 2.
std::int32_t read_offsets(const char* name, OffsetTable& table) {
    table.count = 0;
    table.entries = 0;
    host::File f = host::File::open(name, "rb");
    if (!f) return 0;
    std::int32_t count = 0;
    if (!shape::read_count(f.get(), count) || count <= 0) return 0;
    if (count > kMaxIcons) {
        std::printf("File contains too many headers (%d). Using only %d", count, kMaxIcons);
        count = kMaxIcons;
    }
    table.count = count;
    while (table.entries < count &&
           shape::read_offset(f.get(), table.entries, table.addr[table.entries]))
        ++table.entries;
    return count;
}

std::int32_t copy_headers(FILE* src, const OffsetTable& src_table, const char* src_name,
                          FILE* dest, const OffsetTable& dest_table, const char* dest_name) {
    const std::int64_t src_length = host::file_length(src);
    const std::int64_t dest_length = host::file_length(dest);
    // Whether a whole header of 24 bytes lies at offset in a file of that length.
    auto holds_header = [](std::int64_t length, std::int32_t offset) {
        // The sum is done in 64 bits, since an offset near 0x7FFFFFFF plus 24 would overflow 32.
        return offset >= 0 && std::int64_t{offset} + shape::kIconHeaderSize <= length;
    };

    std::uint8_t header[shape::kIconHeaderSize];
    bool have_header = false;  // header holds the source's icon of the last read
    std::int32_t left_alone = 0;
    for (std::int32_t i = 0; i < dest_table.count; ++i) {
        if (i < src_table.count) {
            // Set anew for each source icon, so a failed read also rules out repeating an older
            // header. If the third of three cannot be read, targets 3, 4 and 5 are all left alone.
            have_header = i < src_table.entries &&
                          holds_header(src_length, src_table.addr[i]) &&
                          host::seek(src, src_table.addr[i]) &&
                          host::read_bytes(src, header, sizeof header);
            if (!have_header) {
                std::printf("#%d: no whole header can be read from %s. Not copied\n", i + 1,
                            src_name);
                ++left_alone;
                continue;
            }
        } else if (!have_header) {
            std::printf("#%d: the last header of %s could not be read. Not copied\n", i + 1,
                        src_name);
            ++left_alone;
            continue;
        }
        // Checked before writing, so that a bad offset cannot make the target file longer.
        if (i >= dest_table.entries || !holds_header(dest_length, dest_table.addr[i])) {
            std::printf("#%d: %s holds no whole header there. Not changed\n", i + 1, dest_name);
            ++left_alone;
            continue;
        }
        // A failed write ends the copy with -1, but headers already written stay changed.
        if (!host::seek(dest, dest_table.addr[i]) ||
            !host::write_bytes(dest, header, sizeof header)) {
            std::printf("Could not write header #%d to %s\n", i + 1, dest_name);
            return -1;
        }
    }
    return left_alone;
}

}  // namespace headcopy
