// The files one run of the modern command creates, written so that a failed run
// leaves nothing behind: every file goes to a temporary beside it, and only when
// all are written do they take their names. Until then an existing file of the
// same name keeps what it held.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/replacing_file.h"
#include "shapetools/bytes.h"

namespace cli {

class OutputSet {
public:
    // Writes bytes as the file name (under a temporary name for now). Returns 0 or
    // the errno value; the file is then not among those committed.
    int write(const std::string& name, shape::ByteSpan bytes);

    // Gives every file written its name, in the order written. Returns 0, or the
    // errno value of the first rename that failed, its file in failed: then nothing
    // of the run is left behind (the temporaries are removed, and so are the files
    // already renamed that had no earlier file of their name), and every earlier file
    // not yet replaced keeps what it held.
    int commit(std::string& failed);

    std::size_t size() const { return files_.size(); }

private:
    struct File {
        std::string name;
        bool existed = false;  // a file of that name was there before the run
        std::unique_ptr<host::ReplacingFile> file;
    };
    std::vector<File> files_;
};

// The names among names that exist already, as files or otherwise.
std::vector<std::string> existing(const std::vector<std::string>& names);

}  // namespace cli
