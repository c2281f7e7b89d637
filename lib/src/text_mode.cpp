/*
 * Turns CR LF text into lines ending in a bare newline and back: reading drops every carriage
 * return and stops at Ctrl-Z or the end of the bytes, writing puts one before each newline.
 */
#include "shapetools/text_mode.h"

namespace shape {

int TextReader::peek() {
    while (pos_ < bytes_.size() && bytes_[pos_] == '\r') ++pos_;
    if (pos_ == bytes_.size() || bytes_[pos_] == kCtrlZ) return -1;
    return bytes_[pos_];
}

bool TextReader::read_line(std::string& line) {
    // With limit_ 4, "abc\n" comes back as "abc"; its newline is dropped here, or the next call
    // would return it as an empty line.
    if (filled_ && peek() == '\n') ++pos_;
    filled_ = false;
    if (limit_ == 1 || peek() < 0) return false;
    std::string read;
    for (;;) {
        const int c = peek();
        if (c < 0) break;
        ++pos_;
        read.push_back(static_cast<char>(c));
        if (c == '\n') break;
        if (limit_ != 0 && read.size() == limit_ - 1) {
            filled_ = true;
            break;
        }
    }
    line = std::move(read);
    return true;
}

std::string dos_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace shape
