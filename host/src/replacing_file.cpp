#include "host/replacing_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "host/path.h"
#include "host/program.h"

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include "host/wide_windows.h"
#else
#include <unistd.h>
#endif

namespace host {

namespace {

namespace fs = std::filesystem;

// Bytes gathered before a write.
constexpr std::size_t kBufferSize = 256 * 1024;

bool is_separator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}


#if defined(_WIN32)

// Creates a new file of a name not yet taken, stem followed by a number. It is
// opened so that it may be deleted while open (FILE_SHARE_DELETE): an interruption
// removes it from the console's handler thread while the program still writes it,
// and Windows refuses to delete a file opened without that share mode.
int create_temp(const std::string& stem, std::string& name, bool) {
    const unsigned base = static_cast<unsigned>(GetTickCount()) ^ static_cast<unsigned>(_getpid());
    // Shared by the threads that make temporaries, so that each tries numbers of
    // its own.
    static std::atomic<unsigned> tried{0};
    for (unsigned i = 0; i < 1000; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%06u", (base + tried.fetch_add(1)) % 1000000u);
        name = stem + suffix;
        const HANDLE h = CreateFileW(widen(name.c_str()).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            // The C runtime's errno values for what opening would report.
            switch (error) {
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
            case ERROR_WRITE_PROTECT: errno = EACCES; break;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_NAME:
            case ERROR_BAD_PATHNAME:
            case ERROR_INVALID_DRIVE: errno = ENOENT; break;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
            case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
            default: errno = EIO; break;
            }
            return -1;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            DeleteFileW(widen(name.c_str()).c_str());
            errno = EMFILE;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

void take_over_permissions(int, const std::string&, bool) {}

// Whether name is a device (NUL, COM1, ...) rather than a file on a disk. The
// file system library does not see these names, so the device is asked itself.
bool is_device(const char* name) {
    HANDLE h = CreateFileW(widen(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool device = GetFileType(h) != FILE_TYPE_DISK;
    CloseHandle(h);
    return device;
}

int open_direct(const char* name) {
    return _wopen(widen(name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

int write_some(int fd, const std::uint8_t* p, std::size_t n) {
    return _write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}

int write_at_pos(int fd, std::int64_t pos, const std::uint8_t* p, std::size_t n) {
    if (_lseeki64(fd, pos, SEEK_SET) < 0) return -1;
    return write_some(fd, p, n);
}

bool sync_file(int fd) { return _commit(fd) == 0; }
int close_fd(int fd) { return _close(fd); }
void remove_file(const std::string& name) { _wunlink(widen(name.c_str()).c_str()); }

bool may_write(const std::string& name) { return _waccess(widen(name.c_str()).c_str(), 2) == 0; }

bool replace_file(const std::string& from, const std::string& to) {
    if (MoveFileExW(widen(from.c_str()).c_str(), widen(to.c_str()).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = EACCES;
    return false;
}

// Makes a new file of name, shared for deletion as create_temp's are.
int create_new(const std::string& name) {
    const HANDLE h = CreateFileW(widen(name.c_str()).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        DeleteFileW(widen(name.c_str()).c_str());
        errno = EMFILE;
    }
    return fd;
}

std::string folder_suffix() {
    static std::atomic<unsigned> tried{0};
    const unsigned base = static_cast<unsigned>(GetTickCount()) ^ static_cast<unsigned>(_getpid());
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06u", (base + tried.fetch_add(1)) % 1000000u);
    return suffix;
}

bool make_dir(const std::string& name) { return _wmkdir(widen(name.c_str()).c_str()) == 0; }
void remove_dir(const std::string& name) { RemoveDirectoryW(widen(name.c_str()).c_str()); }

// Renames folder from to to, which must not be there.
bool rename_folder(const std::string& from, const std::string& to) {
    if (MoveFileExW(widen(from.c_str()).c_str(), widen(to.c_str()).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EACCES;
    return false;
}

#else

// A suffix of six letters and digits, different on every call (on any thread): a
// counter mixed with the process's number and the time it started.
std::string temp_suffix() {
    // Shared by the threads that make temporaries: each call takes a step of its own.
    static const std::uint64_t start = (static_cast<std::uint64_t>(::getpid()) << 32) ^
                                       static_cast<std::uint64_t>(std::time(nullptr)) ^
                                       reinterpret_cast<std::uintptr_t>(&start);
    static std::atomic<std::uint64_t> steps{0};
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t z = start + (steps.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::string suffix = ".";
    for (int i = 0; i < 6; ++i, z /= 62) suffix += kLetters[z % 62];
    return suffix;
}

// Creates a new file of a name not yet taken, stem and a suffix. A file that
// replaces none gets the permissions the umask gives any new file (the system
// applies it); one that replaces a file starts private and takes that file's
// permissions before anything is written to it.
int create_temp(const std::string& stem, std::string& name, bool replaces) {
    for (int i = 0; i < 100; ++i) {
        name = stem + temp_suffix();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The replacement keeps the old file's owner and permissions where it can.
void take_over_permissions(int fd, const std::string& old_file, bool existed) {
    struct stat st {};
    if (!existed || ::stat(old_file.c_str(), &st) != 0) return;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Only a privileged process may give a file away; it stays ours.
    }
    ::fchmod(fd, st.st_mode & 07777);
}

// Here a device shows in its file status, which the caller has looked at.
bool is_device(const char*) { return false; }

int open_direct(const char* name) { return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

int write_some(int fd, const std::uint8_t* p, std::size_t n) {
    return static_cast<int>(::write(fd, p, std::min<std::size_t>(n, 1u << 30)));
}

int write_at_pos(int fd, std::int64_t pos, const std::uint8_t* p, std::size_t n) {
    return static_cast<int>(::pwrite(fd, p, std::min<std::size_t>(n, 1u << 30), static_cast<off_t>(pos)));
}

bool sync_file(int fd) { return ::fsync(fd) == 0; }
int close_fd(int fd) { return ::close(fd); }
void remove_file(const std::string& name) { ::unlink(name.c_str()); }

bool may_write(const std::string& name) {
    return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0;
}

bool replace_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Makes a new file of name, with the permissions the umask gives.
int create_new(const std::string& name) { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

std::string folder_suffix() { return temp_suffix(); }
bool make_dir(const std::string& name) { return ::mkdir(name.c_str(), 0777) == 0; }
void remove_dir(const std::string& name) { ::rmdir(name.c_str()); }

// Renames folder from to to, which must not be there: a folder that appeared there
// meanwhile is not replaced, where the system can promise it.
bool rename_folder(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

#endif

// Writes all n bytes, at pos or (pos < 0) at the file's position. Returns 0 or the
// errno value.
int write_fully(int fd, std::int64_t pos, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const int k = pos < 0 ? write_some(fd, p, n) : write_at_pos(fd, pos, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return errno != 0 ? errno : EIO;
        if (k == 0) return EIO;
        p += k;
        n -= static_cast<std::size_t>(k);
        if (pos >= 0) pos += k;
    }
    return 0;
}

}  // namespace

ReplacingFile::~ReplacingFile() {
    if (!committed_) discard();
}

void ReplacingFile::discard() {
    if (fd_ >= 0) {
        close_fd(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        remove_file(temp_);
        keep_if_interrupted(ticket_);
        ticket_ = nullptr;
        temp_.clear();
    }
}

int ReplacingFile::fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    discard();
    return error_;
}

namespace {

// Where the bytes for name go: a temporary beside target, or (direct) name itself.
struct Destination {
    bool direct = false;
    bool exists = false;  // a file of the target's name is there to be replaced
    std::string target;
};

// Works out where a replacement of name goes. Returns 0 or the errno value.
int find_destination(const std::string& name, Destination& d) {
    std::error_code ec;
    fs::path path;
    try {
        path = path_of(name);
    } catch (const std::exception&) {
        return EILSEQ;  // a name the system's calls cannot take
    }
    const fs::file_status st = fs::status(path, ec);
    const bool exists = fs::exists(st);
    const bool is_link = fs::is_symlink(fs::symlink_status(path, ec));
    d = Destination{};
    d.target = name;
    if ((exists && !fs::is_regular_file(st)) || (is_link && !exists) || is_device(name.c_str())) {
        // A device, a pipe, a directory or a dangling link: there is no file to
        // keep safe, so it is opened as it stands (and a directory fails there).
        d.direct = true;
        return 0;
    }
    if (is_link) {
        const fs::path real = fs::canonical(path, ec);
        if (ec) return ec.value();
        d.target = name_of(real);
    }
    // A file the user may not write is not replaced either: it was made read-only
    // to keep it.
    if (exists && !may_write(d.target)) return EACCES;
    d.exists = exists;
    return 0;
}

// Makes a temporary for target and lists it for removal on an interruption, as one
// step that an interruption does not split. Returns the descriptor, or -1 with
// errno set.
int open_listed_temp(const std::string& target, bool replaces, std::string& temp, Removal*& ticket) {
    const HoldInterruptions hold;
    if (hold.interrupted()) {
        errno = EINTR;
        return -1;
    }
    errno = 0;
    const int fd = create_temp(target, temp, replaces);
    if (fd < 0) {
        temp.clear();
        return -1;
    }
    ticket = remove_if_interrupted(temp);
    report_phase("writing temporaries");
    return fd;
}

// The same for a file made under its own name in the run's new folder.
int open_listed_new(const std::string& name, Removal*& ticket) {
    const HoldInterruptions hold;
    if (hold.interrupted()) {
        errno = EINTR;
        return -1;
    }
    errno = 0;
    const int fd = create_new(name);
    if (fd < 0) return -1;
    ticket = remove_if_interrupted(name);
    report_phase("writing temporaries");
    return fd;
}

}  // namespace

int ReplacingFile::open(const char* name, Sync sync) {
    discard();
    sync_ = sync == Sync::kYes;
    committed_ = false;
    error_ = 0;
    buffered_ = 0;
    written_ = 0;
    target_ = name;
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);

    Destination d;
    if (const int error = find_destination(target_, d); error != 0) return fail(error);
    if (d.direct) {
        errno = 0;
        fd_ = open_direct(name);
        return fd_ < 0 ? fail(errno) : 0;
    }
    target_ = d.target;
    fd_ = open_listed_temp(target_, d.exists, temp_, ticket_);
    if (fd_ < 0) return fail(errno);
    take_over_permissions(fd_, target_, d.exists);
    return 0;
}

int ReplacingFile::flush() {
    if (error_ != 0) return error_;
    if (fd_ < 0) return fail(EBADF);
    if (buffered_ == 0) return 0;
    const int error = write_fully(fd_, -1, buffer_.get(), buffered_);
    written_ += static_cast<std::int64_t>(buffered_);
    buffered_ = 0;
    return error != 0 ? fail(error) : 0;
}

int ReplacingFile::write(std::span<const std::uint8_t> bytes) {
    if (error_ != 0) return error_;
    if (fd_ < 0) return fail(EBADF);
    if (buffered_ + bytes.size() > kBufferSize) {
        if (flush() != 0) return error_;
        if (bytes.size() >= kBufferSize) {
            const int error = write_fully(fd_, -1, bytes.data(), bytes.size());
            written_ += static_cast<std::int64_t>(bytes.size());
            return error != 0 ? fail(error) : 0;
        }
    }
    if (bytes.empty()) return 0;  // an empty span may have no address to copy from
    std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
    buffered_ += bytes.size();
    return 0;
}

int ReplacingFile::write_at(std::int64_t pos, std::span<const std::uint8_t> bytes) {
    if (flush() != 0) return error_;
    if (pos < 0) return fail(EINVAL);
    const int error = write_fully(fd_, pos, bytes.data(), bytes.size());
    return error != 0 ? fail(error) : 0;
}

int ReplacingFile::finish() {
    if (error_ != 0) return error_;
    if (fd_ < 0) return 0;  // finished before
    if (flush() != 0) return error_;
    errno = 0;
    if (sync_ && !temp_.empty() && !sync_file(fd_)) return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (close_fd(fd) != 0) return fail(errno);
    return 0;
}

int ReplacingFile::commit() {
    if (committed_) return 0;
    if (finish() != 0) return error_;
    if (!temp_.empty()) {
        report_phase("renaming");
        errno = 0;
        if (!replace_file(temp_, target_)) return fail(errno);
        keep_if_interrupted(ticket_);
        ticket_ = nullptr;
        temp_.clear();
        report_phase("done");
    }
    committed_ = true;
    return 0;
}

void StagedFile::take(StagedFile& other) noexcept {
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    existed_ = other.existed_;
    in_new_folder_ = other.in_new_folder_;
    ticket_ = other.ticket_;
    other.target_.clear();
    other.temp_.clear();
    other.existed_ = false;
    other.in_new_folder_ = false;
    other.ticket_ = nullptr;
}

void StagedFile::drop() {
    if (!temp_.empty()) {
        remove_file(temp_);
        keep_if_interrupted(ticket_);
        temp_.clear();
    } else if (in_new_folder_ && ticket_ != nullptr) {
        remove_file(target_);
        keep_if_interrupted(ticket_);
    }
    ticket_ = nullptr;
    target_.clear();
    existed_ = false;
    in_new_folder_ = false;
}

int StagedFile::write(const std::string& name, std::span<const std::uint8_t> bytes, Known known, bool devices) {
    drop();
    int fd = -1;
    if (const int error = StagedFiles::open_file(name, known, devices, *this, fd); error != 0) {
        drop();
        return error;
    }
    int error = write_fully(fd, -1, bytes.data(), bytes.size());
    if (close_fd(fd) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) drop();
    return error;
}

StagedFiles::~StagedFiles() {
    if (stream_fd_ >= 0 || !stream_.empty()) drop_stream(0);
    remove_temps();
    drop_folder();
}

int StagedFiles::make_folder(const std::string& folder) {
    drop_folder();
    std::string name = folder;
    while (name.size() > 1 && is_separator(name.back())) name.pop_back();
    const HoldInterruptions hold;
    if (hold.interrupted()) return EINTR;
    for (int i = 0; i < 100; ++i) {
        std::string staging = name + folder_suffix();
        errno = 0;
        if (make_dir(staging)) {
            folder_ = std::move(name);
            staging_ = std::move(staging);
            folder_ticket_ = remove_folder_if_interrupted(staging_);
            return 0;
        }
        if (errno != EEXIST) return errno != 0 ? errno : EIO;
    }
    return EEXIST;
}

void StagedFiles::drop_folder() {
    if (staging_.empty()) return;
    remove_dir(staging_);
    keep_if_interrupted(folder_ticket_);
    folder_ticket_ = nullptr;
    staging_.clear();
    folder_.clear();
}

void StagedFiles::remove_temps() {
    for (StagedFile& f : files_) f.drop();
}

int StagedFiles::open_file(const std::string& name, Known known, bool devices, StagedFile& f, int& fd) {
    f.drop();
    f.target_ = name;
    fd = -1;
    if (known == Known::kInNewFolder) {
        fd = open_listed_new(name, f.ticket_);
        if (fd < 0) return errno != 0 ? errno : EIO;
        f.in_new_folder_ = true;
        return 0;
    }
    if (known == Known::kNothing) {
        Destination d;
        if (const int error = find_destination(name, d); error != 0) return error;
        if (d.direct) {
            if (!devices) return StagedFile::kNotHere;
            errno = 0;
            fd = open_direct(name.c_str());
            if (fd < 0) return errno != 0 ? errno : EIO;
            f.existed_ = true;  // a device: nothing of this run to remove
            return 0;
        }
        f.target_ = d.target;
        f.existed_ = d.exists;
    }
    fd = open_listed_temp(f.target_, f.existed_, f.temp_, f.ticket_);
    if (fd < 0) return errno != 0 ? errno : EIO;
    take_over_permissions(fd, f.target_, f.existed_);
    return 0;
}

int StagedFiles::add(const std::string& name, std::span<const std::uint8_t> bytes, Known known) {
    StagedFile f;
    if (const int error = f.write(name, bytes, known); error != 0) return error;
    files_.push_back(std::move(f));
    return 0;
}

int StagedFiles::drop_stream(int error) {
    if (stream_fd_ >= 0) close_fd(stream_fd_);
    stream_fd_ = -1;
    stream_.drop();
    stream_buffer_ = {};
    if (stream_error_ == 0) stream_error_ = error != 0 ? error : EIO;
    return stream_error_;
}

int StagedFiles::begin(const std::string& name, Known known) {
    stream_error_ = 0;
    stream_buffer_.clear();
    stream_buffer_.reserve(kBufferSize);
    if (const int error = open_file(name, known, true, stream_, stream_fd_); error != 0) return drop_stream(error);
    return 0;
}

int StagedFiles::append(std::span<const std::uint8_t> bytes) {
    if (stream_error_ != 0) return stream_error_;
    if (stream_fd_ < 0) return drop_stream(EBADF);
    if (stream_buffer_.size() + bytes.size() > kBufferSize) {
        if (const int error = write_fully(stream_fd_, -1, stream_buffer_.data(), stream_buffer_.size()); error != 0)
            return drop_stream(error);
        stream_buffer_.clear();
        if (bytes.size() >= kBufferSize) {
            const int error = write_fully(stream_fd_, -1, bytes.data(), bytes.size());
            return error != 0 ? drop_stream(error) : 0;
        }
    }
    stream_buffer_.insert(stream_buffer_.end(), bytes.begin(), bytes.end());
    return 0;
}

int StagedFiles::end() {
    if (stream_error_ != 0) return stream_error_;
    if (stream_fd_ < 0) return drop_stream(EBADF);
    if (const int error = write_fully(stream_fd_, -1, stream_buffer_.data(), stream_buffer_.size()); error != 0)
        return drop_stream(error);
    const int fd = stream_fd_;
    stream_fd_ = -1;
    if (close_fd(fd) != 0) return drop_stream(errno != 0 ? errno : EIO);
    files_.push_back(std::move(stream_));
    stream_buffer_ = {};
    return 0;
}

int StagedFiles::commit(std::string& failed) {
    report_phase("renaming");
    // The files made by this run, listed for removal until all have their names.
    std::vector<Removal*> made;
    auto undo = [&](std::size_t upto) {
        for (std::size_t k = 0; k < upto; ++k)
            if (!files_[k].existed_ && files_[k].temp_.empty()) remove_file(files_[k].target_);
        const HoldInterruptions hold;
        for (Removal* t : made) keep_if_interrupted(t);
        remove_temps();
        files_.clear();
        drop_folder();
    };
    for (std::size_t i = 0; i < files_.size(); ++i) {
        StagedFile& f = files_[i];
        if (f.temp_.empty()) continue;  // a device, written already, or in the new folder
        if (!f.existed_) {
            const HoldInterruptions hold;
            if (hold.interrupted()) {
                failed = f.target_;
                undo(i);
                return EINTR;
            }
            made.push_back(remove_if_interrupted(f.target_));
        }
        errno = 0;
        if (!replace_file(f.temp_, f.target_)) {
            const int error = errno != 0 ? errno : EIO;
            failed = f.target_;
            undo(i);
            return error;
        }
        keep_if_interrupted(f.ticket_);
        f.ticket_ = nullptr;
        f.temp_.clear();
    }
    {
        // All have their names, the new folder last: the new files stay, all of
        // them or (interrupted before this) none.
        const HoldInterruptions hold;
        if (!staging_.empty()) {
            errno = 0;
            if (hold.interrupted() || !rename_folder(staging_, folder_)) {
                const int error = hold.interrupted() ? EINTR : errno != 0 ? errno : EIO;
                failed = folder_;
                undo(files_.size());
                return error;
            }
            for (StagedFile& f : files_) {
                if (!f.in_new_folder_) continue;
                keep_if_interrupted(f.ticket_);
                f.ticket_ = nullptr;
            }
            keep_if_interrupted(folder_ticket_);
            folder_ticket_ = nullptr;
            staging_.clear();
        }
        for (Removal* t : made) keep_if_interrupted(t);
    }
    files_.clear();
    report_phase("done");
    return 0;
}

}  // namespace host
