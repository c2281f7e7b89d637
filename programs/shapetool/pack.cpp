// shapetool pack: a shape file from images and index files, written as iconpack
// writes it, without a working file and without the old limits on names and
// entries.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drivers/bitmap_loader.h"
#include "drivers/file_sink.h"
#include "drivers/limits.h"
#include "options.h"
#include "output_set.h"
#include "pack_base.h"
#include "shapetool.h"
#include "host/file.h"
#include "host/path.h"
#include "host/replacing_file.h"
#include "shapetools/writer.h"
#include "shapetools/index_file.h"
#include "shapetools/palette.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/shape_file.h"
#include "shapetools/text_mode.h"

namespace cli {

namespace {

bool is_index(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".idx";
}

bool is_absolute(const std::string& name) {
    return host::path_of(name).is_absolute();
}

// The number N of a line ";#N was skipped", as unpack writes it; 0 for any other line.
std::int32_t skipped_icon(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::string tail = " was skipped";
    if (line.size() <= 2 + tail.size() || line.compare(0, 2, ";#") != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    long long n = 0;
    if (!parse_number(line.substr(2, line.size() - 2 - tail.size()), 1, INT32_MAX, n) || line[2] == '+') return 0;
    return static_cast<std::int32_t>(n);
}

}  // namespace

bool collect(const std::vector<std::string>& inputs, std::vector<std::string>& images,
             std::vector<SkipLine>* skips) {
    for (const std::string& input : inputs) {
        if (!is_index(input)) {
            images.push_back(input);
            continue;
        }
        host::FileBytes bytes;
        if (const int error = host::read_file(input.c_str(), bytes, kMaxIndexFile); error != 0) {
            tool::say(input, std::string("cannot read the index file: ") + host::reason(error));
            return false;
        }
        const std::string folder = tool::folder_of(input);
        // Lines whole, however long, after a byte-order mark an editor may have put.
        shape::TextReader reader(tool::without_bom(shape::ByteSpan(bytes.data(), bytes.size())), 0);
        std::string line;
        std::size_t line_number = 0;
        while (reader.read_line(line)) {
            ++line_number;
            if (skips != nullptr) {
                if (const std::int32_t n = skipped_icon(line); n > 0) {
                    skips->push_back({images.size(), n, input, line_number});
                    images.emplace_back();
                    continue;
                }
            }
            if (!pack::is_entry(line)) continue;
            const std::string name = pack::entry_name(line);
            images.push_back(is_absolute(name) ? name : tool::join(folder, name));
        }
    }
    return true;
}

namespace {


}  // namespace

std::string picture_reason(const LoadedBitmap& b) {
    return b.open_error != 0 ? std::string("cannot read the image: ") + host::reason(b.open_error)
                             : "not an image this reader takes: " + b.error.detail;
}

int shape_file_failure(const std::string& out_name, int error) {
    tool::say(out_name, std::string("cannot write the shape file: ") + host::reason(error));
    return kToolOutputFailed;
}

int shape_file_failure(const std::string& out_name, const shape::Error& e) {
    if (e.code == shape::Errc::kWriteFailed) return shape_file_failure(out_name, e.system);
    tool::say(out_name, "not written: " + e.detail);
    return kToolOutputFailed;
}

int unread_refusal(const std::string& out_name, long long unread) {
    tool::say(out_name, "not written: " + tool::count_of(unread, "image") +
                            " could not be read (--keep-going writes the file all the same)");
    return kToolInputFailed;
}

void say_shared_colours(const std::string& name, const std::vector<pack::SharedColour>& shared,
                    const shape::IndexedImage& picture, const shape::IndexedImage* at_place) {
    if (shared.empty()) return;
    const bool same_size =
        at_place != nullptr && at_place->width == picture.width && at_place->height == picture.height;
    // Without a base icon of the picture's size nothing is resolved, and every pixel
    // matched by colour is named. With one, the pixels of each colour's entry that
    // the base icon does not resolve are counted, for all colours in one pass (an
    // entry is taken by one colour at most: the lowest entry that holds it).
    std::vector<std::uint32_t> left(shared.size(), 0);
    if (same_size) {
        std::array<int, 256> colour_of;
        colour_of.fill(-1);
        for (std::size_t j = 0; j < shared.size(); ++j) colour_of[shared[j].taken] = static_cast<int>(j);
        for (std::size_t k = 0; k < picture.px.size(); ++k) {
            const int j = colour_of[picture.px[k]];
            if (j < 0) continue;
            const pack::SharedColour& c = shared[static_cast<std::size_t>(j)];
            const std::uint8_t b = at_place->px[k];
            if (b != c.taken && std::find(c.others.begin(), c.others.end(), b) == c.others.end())
                ++left[static_cast<std::size_t>(j)];
        }
    }
    std::string notes;
    for (std::size_t j = 0; j < shared.size(); ++j) {
        pack::SharedColour c = shared[j];
        // Pixels painted with the entry itself are not among those matched by colour.
        if (same_size) c.pixels = std::min(c.pixels, left[j]);
        if (c.pixels > 0) notes += "shapetool: " + name + ": " + tool::shared_colour_note(c) + "\n";
    }
    std::fputs(notes.c_str(), stderr);
}

int tool_pack(const std::vector<std::string>& args) {
    const ParsedArgs a = parse_args(args, {{"palette", true},
                                           {"strict", false},
                                           {"keep-going", false},
                                           {"force", false},
                                           {"threads", true},
                                           {"base", true}});
    std::string usage_error = a.error;
    long long threads = default_threads();
    if (usage_error.empty() && a.has("threads") && !parse_number(a.value("threads"), 1, 256, threads))
        usage_error = "--threads takes a number from 1 to 256";
    if (usage_error.empty() && a.has("strict") && a.has("keep-going"))
        usage_error = "--strict and --keep-going exclude each other";
    if (usage_error.empty() && a.positional.size() < 2)
        usage_error = a.positional.empty() ? "the shape file to write and its images are needed"
                                           : "no image given";
    if (!usage_error.empty()) {
        std::fprintf(stderr, "shapetool pack: %s\n", usage_error.c_str());
        return kToolUsage;
    }
    if (a.has("base")) return pack_with_base(a, static_cast<int>(threads));
    const std::string& out_name = a.positional[0];
    const std::vector<std::string> inputs(a.positional.begin() + 1, a.positional.end());
    // Without --keep-going (--strict says the same) a picture that cannot be read
    // means no file: every entry is still read, to name all such pictures.
    const bool keep_going = a.has("keep-going");
    // An existing file is kept unless --force: seen before any input is read.
    if (!a.has("force") && !none_taken({out_name})) return kToolOutputFailed;

    shape::Palette palette = shape::default_palette();
    if (!tool::load_palette(a.value("palette"), palette)) return kToolInputFailed;
    std::vector<std::string> images;
    if (!collect(inputs, images)) return kToolInputFailed;
    if (images.size() > static_cast<std::size_t>(INT32_MAX / shape::kTableEntrySize)) {
        tool::say(out_name, "too many images for one shape file");
        return kToolOutputFailed;
    }
    const auto count = static_cast<std::int32_t>(images.size());
    const shape::ColourMatcher matcher(palette);

    host::ReplacingFile out;
    if (const int error = out.open(out_name.c_str()); error != 0) return shape_file_failure(out_name, error);
    ReplacingFileSink sink(out);
    shape::ShapeWriter writer(count, &sink);
    // A failed write names the reason; offsets past 32 bits stop the run at once.
    auto failure = [&](const shape::Error& e) { return shape_file_failure(out_name, e); };
    if (writer.error()) return failure(writer.error());
    bool all_packed = true;
    std::size_t not_read = 0;
    BitmapLoader loader(images, matcher, static_cast<int>(threads));
    for (std::size_t i = 0; i < images.size(); ++i) {
        LoadedBitmap bitmap = loader.next();
        if (bitmap.ok()) {
            say_shared_colours(images[i], bitmap.image.shared, bitmap.image, nullptr);
        } else {
            // As in iconpack, the icon repeats the bitmap before.
            tool::say(images[i], picture_reason(bitmap));
            all_packed = false;
            ++not_read;
            // Without --keep-going the file is not written once a picture is
            // missing: the rest are read and their icons only counted, so that a
            // file too large for 32-bit offsets still stops the run at once.
            if (!keep_going) writer.count_only();
        }
        const shape::Bytes icon = writer.encode(bitmap.ok() ? &bitmap.image : nullptr, std::move(bitmap.icon));
        if (const shape::Error e = writer.add(icon)) return failure(e);
    }
    if (!all_packed && !keep_going) {
        return unread_refusal(out_name, static_cast<long long>(not_read));
    }
    if (const shape::Error e = writer.finish()) return failure(e);
    if (const int error = out.commit(); error != 0) return shape_file_failure(out_name, error);
    const std::int64_t at = writer.size();
    std::printf("%s: %s, %lld bytes\n", out_name.c_str(), tool::count_of(count, "icon").c_str(),
                static_cast<long long>(at));
    return all_packed ? kToolDone : kToolProblems;
}

namespace tool {

// What a picture's pixels matched to a colour that several palette entries share
// came to: "12 pixels of FFFFFF given entry 15; 29, 39 and 55 have that colour too".
std::string shared_colour_note(const pack::SharedColour& c) {
    char head[96];
    std::snprintf(head, sizeof head, "%lu pixel%s of %02X%02X%02X given entry %d; ",
                  static_cast<unsigned long>(c.pixels), c.pixels == 1 ? "" : "s", c.colour.R, c.colour.G,
                  c.colour.B, c.taken);
    std::string note = head;
    for (std::size_t k = 0; k < c.others.size(); ++k) {
        if (k > 0) note += k + 1 == c.others.size() ? " and " : ", ";
        note += std::to_string(c.others[k]);
    }
    return note + (c.others.size() == 1 ? " has" : " have") + " that colour too";
}

}  // namespace tool

}  // namespace cli
