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
#include <vector>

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

// What the caller of StagedFile::write and StagedFiles::add knows of a file's name.
enum class Known {
    // Nothing: the name is looked at, and taken as ReplacingFile takes it (a
    // linked file is replaced, a read-only one refused, a device written to).
    kNothing,
    // Nothing has that name (the caller has just seen so): the temporary is made
    // beside it without another look.
    kMissing,
    // It lies in the run's new folder (StagedFiles::make_folder), where nothing
    // else can be: the file is made under its own name, with no temporary.
    kInNewFolder,
};

// One file of a run (see StagedFiles) written whole under a temporary name beside
// its target, on any thread: it holds its target's name and its temporary's, and
// removes the temporary when it is let go without having been committed by a
// StagedFiles. Moves, does not copy.
class StagedFile {
public:
    StagedFile() = default;
    StagedFile(StagedFile&& other) noexcept { take(other); }
    StagedFile& operator=(StagedFile&& other) noexcept {
        if (this != &other) {
            drop();
            take(other);
        }
        return *this;
    }
    ~StagedFile() { drop(); }

    // What write returns for a name that is not a file on a disk (a device, a
    // pipe) when devices are not to be written here: nothing was opened.
    static constexpr int kNotHere = -1;

    // Writes bytes as a temporary for the file name, given what is known of the
    // name (a device found there is written to at once or, unless devices, left
    // alone with kNotHere). Returns 0 or the errno value; the file is then empty.
    int write(const std::string& name, std::span<const std::uint8_t> bytes, Known known, bool devices = true);

    // Whether it holds a file written.
    bool empty() const { return target_.empty(); }

private:
    friend class StagedFiles;
    void take(StagedFile& other) noexcept;
    void drop();  // removes the temporary, if any, and forgets the file
    std::string target_;
    std::string temp_;  // empty once renamed, or for a device written directly
    bool existed_ = false;
    bool in_new_folder_ = false;  // made under its own name, in the run's new folder
    Removal* ticket_ = nullptr;
};

// The files of one run, each written whole under a temporary name beside its
// target as soon as its bytes are known, and all given their names at the end, so
// that a run that fails or is interrupted before then leaves nothing of its own.
// A file is held as what it is, its name and its temporary's: the bytes go to the
// disk when added, without a buffer and without a sync (such files are many and
// cheap to make again). Files that did not exist before the run stay listed for
// removal on an interruption until all have their names, so that an interrupted
// run leaves none of them. The files may be written on other threads (StagedFile)
// and added here in order.
//
// A folder that is not there yet can be made for the files the same way
// (make_folder): it is made under a temporary name beside its own, its files are
// written there under their own names, and it takes its name last, in one rename
// instead of one a file.
class StagedFiles {
public:
    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    // Removes the temporaries not yet renamed, and the new folder unless it has
    // its name.
    ~StagedFiles();

    // Makes the folder, which is not there (its parent is), under a temporary name
    // beside it; new_folder() is then where the folder's files are written until
    // commit, with Known::kInNewFolder. Returns 0 or the errno value.
    int make_folder(const std::string& folder);
    const std::string& new_folder() const { return staging_; }

    // Writes bytes as the file name, under a temporary name for now (as
    // StagedFile::write does, devices written at once). Returns 0 or the errno
    // value; the file is then not among those committed.
    int add(const std::string& name, std::span<const std::uint8_t> bytes, Known known);
    // Adds a file written elsewhere (not empty), after those added before.
    void add(StagedFile&& file) { files_.push_back(std::move(file)); }

    // The same for a file whose bytes come piece by piece and need not all be in
    // memory at once: begin makes it (as add does), append writes more of it
    // (gathered in a buffer), end closes it, after which it is among the files
    // committed. One such file at a time. Each returns 0 or the errno value; after
    // a failure the file is gone and the later calls return that value.
    int begin(const std::string& name, Known known);
    int append(std::span<const std::uint8_t> bytes);
    int end();

    // Gives every file added its name, in the order added, and then the new folder
    // its own. Returns 0, or the errno value of the first rename that failed, its
    // file in failed: then the temporaries are removed, and so are the files
    // already renamed that had no earlier file of their name and the new folder;
    // every earlier file not yet replaced keeps what it held.
    int commit(std::string& failed);

    std::size_t size() const { return files_.size(); }

private:
    friend class StagedFile;
    void remove_temps();
    // Makes the file for name (its temporary, or the device itself): fd is open.
    static int open_file(const std::string& name, Known known, bool devices, StagedFile& f, int& fd);
    int drop_stream(int error);  // gives up the file being appended to
    void drop_folder();          // removes the new folder, emptied
    std::vector<StagedFile> files_;
    std::string folder_;   // the new folder's name
    std::string staging_;  // and its temporary name, until it has its name
    Removal* folder_ticket_ = nullptr;
    StagedFile stream_;  // the file between begin and end
    int stream_fd_ = -1;
    int stream_error_ = 0;
    std::vector<std::uint8_t> stream_buffer_;
};

}  // namespace host
