/*
 * Runs the command line: the first argument picks a row of the subcommand table, the row's
 * function gets the remaining arguments, and its result becomes the exit status. run_main does the
 * choosing, run_subcommand turns exceptions into a status, and close_standard_output comes last
 * because a lost write can still change that status. The tool namespace holds what the subcommands
 * share: the error line, the opening of palettes and shape files, and path handling. Its loaders
 * report their own failures and return false, so a caller only has to return a status.
 */
#include "shapetool.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>
#include <filesystem>
#include <string>
#include <vector>

#include "drivers/limits.h"
#include "host/file.h"
#include "host/path.h"
#include "host/program.h"
#include "shapetools/palette_formats.h"
#include "shapetools/shape_file.h"

namespace cli {

namespace {

// One row of the command table. run gets the arguments after the subcommand's name and returns a
// status; on kToolUsage it has printed what was wrong, and run_main adds the usage line. A usage
// text of several lines carries its own indent for the later ones.
struct Subcommand {
    const char* name;
    const char* usage;  // the line after "usage: "
    const char* help;   // what it does, and its options
    int (*run)(const std::vector<std::string>& args);
};

// find, print_usage and the per-command help all work from this table, so a new row is enough to
// make a subcommand callable and listed. The rows are shown in this order.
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
    {"pack", "shapetool pack OUT.shp INPUT... [--base ORIGINAL.shp] [--palette FILE] [--strict] [--keep-going] [--force] [--threads N]",
     "Builds a shape file from images (BMP or PNG) and index files (INPUT ending in\n"
     ".idx: its entries, found beside it), one icon an image, in order. Every image is\n"
     "read first: if any cannot be, each is named and nothing is written (status 2).\n"
     "  --base FILE      keep FILE's own bytes for every icon whose picture is unchanged\n"
     "                   (and for its skipped icons); encode only the others\n"
     "  --palette FILE   the palette file whose colours the images are matched to\n"
     "  --strict         the default: write nothing if any image cannot be read\n"
     "  --keep-going     write anyway: an image that cannot be read repeats the icon\n"
     "                   before (with --base, takes the base icon at its place)\n"
     "  --force          replace OUT.shp if it exists (with --base it may be FILE)\n"
     "  --threads N      threads reading images (default: one a processor)\n",
     tool_pack},
    {"sheet", "shapetool sheet FILE.shp -o SHEET.png [--columns N] [--scale N] [--palette FILE] [--force]",
     "Draws every icon in one PNG, as icondump would extract it, each in a cell of the\n"
     "largest icon's size with its number under it, on a checkerboard where it is\n"
     "transparent. A skipped icon gets an empty cell with a cross.\n"
     "  -o SHEET.png     the picture to write\n"
     "  --columns N      cells in a row (default: about as many as rows)\n"
     "  --scale N        each pixel as N x N (1 to 16; default 1)\n"
     "  --palette FILE   the palette file to paint the icons with\n"
     "  --force          replace SHEET.png if it exists (otherwise nothing is written)\n",
     tool_sheet},
    {"palette", "shapetool palette export [-o FILE] [--format jasc|gpl|act|png] [--palette FILE] [--force]\n"
                "       shapetool palette show [--palette FILE]",
     "export writes the palette (the built-in one, or FILE) for an editor: JASC-PAL\n"
     "text (jasc, the default), a GIMP palette (gpl), an Adobe colour table (act) or\n"
     "a 16 x 16 swatch to look at (png); to standard output without -o. Entry 255 is\n"
     "written as the key colour; an existing FILE is replaced only with --force. show\n"
     "lists the 256 entries.\n",
     tool_palette},
    {"headers", "shapetool headers copy SRC DEST [--icon N] [--yes] [--dry-run] [--unsafe]",
     "Copies icon headers of SRC over those of the icons of the same number in DEST,\n"
     "in place (DEST's extra icons get SRC's last header). The plan is shown first.\n"
     "A header that would change the picture DEST's line code draws is left alone.\n"
     "  --icon N    only icon N's header\n"
     "  --yes       do not ask (needed without a terminal)\n"
     "  --dry-run   show the plan and write nothing\n"
     "  --unsafe    copy also the headers that would change a picture\n",
     tool_headers},
    {"diff", "shapetool diff A.shp B.shp [--json]",
     "Compares two shape files icon by icon: the same bytes, the same picture coded\n"
     "otherwise (what differs), a changed picture (pixels and their box), icons only\n"
     "in one of them; and the files' first four bytes and layout.\n"
     "  --json   one JSON object instead of the table\n",
     tool_diff},
};

// Takes exact names only, with no abbreviations. The pointer goes into the static table, so it
// stays valid for the whole run; null means an unknown name.
const Subcommand* find(const std::string& name) {
    for (const Subcommand& s : kSubcommands)
        if (name == s.name) return &s;
    return nullptr;
}

// The stream is a parameter because help goes to standard output and a usage mistake to standard
// error. Later rows get six spaces, the width of "usage:", so that the commands line up.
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

// Stops at "--", after which words are operands: in "diff -- --help B.shp" the second word is a
// file name and no help is shown.
bool wants_help(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

}  // namespace

namespace tool {

// Goes to standard error, which keeps these lines out of results written to standard output, such
// as JSON or an exported palette.
void say(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "shapetool: %s: %s\n", what.c_str(), reason.c_str());
}

// An empty name means that no palette file was asked for: it succeeds and leaves palette as the
// caller filled it, so callers put the default there first.
bool load_palette(const std::string& name, shape::Palette& palette) {
    if (name.empty()) return true;
    host::FileBytes bytes;
    if (const int error = host::read_file(name.c_str(), bytes, kMaxPaletteFile); error != 0) {
        say(name, std::string("cannot read the palette file: ") + host::reason(error));
        return false;
    }
    // A view of bytes, not a copy. Dropping the mark below only moves its start, and bytes must
    // outlive it.
    shape::ByteSpan text(bytes.data(), bytes.size());
    // A text palette saved with a byte-order mark; a binary one is read as it is.
    if (const shape::PaletteFormat f = shape::palette_format(text);
        f != shape::PaletteFormat::kAct && f != shape::PaletteFormat::kRiff)
        text = without_bom(text);
    if (const shape::Error e = shape::load_palette(palette, text)) {
        say(name, "not a palette file: " + e.detail);
        return false;
    }
    // Set after loading, so the name given on the command line is the one that palette show
    // prints.
    palette.pal_name = name;
    return true;
}

// On success the file stays open in the caller's object, and spans taken from its bytes are good
// only as long as that is so.
bool open_shape_file(const std::string& name, host::MappedFile& file) {
    if (const int error = file.open(name.c_str(), kMaxShapeFile); error != 0) {
        say(name, std::string("cannot read the shape file: ") + host::reason(error));
        return false;
    }
    // Only whether a count can be read matters here. Its value is not judged, so a file with a
    // count of zero passes.
    if (std::int32_t count = 0; !shape::ShapeView(file.bytes()).read_count(count)) {
        say(name, "not a shape file: it is too short to hold an icon count");
        return false;
    }
    return true;
}

// The first overload has already reported a failure of its own, so only the reader's error is
// printed here and each failure gives one message.
bool open_shape_file(const std::string& name, host::MappedFile& file, shape::ShapeReader& reader) {
    if (!open_shape_file(name, file)) return false;
    if (const shape::Error e = reader.open(file.bytes())) {
        say(name, e.detail);
        return false;
    }
    return true;
}

// The size is tested before the three bytes of the UTF-8 mark are looked at, so shorter input
// comes back unchanged. Input that is only the mark becomes empty.
shape::ByteSpan without_bom(shape::ByteSpan text) {
    if (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) return text.subspan(3);
    return text;
}

// Gives "1 icon", but "0 icons" and "2 icons". The plural just adds an s, so noun must be a word
// that forms it that way.
std::string count_of(long long n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

namespace {
std::filesystem::path path_of(const std::string& utf8) { return host::path_of(utf8); }
std::string utf8_of(const std::filesystem::path& p) { return host::name_of(p); }
}  // namespace

// The same parts taken from the bytes, for a name the file system library cannot
// convert (on Windows, one that is not valid UTF-8): split at the last separator.
namespace {
// On Windows both slashes separate folders. Elsewhere a backslash is an ordinary character in a
// name and must not split it.
std::size_t last_separator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}
}  // namespace

// Without a conversion, "a/b.shp" gives "a" and "b.shp" gives an empty string. For "/b.shp" the
// separator is at 0 and one character is kept, so the root stays "/" and does not turn into the
// current folder.
std::string folder_of(const std::string& path) {
    try {
        return utf8_of(path_of(path).parent_path());
    } catch (const std::exception&) {
        const std::size_t at = last_separator(path);
        return at == std::string::npos ? "" : path.substr(0, at == 0 ? 1 : at);
    }
}

// Only the last extension goes: "a.b.shp" gives "a.b". A dot at the very start is part of the
// name, so ".idx" stays whole, as the file system library's stem() has it.
std::string stem_of(const std::string& path) {
    try {
        return utf8_of(path_of(path).stem());
    } catch (const std::exception&) {
        const std::size_t at = last_separator(path);
        std::string name = at == std::string::npos ? path : path.substr(at + 1);
        if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
        return name;
    }
}

// An empty folder returns the name alone; a separator put before it would point at the root.
std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    try {
        return utf8_of(path_of(folder) / path_of(name));
    } catch (const std::exception&) {
        // Adds a slash only where the folder does not end in a separator: "art" and "art/" both
        // give "art/a.png".
        const char end = folder.back();
        return end == '/' || end == '\\' ? folder + name : folder + "/" + name;
    }
}

}  // namespace tool

namespace {

// Used while an error is being reported, so a name that cannot be converted gives a fixed text and
// does not throw out of the handler.
std::string utf8_name(const std::filesystem::path& p) {
    try {
        const std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    } catch (const std::exception&) {
        return "a name that cannot be shown";
    }
}

// Runs a subcommand. Whatever it throws (a name the file system library cannot
// convert, memory that cannot be had) ends it as an ordinary failure, with its
// temporaries removed on the way out.
int run_subcommand(const Subcommand& sub, const std::vector<std::string>& args) {
    // The order of the handlers matters. filesystem_error derives from system_error, and that and
    // bad_alloc derive from exception, so a base class placed earlier would take the errors meant
    // for the more specific handlers.
    std::string why;
    try {
        return sub.run(args);
    } catch (const std::filesystem::filesystem_error& e) {
        // With a path known, the message names the file as the other input errors do. Without one,
        // it falls through to the line that names the subcommand.
        if (!e.path1().empty()) {
            tool::say(utf8_name(e.path1()), e.code().message());
            return kToolInputFailed;
        }
        why = e.code().message();
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
    } catch (const std::system_error& e) {
        why = e.code().message();
    } catch (const std::exception& e) {
        why = e.what();
    }
    std::fprintf(stderr, "shapetool %s: %s\n", sub.name, why.c_str());
    return kToolInputFailed;
}

// Writes out and closes standard output. A write that failed on the way (a full
// disk, a closed pipe) fails the run: a result, summary or plan was lost.
int close_standard_output(int status) {
    // Read before the flush: the stream remembers an earlier failed write even if the final flush
    // succeeds. errno is then cleared so that a stale value from other work is not reported.
    const bool failed_before = std::ferror(stdout) != 0;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // Saved at once, since fclose may change errno. The first error found is the one kept.
    int error = errno;
    // A descriptor closed before the run, with nothing written to it, loses nothing.
    if (std::fclose(stdout) != 0 && errno != EBADF && error == 0) error = errno != 0 ? errno : EIO;
    // A run that failed on an output has said so already (standard output included).
    if ((!failed_before && flushed && error == 0) || status == kToolOutputFailed) return status;
    tool::say("standard output", std::string("cannot write: ") + host::reason(error));
    // Only a run that otherwise worked changes its status. One that already failed, say on its
    // input, keeps the status that tells why.
    return status == kToolDone || status == kToolProblems ? kToolOutputFailed : status;
}

// Declared here because shapetool_main comes before the definition. Both unnamed namespace blocks
// in this file are the same namespace, so this names the function defined below.
int run_main(const std::vector<std::string>& args);

}  // namespace

// start_program comes before any other work. The program's name is dropped from the arguments, so
// args[0] is the subcommand, and standard output is closed only after run_main has returned.
int shapetool_main(int argc, char** argv) {
    host::start_program();
    host::report_phase("reading");
    const std::vector<std::string> args(argv + 1, argv + argc);
    return close_standard_output(run_main(args));
}

namespace {

// Help and version requests that succeed print to standard output and return kToolDone. A missing
// or unknown subcommand prints the whole usage list to standard error.
int run_main(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "shapetool: a subcommand is needed\n");
        print_usage(stderr);
        return kToolUsage;
    }
    // Only as the first word do these give the general help; after a subcommand's name they give
    // that subcommand's own.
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
    // Looked for before the subcommand runs, so "pack --help" works without the operands pack
    // needs, and nothing is read or written.
    if (wants_help(rest)) {
        std::printf("usage: %s\n\n%s", sub->usage, sub->help);
        return kToolDone;
    }
    const int status = run_subcommand(*sub, rest);
    // A declined run exits with the usage status but without the usage line, as there was no
    // mistake in how it was called. The check therefore has to come before the next one.
    if (status == kToolDeclined) return kToolUsage;
    if (status == kToolUsage) std::fprintf(stderr, "usage: %s\n", sub->usage);
    return status;
}

}  // namespace

}  // namespace cli
