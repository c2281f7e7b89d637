/*
 * Checks a working file by its length alone, then drops its head.
 */
#include "classic/packer.h"

namespace pack {

bool working_file_icon(shape::ByteSpan file, shape::ByteSpan& icon) {
    const auto length = static_cast<std::int64_t>(file.size());
    // A bare head passes and gives an empty icon.
    if (length < shape::kOneIconHead || length - shape::kOneIconHead > kMaxIconSize) return false;
    icon = file.subspan(static_cast<std::size_t>(shape::kOneIconHead));
    return true;
}

}  // namespace pack
