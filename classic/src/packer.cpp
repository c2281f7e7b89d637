#include "classic/packer.h"

namespace pack {

bool working_file_icon(shape::ByteSpan file, shape::ByteSpan& icon) {
    const auto length = static_cast<std::int64_t>(file.size());
    if (length < shape::kOneIconHead || length - shape::kOneIconHead > kMaxIconSize) return false;
    icon = file.subspan(static_cast<std::size_t>(shape::kOneIconHead));
    return true;
}

void sizes_to_offsets(PackState& state) {
    // addr holds sizes first and offsets afterwards: each offset is the one before
    // plus the size of the icon before.
    state.addr[0] = static_cast<std::int32_t>(shape::table_entry_pos(state.total_icons));
    for (std::int32_t i = 0; i < state.total_icons; ++i) state.addr[i + 1] += state.addr[i];
}

}  // namespace pack
