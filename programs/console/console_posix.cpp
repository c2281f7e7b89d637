#include "console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

// The terminal, or standard error when there is none.
FILE* console_stream() {
    static FILE* stream = [] {
        FILE* tty = std::fopen("/dev/tty", "w");
        return tty != nullptr ? tty : stderr;
    }();
    return stream;
}

}  // namespace

int read_input_byte() {
    unsigned char c;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n == 0) return -1;
        if (errno != EINTR) return -1;
    }
}

namespace {

// Restores the terminal settings on every way out of the raw read.
class RawMode {
public:
    explicit RawMode(int fd) : fd_(fd) {
        ok_ = ::tcgetattr(fd_, &saved_) == 0;
        if (!ok_) return;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ok_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    ~RawMode() {
        if (ok_) ::tcsetattr(fd_, TCSANOW, &saved_);
    }

private:
    int fd_;
    termios saved_{};
    bool ok_ = false;
};

}  // namespace

void console_printf(const char* fmt, ...) {
    // Standard output may share the screen: show what it holds first.
    std::fflush(stdout);
    FILE* out = console_stream();
    std::va_list ap;
    va_start(ap, fmt);
    std::vfprintf(out, fmt, ap);
    va_end(ap);
    std::fflush(out);
}

int console_getche() {
    std::fflush(stdout);
    int key;
    if (::isatty(STDIN_FILENO)) {
        RawMode raw(STDIN_FILENO);
        key = read_input_byte();
    } else {
        key = read_input_byte();
    }
    if (key >= 0) console_printf("%c", key);
    return key;
}

bool input_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }

void start_console() {}


}  // namespace cli
