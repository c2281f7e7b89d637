/*
 * Packs in two passes over the index: the first counts the entries, which fixes the size of the
 * offset table, the second turns each bitmap into an icon and appends it. Canvas, dimensions and
 * the addr array live in PackState and carry over from one entry to the next. The order is fixed:
 * head first, then the icons, then the offsets, which need every size, and the commit last.
 */
#include "pack/packer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/binary_file.h"
#include "host/console.h"
#include "host/replacing_file.h"
#include "shape/shape_file.h"

namespace pack {

namespace {

// An err of 0 becomes EIO, since a failure that set no errno would otherwise be reported with the
// text for success.
const char* reason(int err) { return std::strerror(err != 0 ? err : EIO); }

void report_create_failure(const char* shp_name, int err) {
    std::printf("Could not create shp file %s: %s\nExiting\n", shp_name, reason(err));
}

void report_write_failure(const char* shp_name, int err) {
    std::printf("Could not write shp file %s: %s\nExiting\n", shp_name, reason(err));
}

}  // namespace

// Leaves the reader at the end, so pack_index has to rewind. Both passes must use the same buffer
// size and is_entry: a line of 200 characters comes as two pieces, and each piece is tested as an
// entry of its own.
std::int32_t count_entries(host::TextReader& index) {
    char line[kIndexLineSize];
    std::int32_t count = 0;
    while (index.read_line(line, sizeof line)) {
        if (is_entry(line) && count < INT32_MAX) ++count;
    }
    return count;
}

bool add_to_shp(std::int32_t index, FILE* shp, PackState& state, const char* working_file,
                const std::vector<std::uint8_t>* written) {
    std::vector<std::uint8_t> read_back;
    // Bound before read_back is filled, so it sees the bytes read below.
    const std::vector<std::uint8_t>& icon = written != nullptr ? *written : read_back;
    bool have_icon = written != nullptr;
    if (!have_icon) {
        host::File in = host::File::open(working_file, "rb");
        // A file that did not open gets length -1 and fails the range test below.
        const std::int64_t length = in ? host::file_length(in.get()) : -1;
        // A working file too short for its head holds no icon; one longer than any
        // icon the encoder writes is not the encoder's.
        if (length >= kWorkingHeadSize && length - kWorkingHeadSize <= kMaxIconSize) {
            read_back.resize(static_cast<std::size_t>(length - kWorkingHeadSize));
            have_icon = read_back.empty() ||
                        (host::seek(in.get(), kWorkingHeadSize) &&
                         host::read_bytes(in.get(), read_back.data(), read_back.size()));
        }
    }
    if (!have_icon) {
        std::printf("Error opening %s\n", working_file);
        // Not a failure of the run: addr[index + 1] keeps its 0, so this icon and the next get the
        // same offset.
        return true;
    }
    if (!icon.empty() && !host::write_bytes(shp, icon.data(), icon.size())) return false;
    state.addr[index + 1] = static_cast<std::int32_t>(icon.size());
    return true;
}

// A running sum in place. With sizes 100 and 50 and a first icon at T, it writes T and T + 100 and
// leaves T + 150, the end of the last icon, in addr[2]. It may run only once, because the sizes
// are overwritten.
bool write_offsets(FILE* shp, PackState& state) {
    state.addr[0] = shape::kTableOffset + shape::kTableEntrySize * state.total_icons;
    for (std::int32_t i = 0; i < state.total_icons; ++i) {
        if (!shape::patch_offset(shp, i, state.addr[i])) return false;
        state.addr[i + 1] += state.addr[i];
    }
    return true;
}

int pack_index(const char* shp_name, const char* idx_name, const char* palette_name,
               PackState& state) {
    host::TextReader index(idx_name);
    if (!index.is_open()) {
        std::printf("Could not open index file %s\nExiting\n", idx_name);
        return kNoIndex;
    }
    std::int32_t count = count_entries(index);
    std::printf("%d icons in the index file\n", count);
    if (count > kMaxIcons) {
        std::printf("Maximum icon limit (%d) is exceeded!!!\n", kMaxIcons);
        std::printf("Excess will NOT be included in shp file.\n");
        // Keeps index + 1 within addr, whose last element is addr[kMaxIcons].
        count = kMaxIcons;
    }
    state.total_icons = count;
    index.rewind();

    if (palette_name != nullptr) shape::load_palette(state.palette, palette_name);
    // Built after the palette is loaded, because the constructor copies the colours into its own
    // tables.
    const shape::ColourMatcher matcher(state.palette);

    // The shape file is written under a temporary name and takes its own name only
    // once complete, so a failed run leaves an earlier file of that name as it was.
    host::ReplacingFile shp;
    if (!shp.open(shp_name)) {
        report_create_failure(shp_name, shp.error());
        return kShapeFileFailed;
    }
    // Cleared so that an old error is not reported as the cause of this write's failure.
    errno = 0;
    if (!shape::write_shp_head(shp.get(), state.total_icons)) {
        report_write_failure(shp_name, errno);
        return kShapeFileFailed;
    }
    std::printf("Writing %s\n", shp_name);

    // Second pass. Every entry up to total_icons is packed; an empty line is an
    // entry with an empty name, whose bitmap cannot be opened.
    char line[kIndexLineSize];
    std::vector<std::uint8_t> icon;  // the working file's icon, kept in memory too
    state.icon_count = 0;
    // The count is tested first, so no line is read once the table is full.
    while (state.icon_count < state.total_icons && index.read_line(line, sizeof line)) {
        if (!is_entry(line)) continue;
        const std::size_t len = std::strlen(line);
        if (len > 0 && line[len - 1] == '\n') line[len - 1] = '\0';
        host::console_printf("%16s", line);
        // The result is not needed: after a failure canvas and dims still hold the previous
        // bitmap, and that is packed again for this entry.
        read_bmp(line, state.canvas, state.dims, matcher);
        const bool written = cvt_to_shp(state.canvas, state.dims, kWorkingFile, &icon);
        errno = 0;
        if (!add_to_shp(state.icon_count, shp.get(), state, kWorkingFile,
                        written ? &icon : nullptr)) {
            report_write_failure(shp_name, errno);
            return kShapeFileFailed;
        }
        // Advances even when no icon was added, so that entries and table slots stay in step.
        ++state.icon_count;
    }

    errno = 0;
    if (!write_offsets(shp.get(), state)) {
        report_write_failure(shp_name, errno);
        return kShapeFileFailed;
    }
    if (!shp.commit()) {
        report_write_failure(shp_name, shp.error());
        return kShapeFileFailed;
    }
    std::printf("\nDone\n");
    return kPacked;
}

}  // namespace pack
