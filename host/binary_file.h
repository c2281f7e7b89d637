// Files opened in binary mode, and little-endian fields read and written on them.
//
// Every field of the formats these tools handle is read and written through the
// helpers here, one field at a time at an explicit position, never as the image of
// an in-memory struct.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace host {

// Owns one FILE*; closes it when it goes out of scope.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : f_(other.f_), buffer_(std::move(other.buffer_)) {
        other.f_ = nullptr;
    }
    File& operator=(File&& other) noexcept;
    ~File() { close(); }

    // mode is one of "rb", "wb", "r+b". For reading ("rb", "r+b") only a regular
    // file is opened: a directory fails with EISDIR, a pipe, device or socket with
    // EINVAL. Writing ("wb") opens whatever the name leads to.
    static File open(const char* name, const char* mode);

    explicit operator bool() const { return f_ != nullptr; }
    FILE* get() const { return f_; }

    // Flushes and closes; false when a buffered write failed or the close did.
    // Closing a file that is not open succeeds.
    bool close();

    // Each open file gets a stream buffer of this size: a small file is taken in
    // with one read, and seeks inside what was read cost no system call.
    static constexpr std::size_t kBufferSize = 64 * 1024;

private:
    FILE* f_ = nullptr;
    std::unique_ptr<char[]> buffer_;
};

// Opens name for writing in binary mode without emptying it first: an existing
// file is opened for update at its first byte, a missing one is created. Writing
// the whole new contents from there and then calling close_at_length gives the
// same file as "wb" would, and on some file systems (ext4 among them) costs far
// less than emptying a file that is then written again.
File open_overwrite(const char* name);
// Flushes f, cuts its file to length bytes if it is longer, and closes it. False
// when a buffered write, the cut or the close failed.
bool close_at_length(File& f, std::int64_t length);

// Positions are file offsets from the first byte; a negative position fails.
bool seek(FILE* f, std::int64_t pos);
// Length in bytes of an open file, or -1 when it cannot be found. It is the length
// the file has on disk: writes still in the stream's buffer are not counted (flush
// first). The stream's position and buffer are left alone.
std::int64_t file_length(FILE* f);

// Reads at the current position. False when the field could not be read in full
// (end of file or error); the value is then left unchanged.
bool read_u16(FILE* f, std::uint16_t& v);
bool read_i32(FILE* f, std::int32_t& v);
bool read_bytes(FILE* f, void* dst, std::size_t n);

// Writes at the current position; false when the write failed.
bool write_u16(FILE* f, std::uint16_t v);
bool write_i32(FILE* f, std::int32_t v);
bool write_bytes(FILE* f, const void* src, std::size_t n);

// The same fields in memory.
inline std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int32_t get_i32(const std::uint8_t* p) {
    std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(u);
}
inline void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_i32(std::uint8_t* p, std::int32_t v) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
    p[2] = static_cast<std::uint8_t>(u >> 16);
    p[3] = static_cast<std::uint8_t>(u >> 24);
}

}  // namespace host
