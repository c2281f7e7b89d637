#include "host/text_file.h"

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
    char small[256];
    std::va_list ap;
    va_start(ap, fmt);
    std::va_list ap2;
    va_copy(ap2, ap);
    int len = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string big;
    const char* text = small;
    if (len < 0) {
        failed_ = true;
        va_end(ap2);
        return;
    }
    if (static_cast<std::size_t>(len) >= sizeof small) {
        big.resize(static_cast<std::size_t>(len) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, ap2);
        text = big.c_str();
    }
    va_end(ap2);
    std::string out;
    out.reserve(static_cast<std::size_t>(len) + 8);
    for (int i = 0; i < len; ++i) {
        if (text[i] == '\n') out.push_back('\r');
        out.push_back(text[i]);
    }
    if (!write_bytes(file_.get(), out.data(), out.size())) failed_ = true;
}

bool TextWriter::close() {
    bool ok = file_.close();
    return ok && !failed_;
}

}  // namespace host
