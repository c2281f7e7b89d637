/*
 * Builds a line one byte at a time, dropping each carriage return.
 */
#include "console.h"

#include <cstdio>

namespace cli {

bool read_input_line(std::string& line) {
    std::fflush(stdout);
    line.clear();
    for (;;) {
        const int c = read_input_byte();
        // An unterminated last line still counts: "ab" at end of input returns true, the next call
        // false.
        if (c < 0) return !line.empty();
        if (c == '\n') break;
        if (c != '\r') line.push_back(static_cast<char>(c));
    }
    return true;
}

}  // namespace cli
