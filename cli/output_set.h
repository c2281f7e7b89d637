// The files one run of the modern command creates, written so that a failed run
// leaves nothing behind: every file goes to a temporary beside it, and only when
// all are written do they take their names. Until then an existing file of the
// same name keeps what it held.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/replacing_file.h"
#include "shape/bytes.h"

namespace cli {

class OutputSet {
public:
    // Writes bytes as the file name (under a temporary name for now). Returns 0 or
    // the errno value; the file is then not among those committed.
    int write(const std::string& name, shape::ByteSpan bytes);

    // Gives every file written its name, in the order written. Returns 0, or the
    // errno value of the first rename that failed, its file in failed; the files
    // renamed before stay, the others are removed.
    int commit(std::string& failed);

    std::size_t size() const { return files_.size(); }

private:
    std::vector<std::pair<std::string, std::unique_ptr<host::ReplacingFile>>> files_;
};

// The names among names that exist already, as files or otherwise.
std::vector<std::string> existing(const std::vector<std::string>& names);

}  // namespace cli
