// shapetool pack: a shape file from images and index files, written as iconpack
// writes it, without a working file and without the old limits on names and
// entries.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drivers/bitmap_loader.h"
#include "drivers/limits.h"
#include "options.h"
#include "shapetool.h"
#include "host/file.h"
#include "host/replacing_file.h"
#include "shapetools/encoder.h"
#include "shapetools/index_file.h"
#include "shapetools/canvas.h"
#include "shapetools/palette.h"
#include "shapetools/picture.h"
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
    return std::filesystem::path(std::u8string(name.begin(), name.end())).is_absolute();
}

// The images the inputs name, in order: an image as it is, an index file's entries
// found beside it. False when an index file cannot be read.
bool collect(const std::vector<std::string>& inputs, std::vector<std::string>& images) {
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
        // Lines whole, however long.
        shape::TextReader reader(bytes, 0);
        std::string line;
        while (reader.read_line(line)) {
            if (!pack::is_entry(line)) continue;
            const std::string name = pack::entry_name(line);
            images.push_back(is_absolute(name) ? name : tool::join(folder, name));
        }
    }
    return true;
}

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

std::string reason_of(const LoadedBitmap& b) {
    return b.open_error != 0 ? std::string("cannot read the image: ") + host::reason(b.open_error)
                             : "not an image this reader takes: " + b.why;
}

}  // namespace

int tool_pack(const std::vector<std::string>& args) {
    const ParsedArgs a = parse_args(args, {{"palette", true}, {"strict", false}, {"threads", true}});
    std::string usage_error = a.error;
    long long threads = default_threads();
    if (usage_error.empty() && a.has("threads") && !parse_number(a.value("threads"), 1, 256, threads))
        usage_error = "--threads takes a number from 1 to 256";
    if (usage_error.empty() && a.positional.size() < 2)
        usage_error = a.positional.empty() ? "the shape file to write and its images are needed"
                                           : "no image given";
    if (!usage_error.empty()) {
        std::fprintf(stderr, "shapetool pack: %s\n", usage_error.c_str());
        return kToolUsage;
    }
    const std::string& out_name = a.positional[0];
    const std::vector<std::string> inputs(a.positional.begin() + 1, a.positional.end());
    const bool strict = a.has("strict");

    // The packer's canvas, never cleared, and the size of the last picture put on it.
    struct Canvas {
        shape::Canvas canvas;
        pack::Dimensions dims;
    };
    auto state = std::make_unique<Canvas>();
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
    if (const int error = out.open(out_name.c_str()); error != 0) {
        tool::say(out_name, std::string("cannot write the shape file: ") + host::reason(error));
        return kToolOutputFailed;
    }
    if (const int error = out.write(shape::shape_head(count)); error != 0) {
        tool::say(out_name, std::string("cannot write the shape file: ") + host::reason(error));
        return kToolOutputFailed;
    }
    // The offsets, worked out as the icons are written.
    std::vector<std::int32_t> offsets(images.size());
    std::int64_t at = shape::table_entry_pos(count);
    bool all_packed = true;
    BitmapLoader loader(images, matcher, static_cast<int>(threads));
    for (std::size_t i = 0; i < images.size(); ++i) {
        LoadedBitmap bitmap = loader.next();
        if (bitmap.ok()) {
            pack::put_on_canvas(bitmap.image, state->canvas, state->dims);
            // The picture's notes in one write: a run of many small pictures may have many.
            std::string notes;
            for (const pack::SharedColour& c : bitmap.image.shared)
                notes += "shapetool: " + images[i] + ": " + shared_colour_note(c) + "\n";
            std::fputs(notes.c_str(), stderr);
        } else {
            // As in iconpack, the icon repeats the bitmap before.
            tool::say(images[i], reason_of(bitmap));
            all_packed = false;
            if (strict) {
                tool::say(out_name, "not written: an image could not be read (--strict)");
                return kToolProblems;
            }
        }
        const shape::Bytes icon = icon_of_canvas(bitmap, state->canvas, state->dims);
        offsets[i] = static_cast<std::int32_t>(at);
        at += static_cast<std::int64_t>(icon.size());
        if (at > INT32_MAX) {
            tool::say(out_name, "not written: its icons would lie past the 2 GiB that 32-bit offsets reach");
            return kToolOutputFailed;
        }
        if (const int error = out.write(icon); error != 0) {
            tool::say(out_name, std::string("cannot write the shape file: ") + host::reason(error));
            return kToolOutputFailed;
        }
    }
    if (const int error = out.write_at(shape::table_entry_pos(0), shape::offset_table(offsets.data(), count));
        error != 0) {
        tool::say(out_name, std::string("cannot write the shape file: ") + host::reason(error));
        return kToolOutputFailed;
    }
    if (const int error = out.commit(); error != 0) {
        tool::say(out_name, std::string("cannot write the shape file: ") + host::reason(error));
        return kToolOutputFailed;
    }
    std::printf("%s: %d icons, %lld bytes\n", out_name.c_str(), count, static_cast<long long>(at));
    return all_packed ? kToolDone : kToolProblems;
}

}  // namespace cli
