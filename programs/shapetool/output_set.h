// The files one run of the modern command creates, written so that a failed or
// interrupted run leaves nothing behind: every file goes to a temporary beside it,
// and only when all are written do they take their names. Until then an existing
// file of the same name keeps what it held. A file is held as its name and its
// temporary's, not as its bytes. A folder the run makes is made whole the same way:
// under a temporary name, its files in it under their own names, renamed once.
#pragma once

#include <string>
#include <vector>

#include "host/file.h"
#include "host/replacing_file.h"
#include "shapetools/bytes.h"

namespace cli {

class OutputSet {
public:
    // Makes the folder, which is not there (its parent is), for the files of the
    // run; they are written in new_folder() (with Known::kInNewFolder) until the
    // commit gives it its name. Returns 0 or the errno value.
    int make_folder(const std::string& folder) { return files_.make_folder(folder); }
    const std::string& new_folder() const { return files_.new_folder(); }

    // Writes bytes as the file name (under a temporary name for now), given what
    // the caller knows of the name (see kinds_of). Returns 0 or the errno value;
    // the file is then not among those committed.
    int write(const std::string& name, shape::ByteSpan bytes, host::Known known = host::Known::kNothing) {
        return files_.add(name, bytes, known);
    }

    // Adds a file written elsewhere, on any thread (not empty), after those before.
    void add(host::StagedFile&& file) { files_.add(std::move(file)); }

    // A file written piece by piece (see StagedFiles::begin): begin, append as
    // often as need be, end; it then counts as written. Each returns 0 or the
    // errno value.
    int begin(const std::string& name, host::Known known = host::Known::kNothing) {
        return files_.begin(name, known);
    }
    int append(shape::ByteSpan bytes) { return files_.append(bytes); }
    int end() { return files_.end(); }

    // Gives every file written its name, in the order written, and the new folder
    // its own. Returns 0, or the errno value of the first rename that failed, its
    // file in failed: then nothing of the run is left behind (the temporaries are
    // removed, and so are the files already renamed that had no earlier file of
    // their name, and the new folder), and every earlier file not yet replaced
    // keeps what it held.
    int commit(std::string& failed) { return files_.commit(failed); }

    std::size_t size() const { return files_.size(); }

private:
    host::StagedFiles files_;
};

// What each of names leads to now, one look each.
std::vector<host::OutputKind> kinds_of(const std::vector<std::string>& names);

// The names among names that a run would replace: those that exist, as files or
// otherwise, but not devices (written to as they are). Each is reported as already
// there ("--force replaces it").
std::vector<std::string> taken(const std::vector<std::string>& names, const std::vector<host::OutputKind>& kinds);

// Reports each of names that a run would replace, for a subcommand run without
// --force; true when there is none.
bool none_taken(const std::vector<std::string>& names);

}  // namespace cli
