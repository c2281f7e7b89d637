// shapetool unpack: every icon icondump would extract, as indexed PNG or 24-bit
// BMP files, with the index file that lists them.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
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

// Pixels of decoded icons encoded ahead of the writing, at most: about 4 MB of
// 24-bit bitmaps (PNGs are smaller).
constexpr std::int64_t kPixelsInHand = std::int64_t{4} << 20;

std::filesystem::path path_of(const std::string& utf8) { return host::path_of(utf8); }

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
    const int digits = shape::icon_name_digits(reader.count());
    std::vector<std::string> names;
    for (std::int32_t n = 1; n <= reader.count(); ++n)
        if (shape::IconHeader h; !reader.icon_check(n, h)) names.push_back(shape::icon_file_name(prefix, n, digits, png ? ".png" : ".bmp"));
    const std::string idx_name = prefix + ".idx";
    std::vector<std::string> paths;
    for (const std::string& n : names) paths.push_back(tool::join(dir, n));
    paths.push_back(tool::join(dir, idx_name));

    const std::vector<host::OutputKind> kinds = kinds_of(paths);
    if (!a.has("force")) {
        const std::vector<std::string> there = taken(paths, kinds);
        for (const std::string& p : there) tool::say(p, "already exists (--force replaces it)");
        if (!there.empty()) return kToolOutputFailed;
    }
    if (!dir.empty()) {
        std::error_code ec;
        try {
            std::filesystem::create_directories(path_of(dir), ec);
        } catch (const std::exception&) {
            ec = std::make_error_code(std::errc::illegal_byte_sequence);
        }
        if (ec) {
            tool::say(dir, "cannot make the folder: " + ec.message());
            return kToolOutputFailed;
        }
    }

    // The index file lists the files by their names in the folder, as icondump's does.
    shape::UnpackIndex index(shp_name, palette.pal_name);
    OutputSet outputs;
    std::size_t next = 0;
    bool all_ok = reader.problems().empty();
    int status = kToolDone;
    // Icons are decoded and encoded on every processor, and written here in order.
    auto encode = [&](const shape::IconInfo&, const shape::IndexedImage& picture, int) {
        shape::Bytes bytes;
        if (png)
            bytes = shape::icon_png(picture, palette);
        else
            shape::encode_bmp(picture.px.data(), static_cast<std::size_t>(picture.width), picture.width,
                              picture.height, palette, bytes);
        return bytes;
    };
    auto write = [&](const shape::IconInfo& r, shape::Bytes bytes) {
        all_ok = all_ok && r.state == shape::IconState::kOk;
        for (const std::string& p : r.problems)
            tool::say(shp_name, "icon " + std::to_string(r.number) + " " +
                                    (r.state == shape::IconState::kSkipped ? "skipped: " : "damaged: ") + p);
        if (r.state == shape::IconState::kSkipped) {
            index.add_skipped(r.number);
            return true;
        }
        const std::string& path = paths[next];
        if (const int error = outputs.write(path, bytes, kinds[next] == host::OutputKind::kNone); error != 0) {
            tool::say(path, std::string("cannot write: ") + host::reason(error));
            status = kToolOutputFailed;
            return false;
        }
        index.add_file(names[next++]);
        return true;
    };
    shape::decode_in_order<shape::Bytes>(reader, {host::processors(), host::leave_interruptions_to_the_main_thread},
                                         kPixelsInHand, encode, write);
    if (status != kToolDone) return status;
    for (const std::string& p : reader.problems()) tool::say(shp_name, p);
    const std::string text = index.text();
    if (const int error = outputs.write(paths.back(), shape::as_bytes(text), kinds.back() == host::OutputKind::kNone);
        error != 0) {
        tool::say(paths.back(), std::string("cannot write: ") + host::reason(error));
        return kToolOutputFailed;
    }
    std::string failed;
    if (const int error = outputs.commit(failed); error != 0) {
        tool::say(failed, std::string("cannot write: ") + host::reason(error));
        return kToolOutputFailed;
    }
    std::printf("%s: %s written, %zu skipped, listed in %s\n", shp_name.c_str(),
                tool::count_of(static_cast<long long>(names.size()), "icon").c_str(),
                static_cast<std::size_t>(reader.count()) - names.size(), paths.back().c_str());
    return all_ok ? kToolDone : kToolProblems;
}

}  // namespace cli
