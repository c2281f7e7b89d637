// The console on Windows.
//
// Console text goes to the process's console screen (CONOUT$), whatever standard
// output and standard error are redirected to; a process without a console sends it
// to standard error instead. Whether there is a console is asked of the console
// itself (GetConsoleMode), because _isatty is also true for the NUL device.
// The bytes are written as given, without the C runtime's CR LF translation, so a
// "\n\r" reaches the screen or standard error as it does on every other system.
#include "host/console.h"
#include "host/format.h"

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace host {

namespace {

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// The console screen, or INVALID_HANDLE_VALUE when the process has none; then
// standard error is switched to binary mode for the console text.
HANDLE console_output() {
    static HANDLE handle = [] {
        HANDLE h = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE && !is_console(h)) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
        }
        if (h == INVALID_HANDLE_VALUE) _setmode(_fileno(stderr), _O_BINARY);
        return h;
    }();
    return handle;
}

void write_console(const char* text, std::size_t len) {
    HANDLE out = console_output();
    if (out != INVALID_HANDLE_VALUE) {
        while (len > 0) {
            DWORD done = 0;
            if (!WriteConsoleA(out, text, static_cast<DWORD>(len), &done, nullptr) || done == 0)
                return;
            text += done;
            len -= done;
        }
    } else {
        std::fwrite(text, 1, len, stderr);
        std::fflush(stderr);
    }
}

}  // namespace

// Read from standard input's handle without the C runtime's buffering or text
// translation, so that the byte is the one on every other system.
int read_input_byte() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return -1;
    unsigned char c = 0;
    DWORD n = 0;
    if (!ReadFile(in, &c, 1, &n, nullptr) || n != 1) return -1;
    return c;
}

void console_printf(const char* fmt, ...) {
    // Standard output may share the screen: show what it holds first.
    std::fflush(stdout);
    std::string text;
    std::va_list ap;
    va_start(ap, fmt);
    const bool formatted = vformat(text, fmt, ap);
    va_end(ap);
    if (formatted) write_console(text.data(), text.size());
}

int console_getche() {
    std::fflush(stdout);
    if (is_console(GetStdHandle(STD_INPUT_HANDLE))) {
        // _getche reads one key from the console without Enter and echoes it.
        return _getche();
    }
    int key = read_input_byte();
    if (key >= 0) console_printf("%c", key);
    return key;
}

bool input_is_terminal() { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }


}  // namespace host
