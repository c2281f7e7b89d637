// Real editors between shapetool unpack and shapetool pack: GIMP in batch mode,
// ImageMagick and Pillow open an icon that unpack wrote, paint pixels with chosen
// indices (0, indices whose colour other entries share, transparency) and save it
// in each of their ways. For each route the test states which indices come back
// exactly: every index where the file keeps the palette with its colours in place;
// where it does not, every index whose colour no other entry holds, the others
// becoming the lowest entry of their colour and named on standard error. iconpack
// writes the same shape file from the same pictures.
//
// Without one of the tools its test is skipped; with CI=true in the environment
// it fails instead, so that continuous integration runs every route. On Windows
// (the tests run under Wine, whose PATH holds none of them) they are skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shapetools/colour_matcher.h"
#include "shapetools/palette.h"
#include "shapetools/png.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using shape::Rgb;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

[[maybe_unused]] bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Skips the test when the tool is missing, or fails it under CI.
#ifdef _WIN32
#define NEED_TOOL(path, what) GTEST_SKIP() << what << ": the editors are not run on Windows"
#else
#define NEED_TOOL(path, what)                                                             \
    do {                                                                                  \
        if ((path).empty()) {                                                             \
            if (in_ci()) FAIL() << what << " is not installed, and CI=true needs it";     \
            GTEST_SKIP() << what << " is not installed";                                  \
        }                                                                                 \
    } while (false)
#endif

std::string first_on_path(const std::string& name) {
    const std::vector<std::string> found = testing_support::programs_on_path(name);
    return found.empty() ? "" : found.front();
}

RunResult run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
              int timeout_ms = 60000) {
    RunResult r = testing_support::run_program(program, args, cwd, "", timeout_ms);
    EXPECT_EQ(r.signal, 0) << program;
    EXPECT_FALSE(r.timed_out) << program;
    return r;
}

const shape::Palette& palette() {
    static const shape::Palette p = shape::default_palette();
    return p;
}

const shape::ColourMatcher& matcher() {
    static const shape::ColourMatcher m(palette());
    return m;
}

// A picture of indices, row 0 at the top.
struct Icon {
    int width = 0, height = 0;
    Bytes px;
    std::uint8_t& at(int x, int y) { return px[static_cast<std::size_t>(y * width + x)]; }
};

Icon decode(const fs::path& file) {
    shape::PngImage im;
    EXPECT_EQ(shape::decode_png(read_file(file), im).detail, "") << file;
    EXPECT_TRUE(im.indexed) << file;
    return {im.width, im.height, im.pixels};
}

// Empty when got is want, else the pixels that differ (the first few).
std::string difference(const Icon& got, const Icon& want) {
    if (got.width != want.width || got.height != want.height)
        return std::to_string(got.width) + " x " + std::to_string(got.height) + ", not " +
               std::to_string(want.width) + " x " + std::to_string(want.height);
    std::string out;
    int shown = 0;
    for (std::size_t i = 0; i < want.px.size() && shown < 6; ++i)
        if (got.px[i] != want.px[i]) {
            out += "(" + std::to_string(i % static_cast<std::size_t>(want.width)) + ", " +
                   std::to_string(i / static_cast<std::size_t>(want.width)) + "): " + std::to_string(got.px[i]) +
                   ", not " + std::to_string(want.px[i]) + "; ";
            ++shown;
        }
    return out;
}

// Every index made the lowest entry of its colour: what a picture that lost which
// entry was meant comes back as.
Icon lowest(Icon icon) {
    for (std::uint8_t& v : icon.px)
        if (v != 255) v = static_cast<std::uint8_t>(shape::match_colour(palette(), palette().pal[v].R,
                                                                       palette().pal[v].G, palette().pal[v].B));
    return icon;
}

// The lines shapetool pack writes for a picture saved in true colour: one for each
// colour that several entries share, with its pixels, by the entry taken.
std::set<std::string> notes_for_true_colour(const std::string& file, const Icon& painted) {
    std::map<int, unsigned> pixels;
    for (const std::uint8_t v : lowest(painted).px)
        if (v != 255 && matcher().shared(v)) ++pixels[v];
    std::set<std::string> lines;
    for (const auto& [taken, n] : pixels) {
        const Rgb c = palette().pal[taken];
        std::vector<int> others;
        for (int k = 0; k < 255; ++k)
            if (k != taken && palette().pal[k] == c) others.push_back(k);
        char head[128];
        std::snprintf(head, sizeof head, "shapetool: %s: %u pixel%s of %02X%02X%02X given entry %d; ", file.c_str(),
                      n, n == 1 ? "" : "s", c.R, c.G, c.B, taken);
        std::string line = head;
        for (std::size_t k = 0; k < others.size(); ++k)
            line += (k == 0 ? "" : k + 1 == others.size() ? " and " : ", ") + std::to_string(others[k]);
        lines.insert(line + (others.size() == 1 ? " has" : " have") + " that colour too");
    }
    return lines;
}

// What a route keeps.
enum class Keeps {
    kEveryIndex,     // the palette with its colours in place: every index, no note
    kTrueColour,     // no palette: unshared indices; a note for every shared colour
    kMovedPalette,   // a palette whose entries moved: unshared indices; notes for
                     // shared colours whose pixels lost their entries (not for an
                     // entry the editor left at its own place)
};

struct Route {
    std::string file;
    Keeps keeps;
};

// Packs the routes' files with shapetool pack and with iconpack (the same bytes),
// unpacks the result and checks each icon and the notes against what its route
// keeps of want.
void check_routes(const fs::path& dir, const std::vector<Route>& routes, const std::vector<Icon>& want) {
    std::vector<std::string> args = {"pack", "routes.shp"};
    std::string index;
    for (const Route& r : routes) {
        args.push_back(r.file);
        index += r.file + "\r\n";
    }
    RunResult modern = run(SHAPETOOL_EXE, args, dir);
    ASSERT_EQ(modern.status, 0) << modern.err;
    write_file(dir / "routes.idx", index);
    const RunResult classic = run(ICONPACK_EXE, {"classic.shp", "routes.idx"}, dir);
    EXPECT_EQ(classic.status, 0) << classic.out;
    EXPECT_EQ(read_file(dir / "classic.shp"), read_file(dir / "routes.shp")) << "iconpack and shapetool differ";
    EXPECT_EQ(classic.err.find("pixel"), std::string::npos) << classic.err;

    std::map<std::string, std::set<std::string>> notes;
    std::istringstream lines(modern.err);
    for (std::string line; std::getline(lines, line);) {
        bool named = false;
        for (const Route& r : routes)
            if (line.starts_with("shapetool: " + r.file + ": ")) {
                EXPECT_TRUE(notes[r.file].insert(line).second) << "twice: " << line;
                named = true;
            }
        EXPECT_TRUE(named) << line;
    }

    const RunResult unpacked = run(SHAPETOOL_EXE, {"unpack", "routes.shp", "-o", "back"}, dir);
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const Route& r = routes[i];
        char name[32];
        std::snprintf(name, sizeof name, "routes%04d.png", static_cast<int>(i + 1));
        const Icon got = decode(dir / "back" / name);
        const std::set<std::string> true_colour = notes_for_true_colour(r.file, want[i]);
        ASSERT_FALSE(true_colour.empty()) << "the painted picture holds no shared colour";
        switch (r.keeps) {
            case Keeps::kEveryIndex:
                EXPECT_EQ(difference(got, want[i]), "") << r.file << " keeps every index";
                EXPECT_TRUE(notes[r.file].empty()) << r.file << ": " << *notes[r.file].begin();
                break;
            case Keeps::kTrueColour:
                EXPECT_EQ(difference(got, lowest(want[i])), "") << r.file << " keeps every unshared index";
                EXPECT_EQ(notes[r.file], true_colour) << r.file;
                break;
            case Keeps::kMovedPalette: {
                EXPECT_EQ(difference(got, lowest(want[i])), "") << r.file << " keeps every unshared index";
                // White, painted with several of its entries, cannot keep them all.
                bool white = false;
                for (const std::string& line : notes[r.file]) {
                    EXPECT_TRUE(true_colour.count(line)) << line;
                    white = white || line.find(" of FFFFFF given entry 15; ") != std::string::npos;
                }
                EXPECT_TRUE(white) << r.file << ": no note on white";
                break;
            }
        }
    }
}

// The painting: pixels of row 0 given index 0, whites other than the first (39,
// 55, 29), 120 (00AB00, as 2) and 119 (FFFF57, as 14), and the first opaque pixel
// of the icon beyond them made transparent.
struct Stroke {
    int x, y, index;  // index 255: transparent
};

std::vector<Stroke> strokes_for(const Icon& icon) {
    std::vector<Stroke> s = {{0, 0, 0}, {1, 0, 39}, {2, 0, 120}, {3, 0, 55}, {4, 0, 29}, {5, 0, 119}, {6, 0, 39}};
    for (int y = 1; y < icon.height && s.size() == 7; ++y)
        for (int x = 0; x < icon.width; ++x)
            if (icon.px[static_cast<std::size_t>(y * icon.width + x)] != 255) {
                s.push_back({x, y, 255});
                break;
            }
    return s;
}

Icon painted(Icon icon, const std::vector<Stroke>& strokes) {
    for (const Stroke& s : strokes) icon.at(s.x, s.y) = static_cast<std::uint8_t>(s.index);
    return icon;
}

// The sample's widest icon (64 x 20, of 2, 3, 8, 10, 14 and transparent pixels), as
// shapetool unpack writes it, copied to dir as name.
Icon unpacked_icon(const fs::path& dir, const std::string& name) {
    const RunResult r = run(SHAPETOOL_EXE, {"unpack", fs::path(EXAMPLES_DIR "/sample.shp").string(), "-o", "sample"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    fs::copy_file(dir / "sample" / "sample0008.png", dir / name);
    return decode(dir / name);
}

// The painted icon as an editor that keeps the palette saves it: unpack's palette
// and alpha, the painted indices.
void write_painted(const fs::path& dir, const std::string& from, const Icon& icon, const std::string& name) {
    shape::PngImage im;
    ASSERT_EQ(shape::decode_png(read_file(dir / from), im).detail, "");
    write_file(dir / name, shape::encode_png_indexed(icon.width, icon.height, icon.px.data(),
                                                     static_cast<std::size_t>(icon.width), im.palette, im.index_alpha));
}

// ---------------------------------------------------------------------------

TEST(Editors, GimpKeepsEveryPaintedIndex) {
    const std::string gimp = first_on_path("gimp");
    NEED_TOOL(gimp, "gimp");
    const std::string env = first_on_path("env");
    NEED_TOOL(env, "env");
    TempDir dir;
    const Icon original = unpacked_icon(dir.path(), "gimp-in.png");
    const std::vector<Stroke> strokes = strokes_for(original);
    ASSERT_EQ(strokes.size(), 8u);
    const Icon want = painted(original, strokes);
    // An icon of every index, 0 to 254 and transparent, as unpack writes it.
    {
        Icon every{16, 16, {}};
        for (int i = 0; i < 256; ++i) every.px.push_back(static_cast<std::uint8_t>(i));
        write_painted(dir.path(), "gimp-in.png", every, "every-in.png");
        RunResult r = run(SHAPETOOL_EXE, {"pack", "every.shp", "every-in.png"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        r = run(SHAPETOOL_EXE, {"unpack", "every.shp", "-o", "."}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(difference(decode(dir / "every0001.png"), every), "");
    }

    // One GIMP run: paint and export with transparency; then remove the alpha
    // channel over the key colour, paint again (all but the last white, painted
    // before), export as PNG and as BMP; and the icon of every index exported as it
    // is.
    std::string paint_alpha, paint_flat;
    for (const Stroke& s : strokes) {
        const std::string at = std::to_string(s.x) + " " + std::to_string(s.y);
        paint_alpha += "(gimp-drawable-set-pixel d " + at + " 2 #(" +
                       (s.index == 255 ? std::string("7 0") : std::to_string(s.index) + " 255") + "))\n";
        if (s.x != 6) paint_flat += "(gimp-drawable-set-pixel d " + at + " 1 #(" + std::to_string(s.index) + "))\n";
    }
    const std::string script =
        "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"gimp-in.png\" \"gimp-in.png\")))\n"
        "       (d (car (gimp-image-get-active-drawable image))))\n" +
        paint_alpha +
        "  (file-png-save2 RUN-NONINTERACTIVE image d \"gimp-alpha.png\" \"gimp-alpha.png\" 0 9 0 0 0 0 0 0 0)\n"
        "  (gimp-context-set-background '(255 225 225))\n"
        "  (gimp-layer-flatten d)\n" +
        paint_flat +
        "  (file-png-save2 RUN-NONINTERACTIVE image d \"gimp-flat.png\" \"gimp-flat.png\" 0 9 0 0 0 0 0 0 0)\n"
        "  (file-bmp-save RUN-NONINTERACTIVE image d \"gimp-flat.bmp\" \"gimp-flat.bmp\")\n"
        "  (gimp-image-delete image))\n"
        "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"every0001.png\" \"every0001.png\")))\n"
        "       (d (car (gimp-image-get-active-drawable image))))\n"
        "  (file-png-save2 RUN-NONINTERACTIVE image d \"gimp-every.png\" \"gimp-every.png\" 0 9 0 0 0 0 0 0 0)\n"
        "  (gimp-image-delete image))\n";
    const fs::path profile = dir / "gimp-profile";
    fs::create_directories(profile);
    const RunResult g = run(env, {"GIMP2_DIRECTORY=" + profile.string(), gimp, "-i", "-d", "-f", "-b", script, "-b",
                                  "(gimp-quit 0)"},
                            dir.path(), 180000);
    ASSERT_EQ(g.status, 0) << g.out << g.err;
    for (const char* f : {"gimp-alpha.png", "gimp-flat.png", "gimp-flat.bmp", "gimp-every.png"})
        ASSERT_TRUE(fs::exists(dir / f)) << f << "\n" << g.out << g.err;

    // What GIMP did. Exporting with transparency, it makes entry 0 the one
    // transparent entry: it swaps it with the first index no opaque pixel uses,
    // here 1, so the pixel painted 0 is stored as 1; every other entry stays.
    shape::PngImage unpacked, exported;
    ASSERT_EQ(shape::decode_png(read_file(dir / "gimp-in.png"), unpacked).detail, "");
    ASSERT_EQ(shape::decode_png(read_file(dir / "gimp-alpha.png"), exported).detail, "");
    ASSERT_TRUE(exported.indexed);
    EXPECT_EQ(exported.palette_entries, 256);
    EXPECT_EQ(exported.palette[0], unpacked.palette[1]);
    EXPECT_EQ(exported.palette[1], unpacked.palette[0]);
    for (int k = 2; k < 256; ++k) EXPECT_EQ(exported.palette[k], unpacked.palette[k]) << "entry " << k;
    for (int k = 0; k < 256; ++k) EXPECT_EQ(exported.index_alpha[k] == 0, k == 0) << "entry " << k;
    EXPECT_EQ(exported.pixels[0], 1);
    // Removing the alpha channel maps each pixel to the first entry of its colour:
    // the white painted before it is 15 in GIMP's file.
    const Icon flat = decode(dir / "gimp-flat.png");
    EXPECT_EQ(flat.px[6], 15);
    // With every index in use there is no free one: every entry moves up one, the
    // transparent one first.
    shape::PngImage every;
    ASSERT_EQ(shape::decode_png(read_file(dir / "gimp-every.png"), every).detail, "");
    for (int k = 0; k < 255; ++k) EXPECT_EQ(every.palette[k + 1], unpacked.palette[k]) << "entry " << k;
    EXPECT_EQ(every.index_alpha[0], 0);

    Icon want_flat = want;
    want_flat.at(6, 0) = 15;
    Icon every_index{16, 16, {}};
    for (int i = 0; i < 256; ++i) every_index.px.push_back(static_cast<std::uint8_t>(i));
    check_routes(dir.path(),
                 {{"gimp-alpha.png", Keeps::kEveryIndex},
                  {"gimp-flat.png", Keeps::kEveryIndex},
                  {"gimp-flat.bmp", Keeps::kEveryIndex},
                  {"gimp-every.png", Keeps::kMovedPalette}},
                 {want, want_flat, want_flat, every_index});
}

TEST(Editors, ImageMagickKeepsEveryUnsharedIndex) {
    const std::string convert = testing_support::imagemagick("convert");
    NEED_TOOL(convert, "ImageMagick's convert");
    TempDir dir;
    const Icon original = unpacked_icon(dir.path(), "unpacked.png");
    const Icon want = painted(original, strokes_for(original));
    write_painted(dir.path(), "unpacked.png", want, "painted.png");
    const std::vector<Route> routes = {{"im-plain.png", Keeps::kMovedPalette},
                                       {"im-png8.png", Keeps::kMovedPalette},
                                       {"im-png32.png", Keeps::kTrueColour},
                                       {"im-bmp3.bmp", Keeps::kTrueColour}};
    const char* formats[] = {"", "PNG8:", "PNG32:", "BMP3:"};
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const RunResult r = run(convert, {"painted.png", formats[i] + routes[i].file}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    check_routes(dir.path(), routes, std::vector<Icon>(routes.size(), want));
}

TEST(Editors, PillowKeepsEveryIndexWhileThePaletteStays) {
    const std::string python = testing_support::python_with_pillow();
    NEED_TOOL(python, "python3 with Pillow");
    TempDir dir;
    const Icon original = unpacked_icon(dir.path(), "unpacked.png");
    const std::vector<Stroke> strokes = strokes_for(original);
    const Icon want = painted(original, strokes);
    std::string paint;
    for (const Stroke& s : strokes)
        paint += "px[" + std::to_string(s.x) + ", " + std::to_string(s.y) + "] = " + std::to_string(s.index) + "\n";
    const RunResult r = run(python,
                            {"-c",
                             "from PIL import Image\n"
                             "im = Image.open('unpacked.png')\n"
                             "px = im.load()\n" +
                                 paint +
                                 "im.save('pil-plain.png')\n"
                                 "im.save('pil-optimize.png', optimize=True)\n"
                                 // Only the entries in use, in their order: moved.
                                 "used = sorted(set(im.getdata()))\n"
                                 "im.remap_palette(used).save('pil-remap.png')\n"
                                 "im.convert('RGBA').save('pil-rgba.png')\n"
                                 "back = Image.new('RGBA', im.size, (255, 225, 225, 255))\n"
                                 "back.alpha_composite(im.convert('RGBA'))\n"
                                 "back.convert('RGB').save('pil-rgb-key.png')\n"},
                            dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    check_routes(dir.path(),
                 {{"pil-plain.png", Keeps::kEveryIndex},
                  {"pil-optimize.png", Keeps::kEveryIndex},
                  {"pil-remap.png", Keeps::kMovedPalette},
                  {"pil-rgba.png", Keeps::kTrueColour},
                  {"pil-rgb-key.png", Keeps::kTrueColour}},
                 std::vector<Icon>(5, want));
}

}  // namespace
