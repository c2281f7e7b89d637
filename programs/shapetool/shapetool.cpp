#include "shapetool.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drivers/limits.h"
#include "host/file.h"
#include "host/path.h"
#include "host/program.h"
#include "shapetools/shape_file.h"

namespace cli {

namespace {

struct Subcommand {
    const char* name;
    const char* usage;  // the line after "usage: "
    const char* help;   // what it does, and its options
    int (*run)(const std::vector<std::string>& args);
};

const Subcommand kSubcommands[] = {
    {"info", "shapetool info FILE.shp [--json]",
     "Lists the icons of a shape file: offset, size, reserved words, box, bytes of\n"
     "line code, and whether icondump would extract it (ok), skip it (skipped) or\n"
     "finds it damaged.\n"
     "  --json   one JSON object instead of the table\n",
     tool_info},
    {"unpack", "shapetool unpack FILE.shp [-o DIR] [--prefix NAME] [--format png|bmp] [--palette FILE] [--force]",
     "Writes every icon icondump would extract as NAME0001.png, NAME0002.png, ... and\n"
     "the index file NAME.idx that lists them, for shapetool pack or iconpack.\n"
     "  -o DIR           where the files go (made if missing; default: here)\n"
     "  --prefix NAME    the start of the names (default: the shape file's name)\n"
     "  --format FORMAT  png (indexed, in the palette; the default) or bmp (24-bit)\n"
     "  --palette FILE   the palette file to paint the icons with\n"
     "  --force          replace files that exist (otherwise nothing is written)\n",
     tool_unpack},
    {"pack", "shapetool pack OUT.shp INPUT... [--palette FILE] [--strict] [--threads N]",
     "Builds a shape file from images (BMP or PNG) and index files (INPUT ending in\n"
     ".idx: its entries, found beside it), one icon an image, in order.\n"
     "  --palette FILE   the palette file whose colours the images are matched to\n"
     "  --strict         write nothing if any image cannot be read\n"
     "  --threads N      threads reading images (default: one a processor)\n",
     tool_pack},
    {"sheet", "shapetool sheet FILE.shp -o SHEET.png [--columns N] [--scale N] [--palette FILE]",
     "Draws every icon in one PNG, as icondump would extract it, each in a cell of the\n"
     "largest icon's size with its number under it, on a checkerboard where it is\n"
     "transparent. A skipped icon gets an empty cell with a cross.\n"
     "  -o SHEET.png     the picture to write\n"
     "  --columns N      cells in a row (default: about as many as rows)\n"
     "  --scale N        each pixel as N x N (1 to 16; default 1)\n"
     "  --palette FILE   the palette file to paint the icons with\n",
     tool_sheet},
    {"palette", "shapetool palette export [-o FILE] [--format jasc|gpl|act|png] [--palette FILE]\n"
                "       shapetool palette show [--palette FILE]",
     "export writes the palette (the built-in one, or FILE) for an editor: JASC-PAL\n"
     "text (jasc, the default), a GIMP palette (gpl), an Adobe colour table (act) or\n"
     "a 16 x 16 swatch to look at (png); to standard output without -o. Entry 255 is\n"
     "written as the key colour. show lists the 256 entries.\n",
     tool_palette},
    {"headers", "shapetool headers copy SRC DEST [--icon N] [--yes] [--dry-run]",
     "Copies icon headers of SRC over those of the icons of the same number in DEST,\n"
     "in place (DEST's extra icons get SRC's last header). The plan is shown first.\n"
     "  --icon N    only icon N's header\n"
     "  --yes       do not ask (needed without a terminal)\n"
     "  --dry-run   show the plan and write nothing\n",
     tool_headers},
};

const Subcommand* find(const std::string& name) {
    for (const Subcommand& s : kSubcommands)
        if (name == s.name) return &s;
    return nullptr;
}

void print_usage(std::FILE* out) {
    bool first = true;
    for (const Subcommand& s : kSubcommands) {
        std::fprintf(out, "%s %s\n", first ? "usage:" : "      ", s.usage);
        first = false;
    }
    std::fprintf(out, "       shapetool --help | --version\n       shapetool SUBCOMMAND --help\n");
}

void print_help() {
    std::printf("shapetool: shape files (.shp) taken apart, built, inspected.\n\n");
    print_usage(stdout);
    std::printf("\nExit status: 0 done; 1 usage; 2 an input cannot be read; 3 an output cannot\n"
                "be written (nothing is left half written); 4 done, with problems reported.\n");
}

bool wants_help(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

}  // namespace

namespace tool {

void say(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "shapetool: %s: %s\n", what.c_str(), reason.c_str());
}

bool load_palette(const std::string& name, shape::Palette& palette) {
    if (name.empty()) return true;
    host::FileBytes bytes;
    if (const int error = host::read_file(name.c_str(), bytes, kMaxPaletteFile); error != 0) {
        say(name, std::string("cannot read the palette file: ") + host::reason(error));
        return false;
    }
    const std::string why = shape::load_palette(palette, bytes);
    if (!why.empty()) {
        say(name, "not a palette file: " + why);
        return false;
    }
    palette.pal_name = name;
    return true;
}

bool open_shape_file(const std::string& name, host::MappedFile& file) {
    if (const int error = file.open(name.c_str(), kMaxShapeFile); error != 0) {
        say(name, std::string("cannot read the shape file: ") + host::reason(error));
        return false;
    }
    if (std::int32_t count = 0; !shape::ShapeView(file.bytes()).read_count(count)) {
        say(name, "not a shape file: it is too short to hold an icon count");
        return false;
    }
    return true;
}

bool open_shape_file(const std::string& name, host::MappedFile& file, shape::ShapeReader& reader) {
    if (!open_shape_file(name, file)) return false;
    if (const shape::Error e = reader.open(file.bytes())) {
        say(name, e.detail);
        return false;
    }
    return true;
}

namespace {
std::filesystem::path path_of(const std::string& utf8) { return host::path_of(utf8); }
std::string utf8_of(const std::filesystem::path& p) { return host::name_of(p); }
}  // namespace

std::string folder_of(const std::string& path) { return utf8_of(path_of(path).parent_path()); }

std::string stem_of(const std::string& path) { return utf8_of(path_of(path).stem()); }

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return utf8_of(path_of(folder) / path_of(name));
}

}  // namespace tool

int shapetool_main(int argc, char** argv) {
    host::start_program();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fprintf(stderr, "shapetool: a subcommand is needed\n");
        print_usage(stderr);
        return kToolUsage;
    }
    const std::string& first = args[0];
    if (first == "--help" || first == "-h") {
        print_help();
        return kToolDone;
    }
    if (first == "--version") {
        std::printf("shapetool %s\n", SHAPETOOLS_VERSION);
        return kToolDone;
    }
    const Subcommand* sub = find(first);
    if (sub == nullptr) {
        std::fprintf(stderr, "shapetool: unknown subcommand %s\n", first.c_str());
        print_usage(stderr);
        return kToolUsage;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (wants_help(rest)) {
        std::printf("usage: %s\n\n%s", sub->usage, sub->help);
        return kToolDone;
    }
    const int status = sub->run(rest);
    if (status == kToolDeclined) return kToolUsage;
    if (status == kToolUsage) std::fprintf(stderr, "usage: %s\n", sub->usage);
    return status;
}

}  // namespace cli
