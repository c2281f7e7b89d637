// What the whole-program harnesses share: a private scratch directory for the files
// a run reads and writes, and quiet standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The harness's own directory, made on first use, made the current directory and
// removed at exit. Standard output is sent to the null device at the same time,
// since the runs report on it.
const std::string& scratch_dir();

// Writes the bytes to the file name in the scratch directory.
void put_file(const char* name, const std::uint8_t* data, std::size_t size);
inline void put_file(const char* name, const std::vector<std::uint8_t>& bytes) {
    put_file(name, bytes.data(), bytes.size());
}

// The whole content of the file name; empty when it cannot be read.
std::vector<std::uint8_t> get_file(const char* name);

}  // namespace fuzz
