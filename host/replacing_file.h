// An output file that takes the place of an existing one only once it is complete.
//
// The bytes go to a fresh temporary file in the target's directory; commit() syncs
// it and renames it over the target in one step. Until then the target keeps its
// old contents, and if the run fails or commit() is never reached the temporary is
// removed, so no half-written file is ever left under the target's name.
//
// A target that exists but is not a regular file (a device such as /dev/full or
// NUL, a pipe) cannot be replaced that way; it is written directly, like
// fopen(name, "wb").
// A symbolic link to a regular file is followed: the file it points to is replaced
// and the link stays. An existing file that the process may not write is not
// replaced: open() fails with EACCES, as opening it for writing would.
#pragma once

#include <cstdio>
#include <string>

namespace host {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Closes and removes the temporary unless commit() succeeded.
    ~ReplacingFile();

    // Starts writing a replacement for name, in binary mode. False on failure;
    // error() then tells why.
    bool open(const char* name);

    explicit operator bool() const { return f_ != nullptr; }
    FILE* get() const { return f_; }

    // Flushes and closes the file and puts it in the target's place. False when any
    // write, the flush, the sync, the close or the rename failed; the target then
    // keeps what it held and the temporary is gone.
    bool commit();

    // The errno of the first failure, or 0.
    int error() const { return error_; }

private:
    void fail();     // records errno and gives up the temporary
    void discard();  // closes and removes the temporary

    FILE* f_ = nullptr;
    std::string target_;  // the file that is replaced
    std::string temp_;    // the temporary, empty when writing directly
    bool committed_ = false;
    int error_ = 0;
};

}  // namespace host
