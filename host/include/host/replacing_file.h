// An output file that takes the place of an existing one only once it is complete.
//
// The bytes go to a fresh temporary file in the target's directory, named after the
// target with a suffix (NAME.XXXXXX); commit() syncs it and renames it over the
// target in one step. Until then the target keeps its old contents, and if the run
// fails or commit() is never reached the temporary is removed, so no half-written
// file is ever left under the target's name.
//
// A target that exists but is not a regular file (a device such as /dev/full or
// NUL, a pipe) cannot be replaced that way; it is written directly.
// A symbolic link to a regular file is followed: the file it points to is replaced
// and the link stays. An existing file that the process may not write is not
// replaced: open() fails with EACCES, as opening it for writing would.
// Should the program be interrupted (see host/program.h), the temporary is removed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace host {

struct Removal;

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Closes and removes the temporary unless commit() succeeded.
    ~ReplacingFile();

    // Whether commit() makes the file durable (syncs it to disk) before it takes
    // the target's place: for a file the run exists to make, where a crash must
    // not leave an empty file under its name.
    enum class Sync { kYes, kNo };

    // Starts writing a replacement for name. Returns 0 or the errno value.
    int open(const char* name, Sync sync = Sync::kYes);

    // Appends bytes at the end of what was written so far (gathered in a buffer and
    // written in large pieces). Returns 0 or the errno value of the first failure.
    int write(std::span<const std::uint8_t> bytes);
    // Writes bytes at pos, which must lie within what was written so far. Returns 0
    // or the errno value of the first failure.
    int write_at(std::int64_t pos, std::span<const std::uint8_t> bytes);

    // Writes out the buffer, syncs (if asked to) and closes the temporary, which
    // stays until commit(). Returns 0 or the errno value of the first failure.
    int finish();

    // Finishes the file if need be and puts it in the target's place. Returns 0, or
    // the errno value of the first failure (of any write, the sync, the close or the
    // rename); the target then keeps what it held and the temporary is gone.
    int commit();

    // The errno value of the first failure, or 0.
    int error() const { return error_; }

private:
    int flush();
    int fail(int error);  // records error, gives up the temporary, returns error_
    void discard();       // closes and removes the temporary

    int fd_ = -1;
    std::string target_;  // the file that is replaced
    std::string temp_;    // the temporary, empty when writing directly
    Removal* ticket_ = nullptr;  // the temporary on the list of files an interruption removes
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t buffered_ = 0;
    std::int64_t written_ = 0;  // bytes handed to the system so far
    bool committed_ = false;
    bool sync_ = true;
    int error_ = 0;
};

}  // namespace host
