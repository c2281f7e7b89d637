/*
 * Joins root, zero-padded number and extension: 7 becomes 0007, while 12345 keeps all five digits.
 */
#include "classic/limits.h"

#include <cstdio>

namespace unpack {

std::string numbered_name(const std::string& root, std::int64_t number, const char* extension) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(number));
    return root + digits + extension;
}

}  // namespace unpack
