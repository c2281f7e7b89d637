/*
 * Reads, maps and writes files on Windows through C runtime descriptors and Win32 handles. Names
 * pass through widen before they reach the system. The readers and PatchFile open through
 * open_regular, which turns away whatever is not a regular file; OutputFile and RewrittenFile open
 * without truncating and cut a regular file's surplus tail after the new bytes are in. The int
 * results of opening, reading and writing are errno values, 0 for success. The writing classes
 * hold one descriptor, -1 when closed, and their open closes the former one first.
 */
#include "host/file.h"
#include "host/wide_windows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace host {

std::wstring widen(const char* utf8) {
    // Strictly UTF-8 first (MB_ERR_INVALID_CHARS fails on any invalid sequence
    // rather than putting U+FFFD in its place), else the ANSI code page.
    UINT page = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    // The length -1 makes the count include the terminating zero: "abc" gives 4, and the last
    // resize brings it back to 3.
    int n = MultiByteToWideChar(page, flags, utf8, -1, nullptr, 0);
    if (n <= 0) {
        page = CP_ACP;
        flags = 0;
        n = MultiByteToWideChar(page, flags, utf8, -1, nullptr, 0);
    }
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(page, flags, utf8, -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

std::string narrow(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

namespace {

// Opens name for reading, only when it is a regular file. The system refuses to
// open a directory at all (EACCES): that is told apart, as on other systems.
int open_regular(const char* name, int& fd, std::uint64_t& size, int flags = _O_RDONLY) {
    const std::wstring wide = widen(name);
    fd = _wopen(wide.c_str(), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        // Saved at once, because the attribute query below may change errno.
        const int error = errno;
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return EISDIR;
        return error;
    }
    struct _stati64 st {};
    int error = 0;
    if (_fstati64(fd, &st) != 0)
        error = errno;
    else if ((st.st_mode & _S_IFMT) != _S_IFREG)
        error = (st.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : EINVAL;
    // A refused file is closed here, so the caller owns a descriptor only after a return of 0.
    if (error != 0) {
        _close(fd);
        fd = -1;
        return error;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

// Reaching the end of the file early is no error: the result is 0 and got is less than n.
int read_all(int fd, std::uint8_t* p, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        // _read returns an int, so a request is capped at 1 GiB; 2.5 GiB takes at least three
        // passes.
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(n - got, 1u << 30));
        const int k = _read(fd, p + got, chunk);
        if (k < 0) return errno;
        if (k == 0) break;
        got += static_cast<std::size_t>(k);
    }
    return 0;
}

int write_all(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30));
        const int k = _write(fd, p, chunk);
        if (k < 0) return errno;
        // No progress without an error would repeat forever, so it counts as a failure.
        if (k == 0) return EIO;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return 0;
}

}  // namespace

const char* reason(int error) { return std::strerror(error != 0 ? error : EIO); }

int read_file(const char* name, FileBytes& out, std::uint64_t limit) {
    int fd = -1;
    std::uint64_t size = 0;
    if (const int error = open_regular(name, fd, size); error != 0) return error;
    // A longer file is cut to limit without an error: size 10 and limit 4 read the first 4 bytes.
    const auto want = static_cast<std::size_t>(std::min(size, limit));
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(want, 1));
    std::size_t got = 0;
    const int error = read_all(fd, bytes.get(), want, got);
    _close(fd);
    if (error != 0) return error;
    // Reached only on success, so a failed read leaves what out held before.
    out.data_ = std::move(bytes);
    out.size_ = got;
    return 0;
}

MappedFile::~MappedFile() { close(); }

// Resetting the fields lets open, the destructor and callers call this repeatedly.
void MappedFile::close() {
    if (data_ != nullptr) UnmapViewOfFile(data_);
    if (mapping_ != nullptr) CloseHandle(static_cast<HANDLE>(mapping_));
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
    // Windows cannot map an empty file, so that case succeeds with data_ null and size_ 0.
    if (length > 0) {
        // This handle still belongs to fd and is released by _close, not by CloseHandle.
        const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        const void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, length) : nullptr;
        if (view == nullptr) {
            error = EIO;
            if (mapping != nullptr) CloseHandle(mapping);
        } else {
            mapping_ = mapping;
            data_ = static_cast<const std::uint8_t*>(view);
            size_ = length;
        }
    }
    // The mapping keeps the file open by itself, so the descriptor is not needed further.
    _close(fd);
    return error;
}

// There is no _O_TRUNC: an existing file keeps its old bytes until they are overwritten or close
// cuts them off.
int OutputFile::open(const char* name) {
    close();
    written_ = 0;
    fd_ = _wopen(widen(name).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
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
    struct _stati64 st {};
    // Cuts only what is left of longer old contents: 100 bytes overwritten by 60 become 60.
    // Devices and pipes have no length to set.
    if (_fstati64(fd_, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG &&
        static_cast<std::uint64_t>(st.st_size) > written_)
        error = _chsize_s(fd_, static_cast<__int64>(written_));
    if (_close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    return error;
}

WriteResult overwrite_file(const char* name, ByteSpan bytes) {
    WriteResult r;
    OutputFile f;
    r.error = f.open(name);
    if (r.error != 0) return r;
    r.opened = true;
    r.error = f.write(bytes);
    // Closed even after a failed write, whose error then takes precedence over the one from
    // closing.
    const int closed = f.close();
    if (r.error == 0) r.error = closed;
    return r;
}

void remove_partial(const char* name) {
    const std::wstring wide = widen(name);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Only a plain file is deleted; folders, links and devices stay.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        return;
    DeleteFileW(wide.c_str());
}

// True when the name is free in an existing folder, or belongs to a plain file with a single hard
// link, so that writing there changes no file known by another name. Other failures to look it up
// give false.
bool names_its_own_file(const char* name) {
    const std::wstring wide = widen(name);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool own = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks == 1;
    CloseHandle(h);
    return own;
}

void remove_file(const char* name) { _wunlink(widen(name).c_str()); }

OutputKind output_kind(const char* name) {
    const std::wstring wide = widen(name);
    // Devices (NUL, COM1) are not seen by the file attributes: the name is opened.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        const bool device = GetFileType(h) != FILE_TYPE_DISK;
        CloseHandle(h);
        return device ? OutputKind::kDevice : OutputKind::kTaken;
    }
    // The open can fail although something is there, for instance when access is denied, so the
    // attributes decide between the two.
    return GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES ? OutputKind::kNone : OutputKind::kTaken;
}

int RewrittenFile::open(const char* name) {
    close();
    fd_ = _wopen(widen(name).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd_ < 0) return errno;
    struct _stati64 st {};
    // If the status query fails, the file is treated like a device: rewrite neither seeks nor
    // cuts.
    regular_ = _fstati64(fd_, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
    // The old length is not known yet, so the first rewrite sets it in any case.
    held_ = -1;
    return 0;
}

int RewrittenFile::rewrite(ByteSpan bytes) {
    if (fd_ < 0) return EBADF;
    if (regular_ && _lseeki64(fd_, 0, SEEK_SET) < 0) return errno;
    if (const int error = write_all(fd_, bytes.data(), bytes.size()); error != 0) return error;
    const auto length = static_cast<std::int64_t>(bytes.size());
    // Rewrites of 100, 80 and 90 bytes set the length twice: first because held_ is -1, then to
    // drop 20 bytes. The third grows the file just by writing.
    if (regular_ && (held_ < 0 || held_ > length)) {
        if (const int error = _chsize_s(fd_, length); error != 0) return error;
    }
    held_ = length;
    return 0;
}

void RewrittenFile::close() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
}

int PatchFile::open(const char* name) {
    close();
    std::uint64_t size = 0;
    // Without _O_CREAT a missing file is an error, and the size is not needed here.
    return open_regular(name, fd_, size, _O_RDWR);
}

int PatchFile::write_at(std::int64_t pos, ByteSpan bytes) {
    if (fd_ < 0) return EBADF;
    if (pos < 0) return EINVAL;
    if (_lseeki64(fd_, pos, SEEK_SET) < 0) return errno;
    return write_all(fd_, bytes.data(), bytes.size());
}

int PatchFile::close() {
    if (fd_ < 0) return 0;
    const int r = _close(fd_);
    fd_ = -1;
    return r != 0 ? errno : 0;
}

}  // namespace host
