// Shared helpers for the test suites: a private temporary directory, whole-file
// reads and writes, little-endian byte building, and running a program the way a
// user would, without a terminal.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Little-endian byte building.
void append_u16(Bytes& b, std::uint16_t v);
void append_i32(Bytes& b, std::int32_t v);
void append(Bytes& b, const Bytes& more);

struct RunResult {
    int status = -1;        // exit status, or -1 when killed by a signal
    int signal = 0;         // the signal that ended it, or 0
    bool timed_out = false;  // killed after the time limit
    std::string out;         // standard output
    std::string err;         // standard error
};

// Runs program with args in directory cwd, standard input fed from stdin_bytes,
// in a new session so that it has no controlling terminal (its console text then
// goes to standard error). Killed after timeout_ms.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const std::string& stdin_bytes = "",
                      int timeout_ms = 10000);

}  // namespace testing_support
