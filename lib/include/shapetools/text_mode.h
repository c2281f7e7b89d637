// Text files in the DOS manner, the same bytes on every system: a line is written
// with CR LF; on reading every CR is dropped and a byte 1A hex (Ctrl-Z) ends the
// file. Index and palette files are read and written by these rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shapetools/bytes.h"

namespace shape {

constexpr std::uint8_t kCtrlZ = 0x1A;

// Reads lines from a text file's bytes.
class TextReader {
public:
    // limit is the size of each read, terminating NUL included, as for fgets: a
    // read takes at most limit - 1 characters, so a longer line comes in pieces.
    // With limit 0 every read takes a whole line, however long.
    TextReader(ByteSpan bytes, std::size_t limit) : bytes_(bytes), limit_(limit) {}

    // The next read: characters up to and including a newline, or as many as a read
    // takes. False at the end of the file, with line left as it was. When a read
    // filled up with the characters of a line and only that line's newline follows,
    // the newline ends the line and is not a read of its own.
    bool read_line(std::string& line);

    // Back to the first byte.
    void rewind() {
        pos_ = 0;
        filled_ = false;
    }

private:
    // The next character after CR removal, or -1 at the end (Ctrl-Z or the last byte).
    int peek();

    ByteSpan bytes_;
    std::size_t limit_;
    std::size_t pos_ = 0;
    bool filled_ = false;  // the last read filled up without reaching a newline
};

// text with every "\n" written as CR LF.
std::string dos_text(std::string_view text);

}  // namespace shape
