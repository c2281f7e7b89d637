#include "host/binary_file.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        f_ = other.f_;
        buffer_ = std::move(other.buffer_);
        other.f_ = nullptr;
    }
    return *this;
}

File File::open(const char* name, const char* mode) {
#ifndef _WIN32
    // Every file the tools read is read with seeks, or twice, or both, so only a
    // regular file will do. Anything else is refused before it is opened: a
    // directory would open here and only fail on reading (other systems refuse to
    // open it at all), a pipe would wait for a writer, and a device such as
    // /dev/zero would never end.
    struct stat st {};
    if (mode[0] == 'r' && ::stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return File();
    }
#endif
    File file;
    file.f_ = std::fopen(name, mode);
    if (file.f_ != nullptr) {
        file.buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
        std::setvbuf(file.f_, file.buffer_.get(), _IOFBF, kBufferSize);
    }
    return file;
}

bool File::close() {
    if (f_ == nullptr) return true;
    bool ok = std::ferror(f_) == 0;
    if (std::fclose(f_) != 0) ok = false;
    f_ = nullptr;
    buffer_.reset();
    return ok;
}

File open_overwrite(const char* name) {
    File f = File::open(name, "r+b");
    return f ? std::move(f) : File::open(name, "wb");
}

bool close_at_length(File& f, std::int64_t length) {
    if (std::fflush(f.get()) != 0) {
        f.close();
        return false;
    }
    const std::int64_t end = file_length(f.get());
    bool cut = end >= 0;
    if (cut && end > length) {
#ifdef _WIN32
        cut = ::_chsize_s(::_fileno(f.get()), length) == 0;
#else
        cut = ::ftruncate(::fileno(f.get()), static_cast<off_t>(length)) == 0;
#endif
    }
    return f.close() && cut;
}

bool seek(FILE* f, std::int64_t pos) {
    if (pos < 0 || pos > 0x7FFFFFFF) return false;
    return std::fseek(f, static_cast<long>(pos), SEEK_SET) == 0;
}

std::int64_t file_length(FILE* f) {
#ifdef _WIN32
    const __int64 n = ::_filelengthi64(::_fileno(f));
    return n < 0 ? -1 : static_cast<std::int64_t>(n);
#else
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
#endif
}

bool read_bytes(FILE* f, void* dst, std::size_t n) {
    return n == 0 || std::fread(dst, 1, n, f) == n;
}

bool write_bytes(FILE* f, const void* src, std::size_t n) {
    return n == 0 || std::fwrite(src, 1, n, f) == n;
}

bool read_u16(FILE* f, std::uint16_t& v) {
    std::uint8_t b[2];
    if (!read_bytes(f, b, 2)) return false;
    v = get_u16(b);
    return true;
}

bool read_i32(FILE* f, std::int32_t& v) {
    std::uint8_t b[4];
    if (!read_bytes(f, b, 4)) return false;
    v = get_i32(b);
    return true;
}

bool write_u16(FILE* f, std::uint16_t v) {
    std::uint8_t b[2];
    put_u16(b, v);
    return write_bytes(f, b, 2);
}

bool write_i32(FILE* f, std::int32_t v) {
    std::uint8_t b[4];
    put_i32(b, v);
    return write_bytes(f, b, 4);
}

}  // namespace host
