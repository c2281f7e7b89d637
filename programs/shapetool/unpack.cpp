// shapetool unpack: every icon icondump would extract, as indexed PNG or 24-bit
// BMP files, with the index file that lists them.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "drivers/limits.h"
#include "options.h"
#include "output_set.h"
#include "shapetool.h"
#include "host/file.h"
#include "host/path.h"
#include "host/program.h"
#include "shapetools/bmp.h"
#include "shapetools/png.h"
#include "shapetools/shape_file.h"
#include "shapetools/text_mode.h"
#include "shapetools/reader.h"
#include "shapetools/unpack_files.h"

namespace cli {

namespace {

// Bytes of the index file's lines gathered before they are written.
constexpr std::size_t kIndexPiece = std::size_t{64} << 10;

std::filesystem::path path_of(const std::string& utf8) { return host::path_of(utf8); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string s) {
    for (char& c : s) c = lower(c);
    return s;
}

// The names in a folder that start with prefix (in ASCII letters of either case),
// read with one listing, so that an output name not among them needs no look of
// its own: nothing has that name. Names are compared without regard to the case
// of ASCII letters, as a folder that ignores case would; when the prefix is not
// all ASCII, or the folder cannot be listed (other than for not being there),
// every name may be there and is looked at.
class FolderListing {
public:
    FolderListing(const std::string& dir, const std::string& prefix) : prefix_(lowered(prefix)) {
        for (const char c : prefix)
            if (static_cast<unsigned char>(c) >= 0x80) return;
        std::error_code ec;
        try {
            const std::filesystem::path folder = path_of(dir.empty() ? "." : dir);
            if (!std::filesystem::exists(folder, ec) && !ec) {
                complete_ = true;  // made by the run: it holds nothing yet
                return;
            }
            for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                std::string name = lowered(host::name_of(it->path().filename()));
                if (name.compare(0, prefix_.size(), prefix_) == 0) names_.insert(std::move(name));
            }
        } catch (const std::exception&) {
            ec = std::make_error_code(std::errc::illegal_byte_sequence);
        }
        complete_ = !ec;
    }

    // Whether something of the name may be in the folder.
    bool may_hold(const std::string& name) const { return !complete_ || names_.count(lowered(name)) != 0; }

private:
    std::string prefix_;
    bool complete_ = false;
    std::unordered_set<std::string> names_;
};

}  // namespace

int tool_unpack(const std::vector<std::string>& args) {
    const ParsedArgs a = parse_args(
        args, {{"o", true}, {"prefix", true}, {"format", true}, {"palette", true}, {"force", false}});
    std::string usage_error = a.error;
    if (usage_error.empty() && a.positional.size() != 1)
        usage_error = a.positional.empty() ? "a shape file is needed" : "only one shape file is taken";
    const std::string format = a.value("format", "png");
    if (usage_error.empty() && format != "png" && format != "bmp")
        usage_error = "--format takes png or bmp, not " + format;
    if (usage_error.empty() && a.has("prefix") && a.value("prefix").empty())
        usage_error = "--prefix needs a name";
    if (!usage_error.empty()) {
        std::fprintf(stderr, "shapetool unpack: %s\n", usage_error.c_str());
        return kToolUsage;
    }
    const std::string& shp_name = a.positional[0];
    const std::string dir = a.value("o");
    const std::string prefix = a.has("prefix") ? a.value("prefix") : tool::stem_of(shp_name);
    const bool png = format == "png";

    shape::Palette palette = shape::default_palette();
    if (!tool::load_palette(a.value("palette"), palette)) return kToolInputFailed;
    host::MappedFile file;
    shape::ShapeReader reader;
    if (!tool::open_shape_file(shp_name, file, reader)) return kToolInputFailed;

    // What will be written: a file for every icon that is extracted, and the index.
    // The names are made as they are needed, not kept: icon n's file is
    // name_of(n) in the folder.
    const int digits = shape::icon_name_digits(reader.count());
    const char* extension = png ? ".png" : ".bmp";
    auto name_of = [&](std::int32_t n) { return shape::icon_file_name(prefix, n, digits, extension); };
    const std::string idx_name = prefix + ".idx";
    const std::string idx_path = tool::join(dir, idx_name);
    // What the folder holds, read once, instead of a look at every name.
    const FolderListing listing(dir, prefix);
    const bool force = a.has("force");
    if (!force) {
        bool any = false;
        auto check = [&](const std::string& name) {
            if (!listing.may_hold(name)) return;
            const std::string path = tool::join(dir, name);
            if (host::output_kind(path.c_str()) != host::OutputKind::kTaken) return;
            tool::say(path, "already exists (--force replaces it)");
            any = true;
        };
        for (std::int32_t n = 1; n <= reader.count(); ++n)
            if (shape::IconHeader h; !reader.icon_check(n, h)) check(name_of(n));
        check(idx_name);
        if (any) return kToolOutputFailed;
    }
    OutputSet outputs;
    // A folder that is not there is made whole: under a temporary name beside it,
    // its files written there under their own names, and renamed once at the end,
    // so that no file of it needs a rename of its own (its parents are made as
    // they are). Files go in write_dir until then.
    std::string write_dir = dir;
    bool new_folder = false;
    if (!dir.empty()) {
        std::error_code ec;
        try {
            const std::filesystem::path folder = path_of(dir);
            if (!std::filesystem::exists(folder, ec) && !ec) {
                const std::filesystem::path last = folder.filename();
                if (last.empty() || last == "." || last == "..") {
                    std::filesystem::create_directories(folder, ec);
                } else {
                    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
                    if (!ec) {
                        if (const int error = outputs.make_folder(dir); error != 0)
                            ec = std::error_code(error, std::generic_category());
                    }
                    if (!ec) {
                        write_dir = outputs.new_folder();
                        new_folder = true;
                    }
                }
            }
        } catch (const std::exception&) {
            ec = std::make_error_code(std::errc::illegal_byte_sequence);
        }
        if (ec) {
            tool::say(dir, "cannot make the folder: " + ec.message());
            return kToolOutputFailed;
        }
    }
    // What is known of a name: in the new folder, missing from the listing, or to
    // be looked at.
    auto known = [&](const std::string& name) {
        if (new_folder) return host::Known::kInNewFolder;
        return listing.may_hold(name) ? host::Known::kNothing : host::Known::kMissing;
    };

    // The index file lists the files by their names in the folder, as icondump's does.
    // It is written as it grows (it has a line for every icon, skipped ones too).
    shape::UnpackIndex index(shp_name, palette.pal_name);
    int status = kToolDone;
    if (const int error = outputs.begin(tool::join(write_dir, idx_name), known(idx_name)); error != 0) {
        tool::say(idx_path, std::string("cannot write: ") + host::reason(error));
        return kToolOutputFailed;
    }
    // Hands the lines gathered so far to the index file; false when that failed.
    auto flush_index = [&](std::size_t at_least) {
        if (index.pending() < at_least) return true;
        const std::string text = index.take();
        if (const int error = outputs.append(shape::as_bytes(text)); error != 0) {
            tool::say(idx_path, std::string("cannot write: ") + host::reason(error));
            status = kToolOutputFailed;
            return false;
        }
        return true;
    };
    std::int64_t written = 0;
    bool all_ok = reader.problems().empty();
    // Icons are decoded, encoded and written as temporaries on every processor;
    // here, in icon order, come the messages, the index lines and the list of the
    // files to rename at the end. A name that is not a file on a disk (a device, a
    // pipe) is written here, in order, and so is a file the thread that encoded it
    // found no descriptor for (its work holds some), as a run on one thread would.
    struct Encoded {
        host::StagedFile file;  // written where it was encoded
        int error = 0;          // of writing it there
        shape::Bytes bytes;     // when it is left to be written here
    };
    const int threads = host::processors();
    // Each thread's encoding buffer, used again for its next file.
    std::vector<shape::Bytes> own(static_cast<std::size_t>(threads));
    auto encode = [&](const shape::IconInfo& info, const shape::IndexedImage& picture, int slot) {
        Encoded e;
        shape::Bytes& bytes = own[static_cast<std::size_t>(slot)];
        if (png)
            shape::icon_png(picture, palette, bytes);
        else
            shape::encode_bmp(picture.px.data(), static_cast<std::size_t>(picture.width), picture.width,
                              picture.height, palette, bytes);
        const std::string name = name_of(info.number);
        e.error = e.file.write(tool::join(write_dir, name), bytes, known(name), false);
        if (e.error == host::StagedFile::kNotHere || e.error == EMFILE || e.error == ENFILE) {
            e.error = 0;
            e.bytes = bytes;
        }
        return e;
    };
    auto write = [&](const shape::IconInfo& r, Encoded e) {
        all_ok = all_ok && r.state == shape::IconState::kOk;
        for (const std::string& p : r.problems)
            tool::say(shp_name, "icon " + std::to_string(r.number) + " " +
                                    (r.state == shape::IconState::kSkipped ? "skipped: " : "damaged: ") + p);
        if (r.state == shape::IconState::kSkipped) {
            index.add_skipped(r.number);
            return flush_index(kIndexPiece);
        }
        const std::string name = name_of(r.number);
        const std::string path = tool::join(dir, name);
        int error = e.error;
        if (error == 0 && e.file.empty())
            error = outputs.write(tool::join(write_dir, name), e.bytes, known(name));
        else if (error == 0)
            outputs.add(std::move(e.file));
        if (error != 0) {
            tool::say(path, std::string("cannot write: ") + host::reason(error));
            status = kToolOutputFailed;
            return false;
        }
        ++written;
        index.add_file(name);
        return flush_index(kIndexPiece);
    };
    // What is in hand is a name and a temporary's name an icon (and a thread's
    // picture and buffer), so two batches a thread may wait.
    shape::decode_in_order<Encoded>(reader, {threads, host::leave_interruptions_to_the_main_thread}, 0, encode,
                                    write);
    if (status != kToolDone) return status;
    for (const std::string& p : reader.problems()) tool::say(shp_name, p);
    if (!flush_index(0)) return status;
    if (const int error = outputs.end(); error != 0) {
        tool::say(idx_path, std::string("cannot write: ") + host::reason(error));
        return kToolOutputFailed;
    }
    std::string failed;
    if (const int error = outputs.commit(failed); error != 0) {
        // A file of the new folder is named where it was to be.
        if (new_folder && failed.compare(0, write_dir.size(), write_dir) == 0)
            failed = dir + failed.substr(write_dir.size());
        tool::say(failed, std::string("cannot write: ") + host::reason(error));
        return kToolOutputFailed;
    }
    std::printf("%s: %s written, %zu skipped, listed in %s\n", shp_name.c_str(),
                tool::count_of(static_cast<long long>(written), "icon").c_str(),
                static_cast<std::size_t>(reader.count() - written), idx_path.c_str());
    return all_ok ? kToolDone : kToolProblems;
}

}  // namespace cli
