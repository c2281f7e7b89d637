/*
 * Cuts names out of index lines and counts the lines that is_entry accepts, holding the count at
 * INT32_MAX instead of overflowing.
 */
#include "shapetools/index_file.h"

#include <cstring>

namespace pack {

std::string entry_name(const std::string& line) {
    std::string name(line.c_str());
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

std::int32_t count_entries(shape::TextReader& index) {
    std::string line;
    std::int32_t count = 0;
    while (index.read_line(line)) {
        if (is_entry(line) && count < INT32_MAX) ++count;
    }
    return count;
}

}  // namespace pack
