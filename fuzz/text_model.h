// A plain model of how the tools read their text files (index and palette files),
// written from the rules of the text mode and sharing no code with the reader:
// every CR is dropped, a byte 1A hex (Ctrl-Z) ends the file, each read takes at
// most 126 characters (reads of 127 bytes, NUL included) up to and including a
// newline, and a read that filled up with 126 characters of a line takes that
// line's newline along when only the newline follows. A read that starts with ';'
// is a comment; any other is an entry, whose name is the read without its newline,
// cut at a NUL byte. Used by the harnesses of the index file (byte-level and
// whole-program) and of the palette file.
//
// A model is meant to be kept and used for input after input: its buffers keep
// their memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz::model {

constexpr std::size_t kTextReadSize = 127;

class TextModel {
public:
    // Reads the text in data, each read of read_size bytes with the NUL (0: reads
    // of whole lines, however long).
    void read(const std::uint8_t* data, std::size_t size, std::size_t read_size = kTextReadSize) {
        chars_.clear();
        reads_.clear();
        if (read_size == 1) return;  // room for the NUL alone
        const std::size_t most = read_size == 0 ? SIZE_MAX : read_size - 1;
        for (std::size_t i = 0; i < size && data[i] != 0x1A; ++i)
            if (data[i] != '\r') chars_.push_back(static_cast<char>(data[i]));
        std::size_t pos = 0;
        while (pos < chars_.size()) {
            std::size_t end = pos;
            bool newline = false;
            while (end < chars_.size() && end - pos < most && !newline) newline = chars_[end++] == '\n';
            reads_.push_back({pos, end - pos});
            pos = end;
            if (!newline && end - reads_.back().begin == most && pos < chars_.size() && chars_[pos] == '\n') ++pos;
        }
    }

    std::size_t reads() const { return reads_.size(); }
    // Read i as the reader gives it.
    std::string_view text(std::size_t i) const { return std::string_view(chars_).substr(reads_[i].begin, reads_[i].size); }
    // Read i up to a NUL byte, as a C string holds it.
    std::string_view c_text(std::size_t i) const {
        const std::string_view t = text(i);
        return t.substr(0, t.find('\0'));
    }
    bool entry(std::size_t i) const { return text(i)[0] != ';'; }
    // The name entry i gives.
    std::string_view name(std::size_t i) const {
        std::string_view n = c_text(i);
        if (!n.empty() && n.back() == '\n') n.remove_suffix(1);
        return n;
    }

private:
    struct Read {
        std::size_t begin;
        std::size_t size;
    };
    std::string chars_;
    std::vector<Read> reads_;
};

}  // namespace fuzz::model
