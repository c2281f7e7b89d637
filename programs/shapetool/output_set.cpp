#include "output_set.h"

#include <filesystem>
#include <system_error>

#include "host/file.h"
#include "host/path.h"

namespace cli {

int OutputSet::write(const std::string& name, shape::ByteSpan bytes) {
    const bool existed = !existing({name}).empty();
    auto file = std::make_unique<host::ReplacingFile>();
    // Unpacked files are many and cheap to make again: they are not synced one by one.
    if (int error = file->open(name.c_str(), host::ReplacingFile::Sync::kNo); error != 0) return error;
    if (int error = file->write(bytes); error != 0) return error;
    if (int error = file->finish(); error != 0) return error;
    files_.push_back({name, existed, std::move(file)});
    return 0;
}

int OutputSet::commit(std::string& failed) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (const int error = files_[i].file->commit(); error != 0) {
            failed = files_[i].name;
            for (std::size_t k = 0; k < i; ++k)
                if (!files_[k].existed) host::remove_file(files_[k].name.c_str());
            files_.clear();  // the temporaries not yet renamed go with their owners
            return error;
        }
    }
    files_.clear();
    return 0;
}

std::vector<std::string> existing(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const std::string& name : names) {
        std::error_code ec;
        const auto st = std::filesystem::symlink_status(host::path_of(name), ec);
        if (!ec && std::filesystem::exists(st)) found.push_back(name);
    }
    return found;
}

}  // namespace cli
