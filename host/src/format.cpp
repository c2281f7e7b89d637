/*
 * Formats printf-style arguments into a string, by way of a stack buffer when the result is under
 * 256 characters.
 */
#include "host/format.h"

#include <cstdio>

namespace host {

bool vformat(std::string& out, const char* fmt, std::va_list ap) {
    out.clear();
    char small[256];
    std::va_list again;
    // The first vsnprintf uses up ap, so the second pass needs its own copy.
    va_copy(again, ap);
    const int len = std::vsnprintf(small, sizeof small, fmt, ap);
    if (len >= 0 && static_cast<std::size_t>(len) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(len));
    } else if (len >= 0) {
        out.resize(static_cast<std::size_t>(len) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<std::size_t>(len));
    }
    va_end(again);
    return len >= 0;
}

}  // namespace host
