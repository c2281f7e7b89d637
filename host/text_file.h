// Text-mode files as the tools have always written and read them, the same bytes on
// every system: a written "\n" becomes CR LF; on reading every CR is dropped and a
// byte 1A hex (Ctrl-Z) ends the file.
#pragma once

#include <cstdio>

#include "host/binary_file.h"

namespace host {

class TextReader {
public:
    // Opens name for reading; check with is_open().
    explicit TextReader(const char* name);
    bool is_open() const { return static_cast<bool>(file_); }

    // Reads like fgets(buf, n, file): at most n - 1 characters, up to and including
    // a newline, then a terminating NUL. A longer line comes in pieces. Returns
    // false, leaving buf untouched, when nothing could be read (end of file).
    bool read_line(char* buf, int n);

    // Back to the first byte of the file.
    void rewind();

private:
    int next();  // the next byte after CR removal, or EOF

    File file_;
    bool ended_ = false;  // Ctrl-Z or end of file seen
};

class TextWriter {
public:
    // Creates or empties name for writing; check with is_open().
    explicit TextWriter(const char* name);
    bool is_open() const { return static_cast<bool>(file_); }

    // printf-style output with every "\n" written as CR LF.
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void print(const char* fmt, ...);

    // Flushes and closes; false when any write failed.
    bool close();

private:
    File file_;
    bool failed_ = false;
};

}  // namespace host
