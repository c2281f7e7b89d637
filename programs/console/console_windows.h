// The Windows console's side of standard output and standard error.
//
// The C runtime writes text to a console as bytes, one character at a time, which
// the console reads in its own code page: UTF-8 names come out garbled, with or
// without `chcp 65001`. So when standard output or standard error is a console,
// start_console routes it through a pipe to a thread that turns the UTF-8 into wide
// characters and shows them with WriteConsoleW; the console text of
// console_printf takes the same way, in order with the rest. When the stream is a
// file, a pipe or NUL, its bytes are written as they are.
#pragma once
#ifdef _WIN32

#include <cstddef>

#include <windows.h>

namespace cli {

enum class StreamRoute {
    kBytes,  // a file, a pipe, a device such as NUL, or no handle: bytes as written
    kWide,   // a console screen: through WriteConsoleW
};

// The route for a stream, from what its handle is: a character device that the
// console takes a mode from is a console (_isatty is also true for NUL, which has
// no console mode).
StreamRoute route_for(DWORD file_type, bool has_console_mode);
// The same asked of the handle itself.
StreamRoute route_of(HANDLE h);

// How many of text's n bytes end on a character boundary of UTF-8: a sequence
// cut off at the end (its lead byte and fewer than all its continuation bytes)
// is left for the next piece of text, so a character split between two writes is
// shown whole.
std::size_t whole_characters(const char* text, std::size_t n);

}  // namespace cli

#endif
