/*
 * Deletes a regular file by name, silently ignoring any error.
 */
#include "unpack/output_file.h"

#include <filesystem>
#include <system_error>

namespace unpack {

void remove_partial(const char* name) {
    std::error_code ec;
    // Examines a link itself; status() would report its target.
    const auto status = std::filesystem::symlink_status(name, ec);
    if (!ec && std::filesystem::is_regular_file(status)) std::filesystem::remove(name, ec);
}

}  // namespace unpack
