/*
 * Compares a name's length, terminating null not counted, with a limit; exactly limit characters
 * still pass.
 */
#include "name_limits.h"

#include <cstdio>
#include <cstring>

namespace cli {

bool fits(const char* what, const char* arg, std::size_t limit) {
    if (std::strlen(arg) <= limit) return true;
    std::printf("%s %s is too long: at most %d characters\n", what, arg, static_cast<int>(limit));
    return false;
}

}  // namespace cli
