// The index file: a text file listing bitmap files, one name a line. A line that
// starts with ';' is a comment; any other line is an entry, the name being the line
// without its newline (no quoting, no trimming of spaces). Entry k becomes icon k
// of the shape file.
#pragma once

#include <cstdint>
#include <string>

#include "shapetools/text_mode.h"

namespace pack {


// Whether a line read from the index file names a bitmap: anything but a comment.
inline bool is_entry(const std::string& line) { return line.empty() || line[0] != ';'; }

// The bitmap name an entry gives: the line without its newline, up to a NUL byte
// if the line holds one (a name ends there).
std::string entry_name(const std::string& line);

// First pass: the number of entries from the reader's position to the end (at most
// the largest 32-bit count).
std::int32_t count_entries(shape::TextReader& index);

}  // namespace pack
