// The console: text shown straight to the user, outside standard output.
//
// Console text goes to the controlling terminal when one can be opened, otherwise
// to standard error; never to standard output, so redirecting the tools' output
// leaves the console alone. The console is opened on first use and stays open for
// the rest of the run. On Windows the console is the process's console screen
// (console_windows.cpp); elsewhere it is the terminal (console_posix.cpp).
#pragma once

#include <string>

namespace cli {

// Sets up the console, first thing in a program's main: on Windows, standard
// output and standard error that are a console are routed so that the console
// shows their UTF-8 as the characters it is (console_windows.h); elsewhere there
// is nothing to do.
void start_console();

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void console_printf(const char* fmt, ...);

// Reads one key without waiting for Enter and echoes it on the console. When
// standard input is a terminal the key is read from it in raw mode (the terminal's
// settings are restored afterwards; on Windows, when it is a console, through
// _getche); otherwise the key is the first byte of standard input. Returns the
// key, or -1 when there is none (end of input).
int console_getche();

// Whether standard input is a terminal (on Windows, a console), where a person can
// answer a question.
bool input_is_terminal();

// One byte of standard input, read so that nothing past it is taken; -1 at the end
// of input.
int read_input_byte();

// Reads one line of standard input into line, without its line end. False at the
// end of input.
bool read_input_line(std::string& line);

}  // namespace cli
