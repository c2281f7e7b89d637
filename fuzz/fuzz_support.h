// What the harnesses share: a private scratch directory for the files the routines
// read and write, and quiet standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The harness's own directory, made on first use, made the current directory and
// removed at exit. Standard output is sent to /dev/null at the same time, since the
// routines report on it.
const std::string& scratch_dir();

// Writes the bytes to the file name in the scratch directory; returns name.
std::string put_file(const char* name, const std::uint8_t* data, std::size_t size);

// The whole content of the file name; empty when it cannot be read.
std::vector<std::uint8_t> get_file(const char* name);

// Aborts with a message when cond is false, so the fuzzer records a finding.
void check(bool cond, const char* what);

}  // namespace fuzz
