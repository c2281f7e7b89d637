// Files, as the tools use them: a regular file read whole into memory or mapped, an
// output file written whole, and bytes patched in place. Every routine returns what
// went wrong as an errno value (0 for success) for the caller to report; nothing
// here prints.
//
// Names are UTF-8; on Windows they go to the system's wide-character calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace host {

using ByteSpan = std::span<const std::uint8_t>;

// The system's wording of an errno value ("No such file or directory"); for 0 a
// general one.
const char* reason(int error);

// A file's bytes as read_file reads them, in memory that is never cleared first.
class FileBytes {
public:
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::uint8_t* begin() const { return data_.get(); }
    const std::uint8_t* end() const { return data_.get() + size_; }

private:
    friend int read_file(const char* name, FileBytes& out, std::uint64_t limit);
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

// Reads the file name into out: the whole file, or its first limit bytes when it is
// longer (the caller's format can use no more), with one read. Only a regular file
// is read: a directory fails with EISDIR, and a pipe, device or socket with EINVAL
// without being waited on or read. Returns 0 or the errno value (out is then left
// as it was).
int read_file(const char* name, FileBytes& out, std::uint64_t limit);

// A regular file's bytes mapped into memory read-only, for files that are read in
// parts: only the pages used are read from disk.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Maps name, at most its first limit bytes. Only a regular file, as read_file
    // takes. Returns 0 or the errno value.
    int open(const char* name, std::uint64_t limit);
    ByteSpan bytes() const { return {data_, size_}; }
    // Gives the mapping up; bytes() is empty afterwards.
    void close();

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;  // the system's handle of the mapping, where it has one
};

// Where writing an output file failed.
struct WriteResult {
    int error = 0;        // 0, or the errno value
    bool opened = false;  // false: the file could not be created or opened
    explicit operator bool() const { return error == 0; }
};

// An output file written from its start: an existing file is written over in
// place and cut to the length written when it is closed (which on some file
// systems costs far less than emptying it first), a missing one is created.
// Whatever the name leads to is written, a device such as /dev/null included.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    // Returns 0 or the errno value.
    int open(const char* name);
    bool is_open() const { return fd_ >= 0; }
    // Writes bytes after those written before. Returns 0 or the errno value.
    int write(ByteSpan bytes);
    // Cuts a regular file to the length written and closes it. Returns 0 or the
    // errno value of the first failure.
    int close();

private:
    int fd_ = -1;
    std::uint64_t written_ = 0;
};

// A file kept open and written over in place again and again, each time with its
// whole new content: one positioned write, and the file cut when the new content
// is shorter than the old. A device given as its name is written as it is.
class RewrittenFile {
public:
    RewrittenFile() = default;
    RewrittenFile(const RewrittenFile&) = delete;
    RewrittenFile& operator=(const RewrittenFile&) = delete;
    ~RewrittenFile() { close(); }

    // Opens name for writing, created if missing, without emptying it. Returns 0 or
    // the errno value.
    int open(const char* name);
    bool is_open() const { return fd_ >= 0; }
    // Makes bytes the file's whole content. Returns 0 or the errno value.
    int rewrite(ByteSpan bytes);
    void close();

private:
    int fd_ = -1;
    bool regular_ = false;
    std::int64_t held_ = -1;  // the file's length, -1 before the first rewrite
};

// Makes bytes the whole content of the file name: an existing file is written over
// in place and cut to length (which on some file systems costs far less than
// emptying it first), a missing one is created. Whatever name leads to is written,
// a device such as /dev/null included.
WriteResult overwrite_file(const char* name, ByteSpan bytes);

// Removes the file name left half written, when it is a regular file of its own: a
// device, a pipe or a symbolic link given as an output name is left alone.
void remove_partial(const char* name);

// Whether writing to name can change no file but the one of that name: nothing
// has the name yet, or it is a regular file with no other name (not a symbolic
// link, a file of several hard links, a device, a pipe or a directory). Outputs of
// such names may be written in any order.
bool names_its_own_file(const char* name);

// What an output's name leads to now: nothing; a device or a pipe (/dev/null,
// NUL), which is written to as it is and replaces nothing; or anything else, which
// a run replaces only when told to (a file, a folder, a link, even a dangling one).
// One look at the name (two for a link).
enum class OutputKind { kNone, kDevice, kTaken };
OutputKind output_kind(const char* name);

// Removes the directory entry name, whatever it is (a symbolic link, not what it
// points to).
void remove_file(const char* name);

// A file whose bytes are changed in place, at given positions, without emptying it
// and without writing past its end.
class PatchFile {
public:
    PatchFile() = default;
    PatchFile(const PatchFile&) = delete;
    PatchFile& operator=(const PatchFile&) = delete;
    ~PatchFile() { close(); }

    // Opens the regular file name for update. Returns 0 or the errno value (EACCES
    // for a read-only file).
    int open(const char* name);
    // Writes bytes at pos. Returns 0 or the errno value.
    int write_at(std::int64_t pos, ByteSpan bytes);
    // Closes the file. Returns 0 or the errno value of a failed close.
    int close();

private:
    int fd_ = -1;
};

}  // namespace host
