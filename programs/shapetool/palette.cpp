// shapetool palette: the active palette exported for editors, or shown.
#include <cerrno>
#include <cstdio>
#include <string>

#include "options.h"
#include "output_set.h"
#include "shapetool.h"
#include "host/file.h"
#include "host/program.h"
#include "shapetools/palette_formats.h"

namespace cli {

namespace {

// Builds the whole output in memory before it looks at where the output goes, so a bad format
// leaves both standard output and the file untouched. tool_palette has already refused unknown
// formats; the last branch here holds the same list and message, so a new format must be added in
// both places.
int palette_export(const ParsedArgs& a, const shape::Palette& palette) {
    const std::string format = a.value("format", "jasc");
    shape::Bytes bytes;
    if (format == "jasc") {
        const std::string text = shape::jasc_palette_text(palette);
        bytes.assign(text.begin(), text.end());
    } else if (format == "gpl") {
        const std::string text = shape::gimp_palette_text(palette);
        bytes.assign(text.begin(), text.end());
    } else if (format == "act") {
        bytes = shape::act_palette_bytes(palette);
    } else if (format == "png") {
        bytes = shape::swatch_png(palette);
    } else {
        std::fprintf(stderr, "shapetool palette export: --format takes jasc, gpl, act or png, not %s\n",
                     format.c_str());
        return kToolUsage;
    }
    if (!a.has("o")) {
        // No file named: the palette goes to standard output, byte for byte.
        host::binary_standard_output();
        // A short write and a failed flush both count. Without the flush, bytes still held in the
        // stream's buffer would pass as written and the errno reported here would be missed.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
            tool::say("standard output", std::string("cannot write: ") + host::reason(errno));
            return kToolOutputFailed;
        }
        return kToolDone;
    }
    const std::string out_name = a.value("o");
    OutputSet outputs;
    // The message below names whatever failed holds. It starts as out_name because write is not
    // given it, while commit is.
    std::string failed = out_name;
    int error = outputs.write(out_name, bytes);
    // commit runs only after a successful write, so the first error is the one reported.
    if (error == 0) error = outputs.commit(failed);
    if (error != 0) {
        tool::say(failed, std::string("cannot write: ") + host::reason(error));
        return kToolOutputFailed;
    }
    return kToolDone;
}

// Prints each colour in decimal and again as hex: red 255, green 0, blue 128 ends in FF0080. The
// values come from exported_colour, not straight from the palette's entries.
void palette_show(const shape::Palette& palette) {
    std::printf("palette %s\n", palette.pal_name.c_str());
    std::printf("%5s %4s %4s %4s  %s\n", "entry", "red", "green", "blue", "hex");
    for (int i = 0; i < shape::MAX_COLORS; ++i) {
        const shape::Rgb c = shape::exported_colour(palette, i);
        std::printf("%5d %4d %4d %4d  %02X%02X%02X%s\n", i, c.R, c.G, c.B, c.R, c.G, c.B,
                    i == 255 ? "  transparent (the key colour)" : "");
    }
}

}  // namespace

// The checks run in order and each one acts only while usage_error is empty, so the first mistake
// is the one named. Returning kToolUsage makes run_main print the usage line after the message.
int tool_palette(const std::vector<std::string>& args) {
    const ParsedArgs a = parse_args(args, {{"o", true}, {"format", true}, {"palette", true}, {"force", false}});
    std::string usage_error = a.error;
    const std::string action = a.positional.empty() ? "" : a.positional[0];
    if (usage_error.empty() && action != "export" && action != "show")
        usage_error = action.empty() ? "export or show is needed" : "unknown action " + action;
    if (usage_error.empty() && a.positional.size() > 1) usage_error = "unexpected argument " + a.positional[1];
    // The option list is shared by both actions, so parse_args accepts these for show and they
    // have to be refused here.
    if (usage_error.empty() && action == "show" && (a.has("o") || a.has("format") || a.has("force")))
        usage_error = "show takes only --palette";
    if (!usage_error.empty()) {
        std::fprintf(stderr, "shapetool palette: %s\n", usage_error.c_str());
        return kToolUsage;
    }
    if (action == "export") {
        // Checked ahead of the existing file and the palette file, so a mistyped format is a usage
        // error whatever state those files are in.
        const std::string format = a.value("format", "jasc");
        if (format != "jasc" && format != "gpl" && format != "act" && format != "png") {
            std::fprintf(stderr, "shapetool palette export: --format takes jasc, gpl, act or png, not %s\n",
                         format.c_str());
            return kToolUsage;
        }
    }
    // An existing file is kept unless --force: seen before the palette is read.
    if (action == "export" && a.has("o") && !a.has("force") && !none_taken({a.value("o")}))
        return kToolOutputFailed;
    // load_palette leaves this default as it is when --palette is not given.
    shape::Palette palette = shape::default_palette();
    if (!tool::load_palette(a.value("palette"), palette)) return kToolInputFailed;
    if (action == "show") {
        palette_show(palette);
        return kToolDone;
    }
    return palette_export(a, palette);
}

}  // namespace cli
