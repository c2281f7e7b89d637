/*
 * Opens files in binary mode and converts line ends itself. Reads go through next, which latches
 * the end in ended_, so bytes after a Ctrl-Z stay hidden until rewind clears it. Writes are
 * formatted whole, expanded and then written; a failure is kept in failed_ until close reports it.
 */
#include "host/text_file.h"

#include "host/format.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace host {

namespace {
constexpr int kCtrlZ = 0x1A;
}

TextReader::TextReader(const char* name) : file_(File::open(name, "rb")) {}

int TextReader::next() {
    if (ended_) return EOF;
    int c;
    do {
        c = std::getc(file_.get());
    } while (c == '\r');
    if (c == EOF || c == kCtrlZ) {
        ended_ = true;
        return EOF;
    }
    return c;
}

bool TextReader::read_line(char* buf, int n) {
    if (n <= 0) return false;
    int len = 0;
    while (len < n - 1) {
        int c = next();
        if (c == EOF) break;
        buf[len++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // With n equal to 1 only the NUL fits, so the call succeeds with an empty string and reads
    // nothing.
    if (len == 0 && n > 1) return false;
    buf[len] = '\0';
    return true;
}

void TextReader::rewind() {
    std::rewind(file_.get());
    ended_ = false;
}

TextWriter::TextWriter(const char* name) : file_(File::open(name, "wb")) {}

void TextWriter::print(const char* fmt, ...) {
    if (!file_) return;
    std::string text;
    std::va_list ap;
    va_start(ap, fmt);
    const bool formatted = vformat(text, fmt, ap);
    va_end(ap);
    if (!formatted) {
        failed_ = true;
        return;
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    if (!write_bytes(file_.get(), out.data(), out.size())) failed_ = true;
}

bool TextWriter::close() {
    bool ok = file_.close();
    return ok && !failed_;
}

}  // namespace host
