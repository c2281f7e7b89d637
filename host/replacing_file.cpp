#include "host/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)

// Creates a new file of a name not yet taken, stem followed by a number.
int create_temp(const std::string& stem, std::string& name) {
    const unsigned base = static_cast<unsigned>(GetTickCount()) ^ static_cast<unsigned>(_getpid());
    for (unsigned i = 0; i < 1000; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%06u", (base + i) % 1000000u);
        name = stem + suffix;
        int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void take_over_permissions(int, const fs::path&, bool) {}

// Whether name is a device (NUL, COM1, ...) rather than a file on a disk. The
// file system library does not see these names, so the device is asked itself.
bool is_device(const char* name) {
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool device = GetFileType(h) != FILE_TYPE_DISK;
    CloseHandle(h);
    return device;
}

bool sync_file(FILE* f) { return _commit(_fileno(f)) == 0; }

// A stream on a descriptor; the descriptor is closed when that fails.
FILE* stream_on(int fd) {
    FILE* f = _fdopen(fd, "wb");
    if (f == nullptr) _close(fd);
    return f;
}

bool may_write(const std::string& name) { return _access(name.c_str(), 2) == 0; }

bool replace_file(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = EACCES;
    return false;
}

#else

int create_temp(const std::string& stem, std::string& name) {
    name = stem + ".XXXXXX";
    return ::mkstemp(name.data());
}

// The replacement keeps the old file's owner and permissions where it can; a new
// file gets the permissions the umask gives any newly created file.
void take_over_permissions(int fd, const fs::path& old_file, bool existed) {
    struct stat st {};
    if (existed && ::stat(old_file.c_str(), &st) == 0) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give a file away; it stays ours.
        }
        ::fchmod(fd, st.st_mode & 07777);
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
}

// Here a device shows in its file status, which the caller has looked at.
bool is_device(const char*) { return false; }

bool sync_file(FILE* f) { return ::fsync(::fileno(f)) == 0; }

// A stream on a descriptor; the descriptor is closed when that fails.
FILE* stream_on(int fd) {
    FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) ::close(fd);
    return f;
}

bool may_write(const std::string& name) {
    return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0;
}

bool replace_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

#endif

}  // namespace

ReplacingFile::~ReplacingFile() {
    if (!committed_) discard();
}

void ReplacingFile::discard() {
    if (f_ != nullptr) {
        std::fclose(f_);
        f_ = nullptr;
    }
    if (!temp_.empty()) {
        std::remove(temp_.c_str());
        temp_.clear();
    }
}

void ReplacingFile::fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    discard();
}

bool ReplacingFile::open(const char* name) {
    discard();
    committed_ = false;
    error_ = 0;
    target_ = name;

    std::error_code ec;
    const fs::file_status st = fs::status(name, ec);
    const bool exists = fs::exists(st);
    const bool is_link = fs::is_symlink(fs::symlink_status(name, ec));
    if ((exists && !fs::is_regular_file(st)) || (is_link && !exists) || is_device(name)) {
        // A device, a pipe, a directory or a dangling link: there is no file to
        // keep safe, so it is opened as it stands (and a directory fails here).
        errno = 0;
        f_ = std::fopen(name, "wb");
        if (f_ == nullptr) {
            fail();
            return false;
        }
        return true;
    }
    if (is_link) {
        const fs::path real = fs::canonical(name, ec);
        if (ec) {
            errno = ec.value();
            fail();
            return false;
        }
        target_ = real.string();
    }
    // A file the user may not write is not replaced either: it was made read-only
    // to keep it.
    if (exists && !may_write(target_)) {
        errno = EACCES;
        fail();
        return false;
    }

    errno = 0;
    const int fd = create_temp(target_, temp_);
    if (fd < 0) {
        temp_.clear();
        fail();
        return false;
    }
    take_over_permissions(fd, target_, exists);
    f_ = stream_on(fd);
    if (f_ == nullptr) {
        fail();
        return false;
    }
    return true;
}

bool ReplacingFile::commit() {
    if (f_ == nullptr) return false;
    errno = 0;
    if (std::fflush(f_) != 0 || std::ferror(f_) != 0) {
        fail();
        return false;
    }
    if (!temp_.empty() && !sync_file(f_)) {
        fail();
        return false;
    }
    FILE* f = f_;
    f_ = nullptr;
    if (std::fclose(f) != 0) {
        fail();
        return false;
    }
    if (!temp_.empty()) {
        if (!replace_file(temp_, target_)) {
            fail();
            return false;
        }
        temp_.clear();
    }
    committed_ = true;
    return true;
}

}  // namespace host
