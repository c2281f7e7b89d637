#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <stdlib.h>
#include <unistd.h>

namespace fuzz {

namespace {

void remove_scratch();

std::string make_scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "shapefuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    // The routines name their files relative to the current directory, as the
    // programs do (the packer's working file among them).
    std::filesystem::current_path(tmpl);
    std::atexit(remove_scratch);
    return tmpl;
}

void remove_scratch() {
    // Leave the directory first: it cannot be removed while it is the current one
    // on some systems.
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(scratch_dir(), ec);
}

}  // namespace

const std::string& scratch_dir() {
    // Never destroyed, so that the exit handler can still use it.
    static const std::string* dir = new std::string(make_scratch());
    return *dir;
}

std::string put_file(const char* name, const std::uint8_t* data, std::size_t size) {
    scratch_dir();
    std::string path = name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

void check(bool cond, const char* what) {
    if (cond) return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
