// The console on Windows.
//
// Console text goes to the process's console screen (CONOUT$), whatever standard
// output and standard error are redirected to; a process without a console sends it
// to standard error instead. Whether there is a console is asked of the console
// itself (GetConsoleMode), because _isatty is also true for the NUL device.
// The bytes are written as given, without the C runtime's CR LF translation, so a
// "\n\r" reaches the screen or standard error as it does on every other system.
// Text for a console screen is UTF-8 turned into wide characters
// (host/console_windows.h).
#include "console.h"
#include "console_windows.h"
#include "host/format.h"
#include "host/wide_windows.h"

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

namespace cli {

StreamRoute route_for(DWORD file_type, bool has_console_mode) {
    return file_type == FILE_TYPE_CHAR && has_console_mode ? StreamRoute::kWide : StreamRoute::kBytes;
}

StreamRoute route_of(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return StreamRoute::kBytes;
    DWORD mode = 0;
    return route_for(GetFileType(h), GetConsoleMode(h, &mode) != 0);
}

std::size_t whole_characters(const char* text, std::size_t n) {
    // The last lead byte within the last four bytes, and the length it announces.
    for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        const std::size_t length = c >= 0xF5 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
        return length > back && c >= 0xC2 ? n - back : n;
    }
    return n;
}

namespace {

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// Text that is not valid UTF-8 (a name from a file in the ANSI code page) is shown
// in the ANSI code page, as widen takes it.
void write_wide(HANDLE console, const char* text, std::size_t len) {
    if (len == 0) return;
    const std::wstring wide = host::widen(std::string(text, len).c_str());
    const wchar_t* p = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
        DWORD done = 0;
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
        if (!WriteConsoleW(console, p, piece, &done, nullptr) || done == 0) return;
        p += done;
        left -= done;
    }
}

// The pipe that standard output and standard error write into when they are a
// console, and the thread that shows what arrives.
struct Relay {
    HANDLE read = nullptr;
    HANDLE write = nullptr;    // console_printf's own end, written without the C runtime
    HANDLE console = nullptr;  // the screen it all goes to
    HANDLE thread = nullptr;
    std::atomic<bool> waiting{false};  // the thread waits for more (all before is shown)
    bool out = false, err = false;     // which of standard output and error write into it
};
Relay relay;

DWORD WINAPI show_relayed(void*) {
    char buffer[4096 + 4];
    std::size_t held = 0;  // the start of a character cut off by the last read
    for (;;) {
        DWORD got = 0;
        relay.waiting.store(true);
        const BOOL ok = ReadFile(relay.read, buffer + held, 4096, &got, nullptr);
        relay.waiting.store(false);
        if (!ok || got == 0) break;
        const std::size_t have = held + got;
        const std::size_t whole = whole_characters(buffer, have);
        write_wide(relay.console, buffer, whole);
        held = have - whole;
        std::memmove(buffer, buffer + whole, held);
    }
    write_wide(relay.console, buffer, held);
    return 0;
}

// Until what was written so far is on the screen.
void wait_for_relay() {
    if (relay.thread == nullptr) return;
    for (int tries = 0; tries < 1000; ++tries) {
        DWORD available = 0;
        if (!PeekNamedPipe(relay.read, nullptr, 0, nullptr, &available, nullptr)) return;
        if (available == 0 && relay.waiting.load()) return;
        Sleep(1);
    }
}

// At exit: everything written reaches the screen before the process ends.
void end_relay() {
    std::fflush(stdout);
    std::fflush(stderr);
    // The thread sees the end of the pipe once every writing end is closed.
    if (relay.write != nullptr) CloseHandle(relay.write);
    relay.write = nullptr;
    if (relay.out) _close(_fileno(stdout));
    if (relay.err) _close(_fileno(stderr));
    WaitForSingleObject(relay.thread, 5000);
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
    if (relay.write != nullptr) {
        // In order with standard output and error, which go the same way.
        DWORD done = 0;
        while (len > 0 && WriteFile(relay.write, text, static_cast<DWORD>(len), &done, nullptr) && done > 0) {
            text += done;
            len -= done;
        }
        return;
    }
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
    const bool formatted = host::vformat(text, fmt, ap);
    va_end(ap);
    if (formatted) write_console(text.data(), text.size());
}

int console_getche() {
    std::fflush(stdout);
    if (is_console(GetStdHandle(STD_INPUT_HANDLE))) {
        // _getche reads one key from the console without Enter and echoes it, after
        // the question.
        wait_for_relay();
        return _getche();
    }
    int key = read_input_byte();
    if (key >= 0) console_printf("%c", key);
    return key;
}

bool input_is_terminal() { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }

void start_console() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const bool out_wide = route_of(out) == StreamRoute::kWide;
    const bool err_wide = route_of(err) == StreamRoute::kWide;
    if (!out_wide && !err_wide) return;
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 64 * 1024)) return;
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), write, GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        CloseHandle(read);
        CloseHandle(write);
        return;
    }
    // Text mode, as the streams were: every LF still reaches the screen as CR LF.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY | _O_TEXT);
    if (fd < 0) {
        CloseHandle(read);
        CloseHandle(write);
        CloseHandle(own);
        return;
    }
    // The screen's handle of its own: moving the pipe onto the streams' descriptors
    // closes their handles.
    HANDLE screen = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), out_wide ? out : err, GetCurrentProcess(), &screen, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        _close(fd);
        CloseHandle(read);
        CloseHandle(own);
        return;
    }
    relay.read = read;
    relay.write = own;
    relay.console = screen;
    relay.thread = CreateThread(nullptr, 0, show_relayed, nullptr, 0, nullptr);
    if (relay.thread == nullptr) {
        _close(fd);
        CloseHandle(read);
        CloseHandle(own);
        CloseHandle(screen);
        relay.read = relay.write = relay.console = nullptr;
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // One pipe for both keeps their order on the screen. Standard output stays
    // unbuffered, as the C runtime keeps it for a console, so it interleaves with
    // standard error as before.
    if (out_wide) {
        _dup2(fd, _fileno(stdout));
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    if (err_wide) _dup2(fd, _fileno(stderr));
    _close(fd);
    relay.out = out_wide;
    relay.err = err_wide;
    std::atexit(end_relay);
}


}  // namespace cli
