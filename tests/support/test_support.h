// Shared helpers for the test suites: a private temporary directory, whole-file
// reads and writes, little-endian byte building, and running a program the way a
// user would, without a terminal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory, removed with everything in it at the end of its scope.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& p, const Bytes& bytes);
void write_file(const std::filesystem::path& p, const std::string& text);
Bytes read_file(const std::filesystem::path& p);
std::string read_text(const std::filesystem::path& p);

// Every entry of a directory, by name: a regular file's bytes, or for anything else
// (a directory, a link, a pipe) a short description of what it is. For showing
// that a run left a directory as it was, or changed only what it should.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

// Little-endian byte building.
void append_u16(Bytes& b, std::uint16_t v);
void append_i32(Bytes& b, std::int32_t v);
void append(Bytes& b, const Bytes& more);

// How much longer than usual programs may take: SHAPETOOLS_TIME_SCALE from the
// environment, at least 1 (a slow wrapper such as Valgrind sets it).
int time_scale();

struct RunResult {
    int status = -1;        // exit status, or -1 when killed by a signal
    int signal = 0;         // the signal that ended it, or 0; on Windows the code of
                            // the unhandled exception that ended it (C0000005 hex
                            // for an access violation), or 0
    bool timed_out = false;  // killed after the time limit
    std::string out;         // standard output, its line ends as "\n" (lf_line_ends)
    std::string raw_out;     // standard output byte for byte
    std::string err;         // standard error
};

// Runs program with args in directory cwd, standard input fed from stdin_bytes,
// in a new session so that it has no controlling terminal (its console text then
// goes to standard error). Killed after timeout_ms times time_scale(). Where the
// environment names a program in SHAPETOOLS_RUN_WRAPPER, that program is run
// instead, with program and args as its arguments (POSIX only): tests/memcheck.sh
// runs everything under Valgrind that way. On Windows the program runs
// without a console, which has the same effect, and ".exe" is added to a program
// path without an extension.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const std::string& stdin_bytes = "",
                      int timeout_ms = 10000);

// Every program of this name on the PATH, in PATH order.
std::vector<std::string> programs_on_path(const std::string& name);
// The first ImageMagick program of this name (convert, identify) on the PATH, or
// empty when there is none.
std::string imagemagick(const std::string& name);
// The first python3 on the PATH that has Pillow, or empty when there is none.
std::string python_with_pillow();

// Text written through a text-mode stream of this system's C runtime (standard
// output, standard error) with its line ends turned back into "\n": on Windows,
// where such a stream writes every "\n" as CR LF, each CR LF becomes "\n" (which
// exactly undoes that); elsewhere the text is returned unchanged.
std::string lf_line_ends(const std::string& text);

}  // namespace testing_support
