/*
 * Reads, maps, writes and patches files straight through POSIX calls, reporting failures as errno
 * values, with 0 for success. Reading and mapping share open_regular, which turns away anything
 * but regular files, and writes go through write_all, which carries on after short or interrupted
 * calls. Output is written over the existing file in place, without truncating at open, so the
 * length is put right afterwards: by OutputFile in close, by RewrittenFile in each rewrite. The
 * classes own their descriptor or mapping, and calling open again first closes the one held.
 */
#include "host/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Opens name for reading, only when it is a regular file. Opened without blocking,
// so that a pipe without a writer is refused at once rather than waited on; the
// type is then checked on the open file.
int open_regular(const char* name, int& fd, std::uint64_t& size) {
    fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (error != 0) {
        ::close(fd);
        fd = -1;
        return error;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

// Reads n bytes from fd at its position into p; short only at the end of the file.
int read_all(int fd, std::uint8_t* p, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        const ssize_t k = ::read(fd, p + got, n - got);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return errno;
        if (k == 0) break;
        got += static_cast<std::size_t>(k);
    }
    return 0;
}

// With pos negative the bytes go to the descriptor's own position, otherwise to pos onwards,
// leaving that position alone. If 10 bytes are due at 100 and the system takes 4, the next turn
// writes 6 at 104.
int write_all(int fd, const std::uint8_t* p, std::size_t n, std::int64_t pos = -1) {
    while (n > 0) {
        const ssize_t k = pos < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, static_cast<off_t>(pos));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return errno;
        // Nothing taken and no error: without this the loop might never end.
        if (k == 0) return EIO;
        p += k;
        n -= static_cast<std::size_t>(k);
        if (pos >= 0) pos += k;
    }
    return 0;
}

}  // namespace

// An error of 0 reads as an I/O error, so that a failure is never described as a success.
const char* reason(int error) { return std::strerror(error != 0 ? error : EIO); }

int read_file(const char* name, FileBytes& out, std::uint64_t limit) {
    int fd = -1;
    std::uint64_t size = 0;
    if (const int error = open_regular(name, fd, size); error != 0) return error;
    // One read of the length the file has; a file that grew meanwhile is read to
    // the length it had.
    const auto want = static_cast<std::size_t>(std::min(size, limit));
    // At least one byte is allocated, so an empty file still gives a non-null pointer, with size
    // 0.
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(want, 1));
    std::size_t got = 0;
    const int error = read_all(fd, bytes.get(), want, got);
    ::close(fd);
    if (error != 0) return error;
    // out changes only here, after the whole read succeeded; on failure it keeps what it held.
    out.data_ = std::move(bytes);
    out.size_ = got;
    return 0;
}

MappedFile::~MappedFile() { close(); }

void MappedFile::close() {
    if (mapping_ != nullptr) ::munmap(mapping_, size_);
    mapping_ = nullptr;
    data_ = nullptr;
    size_ = 0;
}

int MappedFile::open(const char* name, std::uint64_t limit) {
    close();
    int fd = -1;
    std::uint64_t size = 0;
    if (const int error = open_regular(name, fd, size); error != 0) return error;
    const auto length = static_cast<std::size_t>(std::min(size, limit));
    int error = 0;
    // mmap refuses a length of 0, so an empty file opens successfully with no mapping and data_
    // null. The mapping outlives the descriptor, which is closed either way.
    if (length > 0) {
        void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            error = errno;
        } else {
            mapping_ = p;
            data_ = static_cast<const std::uint8_t*>(p);
            size_ = length;
        }
    }
    ::close(fd);
    return error;
}

int OutputFile::open(const char* name) {
    close();
    written_ = 0;
    // No O_TRUNC: the old contents stay until written over, and close cuts off what is left. With
    // 100 bytes there before and 60 written, close shortens the file to 60.
    fd_ = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    return fd_ < 0 ? errno : 0;
}

int OutputFile::write(ByteSpan bytes) {
    if (fd_ < 0) return EBADF;
    written_ += bytes.size();
    return write_all(fd_, bytes.data(), bytes.size());
}

int OutputFile::close() {
    if (fd_ < 0) return 0;
    int error = 0;
    // A regular file that was longer is cut to the new length; a device is left be.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) > written_ &&
        ::ftruncate(fd_, static_cast<off_t>(written_)) != 0)
        error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    return error;
}

WriteResult overwrite_file(const char* name, ByteSpan bytes) {
    WriteResult r;
    OutputFile f;
    r.error = f.open(name);
    if (r.error != 0) return r;
    // Tells the caller that a later error came after the file was opened, when its contents may
    // already have changed.
    r.opened = true;
    r.error = f.write(bytes);
    // Closed even after a failed write, whose error then takes precedence over that of the close.
    const int closed = f.close();
    if (r.error == 0) r.error = closed;
    return r;
}

// True when writing to name can touch no other name's file: nothing is there, or a regular file
// with a single link. lstat doesn't follow a symbolic link, so one gives false.
bool names_its_own_file(const char* name) {
    struct stat st {};
    if (::lstat(name, &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

void remove_partial(const char* name) {
    struct stat st {};
    if (::lstat(name, &st) == 0 && S_ISREG(st.st_mode)) ::unlink(name);
}

void remove_file(const char* name) { ::unlink(name); }

OutputKind output_kind(const char* name) {
    struct stat st {};
    if (::lstat(name, &st) != 0) return OutputKind::kNone;
    // For a link, st is refilled from its target, so a link to a device counts as a device; a
    // dangling link is taken.
    if (S_ISLNK(st.st_mode) && ::stat(name, &st) != 0) return OutputKind::kTaken;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return OutputKind::kDevice;
    return OutputKind::kTaken;
}

int RewrittenFile::open(const char* name) {
    close();
    fd_ = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return errno;
    struct stat st {};
    regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    // -1 marks the length as unknown, which makes the first rewrite cut the file.
    held_ = -1;
    return 0;
}

int RewrittenFile::rewrite(ByteSpan bytes) {
    if (fd_ < 0) return EBADF;
    if (const int error = write_all(fd_, bytes.data(), bytes.size(), 0); error != 0) return error;
    const auto length = static_cast<std::int64_t>(bytes.size());
    // Cut only when older bytes may lie past the new end. Rewrites of 50, 80 and 30 bytes truncate
    // at the first and the third; the second merely extends the file.
    if (regular_ && (held_ < 0 || held_ > length) && ::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        return errno;
    held_ = length;
    return 0;
}

void RewrittenFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int PatchFile::open(const char* name) {
    close();
    // Without O_CREAT, a missing file is an error here.
    fd_ = ::open(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return errno;
    struct stat st {};
    int error = 0;
    if (::fstat(fd_, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (error != 0) close();
    return error;
}

int PatchFile::write_at(std::int64_t pos, ByteSpan bytes) {
    if (fd_ < 0) return EBADF;
    // write_all would take a negative pos as the descriptor's current position, so it is refused
    // first.
    if (pos < 0) return EINVAL;
    return write_all(fd_, bytes.data(), bytes.size(), pos);
}

int PatchFile::close() {
    if (fd_ < 0) return 0;
    const int r = ::close(fd_);
    fd_ = -1;
    return r != 0 ? errno : 0;
}

}  // namespace host
