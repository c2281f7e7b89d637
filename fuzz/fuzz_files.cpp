#include "fuzz_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

namespace fuzz {

namespace {

void remove_scratch();

#ifdef _WIN32
// A new directory of a name not yet taken, like mkdtemp.
bool make_temp_dir(std::string& tmpl) {
    const std::string stem = tmpl.substr(0, tmpl.size() - 6);
    for (unsigned i = 0; i < 1000; ++i) {
        char suffix[8];
        const auto n = static_cast<unsigned>(GetTickCount() + GetCurrentProcessId()) + i;
        std::snprintf(suffix, sizeof suffix, "%06u", n % 1000000u);
        tmpl = stem + suffix;
        if (CreateDirectoryA(tmpl.c_str(), nullptr)) return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}
constexpr const char* kNullDevice = "NUL";
#else
bool make_temp_dir(std::string& tmpl) { return ::mkdtemp(tmpl.data()) != nullptr; }
constexpr const char* kNullDevice = "/dev/null";
#endif

std::string make_scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "shapefuzz-XXXXXX").string();
    if (!make_temp_dir(tmpl)) {
        std::perror("mkdtemp");
        std::abort();
    }
    if (std::freopen(kNullDevice, "w", stdout) == nullptr) std::abort();
    // The runs name their files relative to the current directory, as the programs
    // do (the packer's working file among them).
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

void put_file(const char* name, const std::uint8_t* data, std::size_t size) {
    scratch_dir();
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", name);
        std::abort();
    }
}

std::vector<std::uint8_t> get_file(const char* name) {
    // A directory opens on some systems and then reads as nothing.
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return bytes;
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

}  // namespace fuzz
