// Editing a shape file that our packers did not write, through the real program:
// pack --base keeps the original's bytes for every icon not edited, diff tells what
// changed, and headers copy refuses a header that would change a picture.
//
// The originals are built here from tables of icons coded the way other tools
// code them (reserved words, origins below 0, line code split otherwise, boxes
// larger than the opaque pixels, transparency as colour byte 255), with skipped
// and damaged icons, table words that are not 0, gaps and shared entries. Each
// check is against the rule: icon N of the output holds the bytes from its offset
// to the next larger offset (or the end of the file) and the table word of the
// original's icon that its picture came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/palette.h"
#include "shapetools/png.h"
#include "shapetools/shape_file.h"
#include "support/bmp_fixture.h"
#include "support/png_forms.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::icon_header;
using testing_support::read_file;
using testing_support::read_text;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

RunResult tool(const fs::path& cwd, const std::vector<std::string>& args) {
    RunResult r = testing_support::run_program(SHAPETOOL_EXE, args, cwd, "", 30000);
    EXPECT_EQ(r.signal, 0);
    r.out = testing_support::lf_line_ends(r.out);
    r.err = testing_support::lf_line_ends(r.err);
    return r;
}

// ---------------------------------------------------------------------------
// The originals.

// An icon's header and line code, as some other tool wrote them.
struct Icon {
    const char* what;
    shape::IconHeader header;
    Bytes code;
};

Bytes icon_blob(const Icon& icon) {
    Bytes b = testing_support::header_bytes(icon.header);
    b.insert(b.end(), icon.code.begin(), icon.code.end());
    return b;
}

// Twelve icons; the comment says how plain pack would code each picture.
std::vector<Icon> game_icons() {
    return {
        {"reserved words", icon_header(3, 1, 0, 0, 2, 0, 7, 9), {7, 1, 2, 3, 0}},
        {"plain", icon_header(3, 2, 0, 0, 2, 1), {6, 5, 0, 7, 7, 8, 9, 0}},
        // Colours shared by several entries (15, 29 and 39 are all white).
        {"shared colours", icon_header(2, 2, 0, 0, 1, 1), {5, 29, 15, 0, 5, 39, 29, 0}},
        // Drawn from column 0 and row 0 by unpack; packed with xmin = ymin = 0.
        {"origin below 0", icon_header(2, 2, -1, -2, 0, -1), {5, 1, 2, 0, 5, 3, 4, 0}},
        {"two repeats for one", icon_header(4, 1, 0, 0, 3, 0), {4, 6, 4, 6, 0}},        // 8 6 0
        {"literal for a repeat", icon_header(3, 1, 0, 0, 2, 0), {7, 7, 7, 7, 0}},      // 6 7 0
        {"skip split in two", icon_header(4, 1, 0, 0, 3, 0), {3, 8, 1, 1, 1, 1, 3, 9, 0}},  // 3 8 1 2 3 9 0
        // Only the middle pixel is opaque: plain pack makes the box 1 1 1 1.
        {"box larger than the pixels", icon_header(3, 3, 0, 0, 2, 2), {1, 3, 0, 1, 1, 3, 10, 0, 1, 3, 0}},
        {"the one edited", icon_header(4, 3, 0, 0, 3, 2, 3, 4),
         {9, 1, 2, 3, 4, 0, 8, 29, 0, 9, 5, 6, 7, 8, 0}},
        {"both reserved words", icon_header(2, 1, 0, 0, 1, 0, 0xFFFF, 1), {5, 11, 12, 0}},
        {"transparent as colour 255", icon_header(3, 1, 0, 0, 2, 0), {7, 13, 255, 14, 0}},
        // No opaque pixel, the box the whole bitmap: plain pack codes 1 1 0 for (0, 0).
        {"all transparent", icon_header(3, 2, 0, 0, 2, 1), {1, 3, 0, 1, 3, 0}},
    };
}

// A table entry: the blob it points at, or (blob -1) a raw offset; and its second word.
struct Entry {
    int blob;
    std::int32_t raw = 0;
    std::uint32_t word = 0;
};

// The magic, the count, the table, gap zero bytes, then the blobs one after the other.
Bytes lay_out(const std::vector<Bytes>& blobs, const std::vector<Entry>& entries, std::size_t gap = 0) {
    Bytes b = {'1', '.', '1', '0'};
    testing_support::append_i32(b, static_cast<std::int32_t>(entries.size()));
    std::vector<std::int32_t> at;
    std::int32_t next = static_cast<std::int32_t>(8 + 8 * entries.size() + gap);
    for (const Bytes& blob : blobs) {
        at.push_back(next);
        next += static_cast<std::int32_t>(blob.size());
    }
    for (const Entry& e : entries) {
        testing_support::append_i32(b, e.blob >= 0 ? at[static_cast<std::size_t>(e.blob)] : e.raw);
        testing_support::append_i32(b, static_cast<std::int32_t>(e.word));
    }
    b.resize(b.size() + gap, 0);
    for (const Bytes& blob : blobs) b.insert(b.end(), blob.begin(), blob.end());
    return b;
}

std::vector<Bytes> game_blobs() {
    std::vector<Bytes> blobs;
    for (const Icon& icon : game_icons()) blobs.push_back(icon_blob(icon));
    return blobs;
}

std::vector<Entry> one_each(std::size_t n) {
    std::vector<Entry> e;
    for (std::size_t i = 0; i < n; ++i) e.push_back({static_cast<int>(i)});
    return e;
}

struct Original {
    const char* name;
    Bytes bytes;
    bool packers_layout;  // the table, then the icons in order, each right after the one before
};

std::vector<Original> originals() {
    std::vector<Original> out;
    out.push_back({"game", lay_out(game_blobs(), one_each(12)), true});
    {
        // Skipped icons (a header past the end, an origin out of bounds), a damaged
        // one (it draws past its width) and table words that are not 0.
        std::vector<Bytes> blobs = game_blobs();
        blobs.insert(blobs.begin() + 5, icon_blob({"", icon_header(2, 1, -200, 0, 1, 0), {5, 1, 2, 0}}));
        blobs.push_back(icon_blob({"", icon_header(2, 1, 0, 0, 1, 0), {7, 1, 2, 3, 0}}));
        std::vector<Entry> entries = one_each(blobs.size());
        entries[1].word = 0x12345678;
        entries[7].word = 7;
        entries[5].word = 5;                                          // icon 7: origin out of bounds
        entries.insert(entries.begin() + 3, Entry{-1, 1 << 20, 42});  // icon 4: no header in the file
        entries.back().word = 3;                                      // icon 15: damaged
        out.push_back({"odd", lay_out(blobs, entries), true});
    }
    {
        // Sixteen bytes between the table and the first icon, and eight after icon 5.
        std::vector<Bytes> blobs = game_blobs();
        blobs[4].resize(blobs[4].size() + 8, 0xEE);
        out.push_back({"gaps", lay_out(blobs, one_each(12), 16), false});
    }
    {
        // Entry 6 shares icon 2's bytes; icon 6's are gone.
        std::vector<Bytes> blobs = game_blobs();
        blobs.erase(blobs.begin() + 5);
        std::vector<Entry> entries;
        for (int i = 0; i < 12; ++i) entries.push_back({i < 5 ? i : i == 5 ? 1 : i - 1});
        out.push_back({"shared", lay_out(blobs, entries), false});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Reading a shape file the way the rule says, independently of the tools.

std::int32_t count_of(const Bytes& b) { return shape::get_i32(b.data() + 4); }
std::int32_t offset_of(const Bytes& b, int n) { return shape::get_i32(b.data() + shape::table_entry_pos(n - 1)); }
std::uint32_t word_of(const Bytes& b, int n) { return shape::get_u32(b.data() + shape::table_entry_pos(n - 1) + 4); }

// Icon n's bytes: from its offset to the next larger offset in the table or the
// end of the file; empty without a whole header.
Bytes icon_bytes(const Bytes& b, int n) {
    const std::int64_t at = offset_of(b, n), size = static_cast<std::int64_t>(b.size());
    if (at < 0 || at + 24 > size) return {};
    std::int64_t end = size;
    for (int k = 1; k <= count_of(b); ++k)
        if (offset_of(b, k) > at) end = std::min<std::int64_t>(end, offset_of(b, k));
    return Bytes(b.begin() + at, b.begin() + std::min(end, size));
}

// Whether icon n of y holds icon m of x: its bytes and table word, or for an icon
// without a header in x, both words of its entry.
bool holds_icon(const Bytes& y, int n, const Bytes& x, int m) {
    if (n > count_of(y) || m > count_of(x)) return false;
    if (word_of(y, n) != word_of(x, m)) return false;
    const Bytes xb = icon_bytes(x, m);
    if (xb.empty()) return icon_bytes(y, n).empty() && offset_of(y, n) == offset_of(x, m);
    return icon_bytes(y, n) == xb;
}

// The icons of y that hold the icon of x at the number from[n - 1] (0: none),
// as a list of the numbers that do not.
std::string mismatches(const Bytes& y, const Bytes& x, const std::vector<int>& from) {
    std::string out;
    if (count_of(y) != static_cast<std::int32_t>(from.size())) return "count " + std::to_string(count_of(y));
    for (int n = 1; n <= count_of(y); ++n) {
        const int m = from[static_cast<std::size_t>(n - 1)];
        const bool holds = m > 0 && holds_icon(y, n, x, m);
        if (holds != (m > 0)) out += " " + std::to_string(n);
    }
    return out;
}

std::vector<int> identity(int count) {
    std::vector<int> v;
    for (int n = 1; n <= count; ++n) v.push_back(n);
    return v;
}

// The lines of the index file that unpack wrote, without their line ends.
std::vector<std::string> index_lines(const fs::path& idx) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : read_text(idx)) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void write_index(const fs::path& idx, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    write_file(idx, text);
}

// ---------------------------------------------------------------------------
// The guarantee.

TEST(PackBase, UnpackThenPackKeepsEveryIconsBytes) {
    for (const Original& x : originals()) {
        for (const char* format : {"png", "bmp"}) {
            SCOPED_TRACE(std::string(x.name) + " through " + format);
            TempDir dir;
            write_file(dir / "x.shp", x.bytes);
            const RunResult u = tool(dir.path(), {"unpack", "x.shp", "-o", "d", "--format", format});
            ASSERT_LE(u.status, 4) << u.err;
            const RunResult p = tool(dir.path(), {"pack", "--base", "x.shp", "y.shp", "d/x.idx"});
            EXPECT_EQ(p.status, 0) << p.err;
            const int count = count_of(x.bytes);
            EXPECT_EQ(p.out, "y.shp: " + std::to_string(count) + " icons (" + std::to_string(count) +
                                 " kept from x.shp, 0 encoded), " + std::to_string(fs::file_size(dir / "y.shp")) +
                                 " bytes\n");
            const Bytes y = read_file(dir / "y.shp");
            EXPECT_EQ(mismatches(y, x.bytes, identity(count)), "");
            if (x.packers_layout) {
                EXPECT_EQ(y, x.bytes);
            }
            // diff agrees: every icon the same, so status 0; a layout of its own is
            // told, and only then.
            const RunResult d = tool(dir.path(), {"diff", "x.shp", "y.shp"});
            EXPECT_EQ(d.status, 0) << d.out << d.err;
            EXPECT_NE(d.out.find(std::to_string(count) + " same, 0 same picture, 0 changed, 0 only in A, 0 only in B"),
                      std::string::npos)
                << d.out;
            EXPECT_EQ(d.out.find("layout:") != std::string::npos, !x.packers_layout) << d.out;
        }
    }
}

TEST(PackBase, PlainPackChangesWhatOtherToolsCoded) {
    // The icons plain pack writes otherwise, so that the test above shows --base at work.
    TempDir dir;
    write_file(dir / "x.shp", originals()[0].bytes);
    ASSERT_EQ(tool(dir.path(), {"unpack", "x.shp", "-o", "d"}).status, 0);
    ASSERT_EQ(tool(dir.path(), {"pack", "p.shp", "d/x.idx"}).status, 0);
    const Bytes x = originals()[0].bytes, p = read_file(dir / "p.shp");
    std::string kept;
    for (int n = 1; n <= 12; ++n)
        if (holds_icon(p, n, x, n)) kept += " " + std::to_string(n);
    EXPECT_EQ(kept, " 2 3");
}

// ---------------------------------------------------------------------------
// Edits.

// Icon 9's picture as unpack wrote it, two pixels repainted (one to a colour the
// palette holds once, one from white 29 to red 4), and the other white pixels left.
struct Edited {
    int width = 0, height = 0;
    std::vector<std::uint8_t> px;
};

Edited edited_icon_9(const fs::path& png) {
    shape::PngImage image;
    EXPECT_EQ(shape::decode_png(read_file(png), image).detail, "");
    Edited e{image.width, image.height, image.pixels};
    EXPECT_EQ(e.px.size(), 12u);
    e.px[0] = 40;  // was 1
    e.px[5] = 4;   // was 29
    return e;
}

Bytes as_indexed_png(const Edited& e) {
    const shape::Palette palette = shape::default_palette();
    shape::Rgb colours[256];
    std::uint8_t alpha[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = i == 255 ? palette.key : palette.pal[i];
        alpha[i] = i == 255 ? 0 : 255;
    }
    return shape::encode_png_indexed(e.width, e.height, e.px.data(), static_cast<std::size_t>(e.width), colours, alpha);
}

Bytes as_rgb_png(const Edited& e) {
    const shape::Palette palette = shape::default_palette();
    std::vector<std::uint16_t> samples;
    for (const std::uint8_t i : e.px) {
        const shape::Rgb c = i == 255 ? palette.key : palette.pal[i];
        samples.insert(samples.end(), {c.R, c.G, c.B});
    }
    png_forms::Form f;
    f.width = e.width;
    f.height = e.height;
    f.colour_type = 2;
    return png_forms::encode(f, samples);
}

Bytes as_bmp(const Edited& e) {
    return testing_support::bmp_of_indices(e.width, e.height, std::vector<int>(e.px.begin(), e.px.end()));
}

// Icon n of a shape file decoded by unpack, as indices.
std::vector<std::uint8_t> unpacked(const fs::path& dir, const std::string& shp, int n) {
    const RunResult u = tool(dir, {"unpack", shp, "-o", "check", "--force"});
    EXPECT_LE(u.status, 4) << u.err;
    char name[32];
    std::snprintf(name, sizeof name, "check/%s%04d.png", fs::path(shp).stem().string().c_str(), n);
    shape::PngImage image;
    EXPECT_EQ(shape::decode_png(read_file(dir / name), image).detail, "");
    return image.pixels;
}

TEST(PackBase, AnEditOfOneIconChangesThatIconAlone) {
    struct Form {
        const char* name;
        Bytes (*write)(const Edited&);
        const char* file;
    };
    const Form forms[] = {{"indexed PNG", as_indexed_png, "x0009.png"},
                          {"true-colour PNG", as_rgb_png, "x0009.png"},
                          {"BMP", as_bmp, "x0009.png"}};
    const Bytes x = originals()[0].bytes;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        TempDir dir;
        write_file(dir / "x.shp", x);
        ASSERT_EQ(tool(dir.path(), {"unpack", "x.shp", "-o", "d"}).status, 0);
        const Edited e = edited_icon_9(dir / "d" / "x0009.png");
        write_file(dir / "d" / form.file, form.write(e));  // saved under the same name, whatever its form
        const RunResult p = tool(dir.path(), {"pack", "--base", "x.shp", "y.shp", "d/x.idx"});
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_NE(p.out.find("12 icons (11 kept from x.shp, 1 encoded)"), std::string::npos) << p.out;
        const Bytes y = read_file(dir / "y.shp");
        std::vector<int> from = identity(12);
        from[8] = 0;
        EXPECT_EQ(mismatches(y, x, from), "");
        // The edit, every white pixel as it was painted, and the icon's reserved words.
        EXPECT_EQ(unpacked(dir.path(), "y.shp", 9), e.px);
        const Bytes icon = icon_bytes(y, 9);
        ASSERT_GE(icon.size(), 24u);
        EXPECT_EQ(shape::get_u16(icon.data() + 4), 3);
        EXPECT_EQ(shape::get_u16(icon.data() + 6), 4);
        // Only icon 9 and the offsets after it differ.
        for (int n = 1; n <= 12; ++n) EXPECT_EQ(offset_of(y, n) == offset_of(x, n), n <= 9) << n;
        // diff: icon 9 changed, two pixels within 0 0 1 1; the rest the same.
        RunResult d = tool(dir.path(), {"diff", "x.shp", "y.shp"});
        EXPECT_EQ(d.status, 4);
        EXPECT_NE(d.out.find("     9  changed       ok       ok       2 pixels in 0 0 1 1"), std::string::npos) << d.out;
        EXPECT_NE(d.out.find("11 same, 0 same picture, 1 changed, 0 only in A, 0 only in B"), std::string::npos) << d.out;
        d = tool(dir.path(), {"diff", "x.shp", "y.shp", "--json"});
        EXPECT_EQ(d.status, 4);
        EXPECT_NE(d.out.find("{\"number\": 9, \"state\": \"changed\", \"differs\": [\"pixels\", \"line code\"], "
                             "\"pixels\": 2, \"box\": [0, 0, 1, 1], \"a_state\": \"ok\", \"b_state\": \"ok\"}"),
                  std::string::npos)
            << d.out;
        EXPECT_NE(d.out.find("{\"number\": 8, \"state\": \"same\", \"differs\": [], \"pixels\": null, \"box\": null, "
                             "\"a_state\": \"ok\", \"b_state\": \"ok\"}"),
                  std::string::npos)
            << d.out;
    }
}

// A true-colour edit loses which of the entries of one colour was meant: the base
// icon at the place resolves what it can, and only the pixels it cannot resolve are
// named, as plain pack names them all.
TEST(PackBase, SharedColoursTheBaseCannotResolveAreNamed) {
    const Bytes x = originals()[0].bytes;
    TempDir dir;
    write_file(dir / "x.shp", x);
    ASSERT_EQ(tool(dir.path(), {"unpack", "x.shp", "-o", "d"}).status, 0);
    shape::PngImage image;
    ASSERT_EQ(shape::decode_png(read_file(dir / "d" / "x0003.png"), image).detail, "");
    // Icon 3 holds white as 29, 15, 39 and 29; one more pixel is painted white
    // where the base has none (index 255, transparent, made opaque white).
    Edited e{image.width, image.height, image.pixels};
    ASSERT_EQ(e.px, (std::vector<std::uint8_t>{29, 15, 39, 29}));
    write_file(dir / "d" / "x0003.png", as_rgb_png(e));
    RunResult p = tool(dir.path(), {"pack", "--base", "x.shp", "y.shp", "d/x.idx"});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "");  // every white pixel resolved by the base icon
    EXPECT_EQ(read_file(dir / "y.shp"), x);

    // Icon 2 (3 x 2, no white) gets a white pixel: nothing in the base says which.
    ASSERT_EQ(shape::decode_png(read_file(dir / "d" / "x0002.png"), image).detail, "");
    Edited two{image.width, image.height, image.pixels};
    two.px[0] = 39;
    write_file(dir / "d" / "x0002.png", as_rgb_png(two));
    p = tool(dir.path(), {"pack", "--base", "x.shp", "y.shp", "d/x.idx", "--force"});
    EXPECT_EQ(p.status, 0) << p.err;
    // The names as the program joins them to the index file's folder.
    const auto in_d = [](const char* name) { return (fs::path("d") / name).make_preferred().string(); };
    EXPECT_EQ(p.err, "shapetool: " + in_d("x0002.png") +
                         ": 1 pixel of FFFFFF given entry 15; 29, 39 and 55 have that colour too\n");
    // Plain pack names both pictures' white pixels.
    p = tool(dir.path(), {"pack", "z.shp", "d/x.idx"});
    EXPECT_NE(p.err.find(in_d("x0003.png") + ": 4 pixels of FFFFFF given entry 15"), std::string::npos) << p.err;
}

TEST(PackBase, EntriesInsertedRemovedAndReordered) {
    const Original odd = originals()[1];  // with skipped, damaged and table words
    struct Case {
        const char* what;
        // The index's picture lines (after its two comments), rearranged.
        std::vector<std::string> (*edit)(std::vector<std::string>);
        std::vector<int> from;  // the original icon each icon of the output holds (0: encoded)
    };
    const Case cases[] = {
        {"a new picture before icon 3",
         [](std::vector<std::string> l) {
             l.insert(l.begin() + 2, "new.bmp");
             return l;
         },
         {1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"icon 2 removed",
         [](std::vector<std::string> l) {
             l.erase(l.begin() + 1);
             return l;
         },
         {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"icons 2 and 9 swapped, 15 first",
         [](std::vector<std::string> l) {
             std::swap(l[1], l[8]);
             std::rotate(l.begin(), l.end() - 1, l.end());
             return l;
         },
         {15, 1, 9, 3, 4, 5, 6, 7, 8, 2, 10, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "x.shp", odd.bytes);
        ASSERT_EQ(tool(dir.path(), {"unpack", "x.shp", "-o", "d"}).status, 4);  // skipped and damaged icons
        write_file(dir / "d" / "new.bmp", testing_support::bmp_of_indices(2, 1, {100, 101}));
        std::vector<std::string> lines = index_lines(dir / "d" / "x.idx");
        const std::vector<std::string> head(lines.begin(), lines.begin() + 2);
        std::vector<std::string> body = c.edit(std::vector<std::string>(lines.begin() + 2, lines.end()));
        body.insert(body.begin(), head.begin(), head.end());
        write_index(dir / "d" / "x.idx", body);
        const RunResult p = tool(dir.path(), {"pack", "--base", "x.shp", "y.shp", "d/x.idx"});
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(mismatches(read_file(dir / "y.shp"), odd.bytes, c.from), "");
    }
}

// ---------------------------------------------------------------------------
// What --base refuses, and what it does with entries that cannot be read.

TEST(PackBase, SkipLinesUnreadableEntriesAndReplacingTheOriginal) {
    const Bytes x = originals()[1].bytes;
    TempDir dir;
    write_file(dir / "x.shp", x);
    ASSERT_EQ(tool(dir.path(), {"unpack", "x.shp", "-o", "d"}).status, 4);
    const std::vector<std::string> lines = index_lines(dir / "d" / "x.idx");
    ASSERT_EQ(lines[5], ";#4 was skipped");

    // A skip line whose base icon is not a skipped one is named; nothing is written.
    std::vector<std::string> wrong = lines;
    wrong[5] = ";#3 was skipped";
    write_index(dir / "d" / "wrong.idx", wrong);
    RunResult r = tool(dir.path(), {"pack", "--base", "x.shp", "y.shp", "d/wrong.idx"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "shapetool: d/wrong.idx: line 6, ;#3 was skipped: icon 3 of x.shp is not a skipped icon\n");
    EXPECT_FALSE(fs::exists(dir / "y.shp"));
    // Without --base the line is a comment: the icons after it move up.
    r = tool(dir.path(), {"pack", "y.shp", "d/x.idx"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(read_file(dir / "y.shp")), 13);
    fs::remove(dir / "y.shp");

    // An entry that cannot be read: named, and nothing written; with --keep-going
    // it takes the base icon at its place.
    fs::remove(dir / "d" / "x0005.png");
    r = tool(dir.path(), {"pack", "--base", "x.shp", "y.shp", "d/x.idx"});
    EXPECT_EQ(r.status, 2);
    // The name as the program joins it to the index file's folder.
    const std::string missing = (fs::path("d") / "x0005.png").make_preferred().string();
    EXPECT_NE(r.err.find("shapetool: " + missing + ": cannot read the image: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("shapetool: y.shp: not written: 1 image could not be read"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "y.shp"));
    r = tool(dir.path(), {"pack", "--base", "x.shp", "y.shp", "d/x.idx", "--keep-going"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(read_file(dir / "y.shp"), x);
    EXPECT_EQ(tool(dir.path(), {"pack", "--base", "x.shp", "y.shp", "d/x.idx", "--keep-going", "--strict"}).status, 1);

    // The original itself as the output: refused without --force, replaced whole with it.
    const Edited e = edited_icon_9(dir / "d" / "x0011.png");  // icon 9 of the game is icon 11 here
    write_file(dir / "d" / "x0011.png", as_indexed_png(e));
    r = tool(dir.path(), {"pack", "--base", "x.shp", "x.shp", "d/x.idx", "--keep-going"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "shapetool: x.shp: already exists (--force replaces it)\n");
    EXPECT_EQ(read_file(dir / "x.shp"), x);
    r = tool(dir.path(), {"pack", "--base", "x.shp", "x.shp", "d/x.idx", "--keep-going", "--force"});
    EXPECT_EQ(r.status, 4) << r.err;
    std::vector<int> from = identity(15);
    from[10] = 0;
    EXPECT_EQ(mismatches(read_file(dir / "x.shp"), x, from), "");
}

// ---------------------------------------------------------------------------
// diff on its own.

TEST(Diff, SamePicturesCodedOtherwiseAndIconsOnOneSide) {
    TempDir dir;
    write_file(dir / "x.shp", originals()[0].bytes);
    ASSERT_EQ(tool(dir.path(), {"unpack", "x.shp", "-o", "d"}).status, 0);
    // Plain pack, and one icon more.
    std::vector<std::string> lines = index_lines(dir / "d" / "x.idx");
    lines.push_back("x0002.png");
    write_index(dir / "d" / "x.idx", lines);
    ASSERT_EQ(tool(dir.path(), {"pack", "p.shp", "d/x.idx"}).status, 0);
    RunResult d = tool(dir.path(), {"diff", "x.shp", "p.shp", "--json"});
    EXPECT_EQ(d.status, 4);
    struct Line {
        int number;
        const char* rest;
    };
    const Line expected[] = {
        {1, "\"same picture\", \"differs\": [\"reserved words\"], \"pixels\": null, \"box\": null, \"a_state\": \"ok\", \"b_state\": \"ok\""},
        {2, "\"same\", \"differs\": [], \"pixels\": null, \"box\": null, \"a_state\": \"ok\", \"b_state\": \"ok\""},
        {4, "\"same picture\", \"differs\": [\"box\"], \"pixels\": null, \"box\": null, \"a_state\": \"ok\", \"b_state\": \"ok\""},
        {5, "\"same picture\", \"differs\": [\"line code\"], \"pixels\": null, \"box\": null, \"a_state\": \"ok\", \"b_state\": \"ok\""},
        {8, "\"same picture\", \"differs\": [\"box\", \"line code\"], \"pixels\": null, \"box\": null, \"a_state\": \"ok\", \"b_state\": \"ok\""},
        {13, "\"only in B\", \"differs\": [], \"pixels\": null, \"box\": null, \"a_state\": null, \"b_state\": \"ok\""},
    };
    for (const Line& l : expected)
        EXPECT_NE(d.out.find("{\"number\": " + std::to_string(l.number) + ", \"state\": " + l.rest + "}"),
                  std::string::npos)
            << l.number << "\n"
            << d.out;
    EXPECT_EQ(d.out.rfind("{\"a\": \"x.shp\", \"b\": \"p.shp\", \"count_a\": 12, \"count_b\": 13, \"icons\": [", 0), 0u);
    d = tool(dir.path(), {"diff", "x.shp", "p.shp"});
    EXPECT_EQ(d.status, 4);
    EXPECT_NE(d.out.find("     8  same picture  ok       ok       box, line code\n"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("    13  only in B     -        ok       \n"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("2 same, 10 same picture, 0 changed, 0 only in A, 1 only in B"), std::string::npos) << d.out;

    // Skipped and damaged icons, a size change, other first bytes.
    Bytes odd = originals()[1].bytes;
    write_file(dir / "odd.shp", odd);
    odd[0] = 'X';
    shape::put_u16(odd.data() + offset_of(odd, 2) + 2, 3);  // icon 2 is 4 wide now
    write_file(dir / "odd2.shp", odd);
    d = tool(dir.path(), {"diff", "odd.shp", "odd2.shp", "--json"});
    EXPECT_EQ(d.status, 4);
    EXPECT_NE(d.out.find("{\"number\": 2, \"state\": \"changed\", \"differs\": [\"size\"], \"pixels\": null, \"box\": null"),
              std::string::npos)
        << d.out;
    EXPECT_NE(d.out.find("{\"number\": 4, \"state\": \"same\", \"differs\": [], \"pixels\": null, \"box\": null, "
                         "\"a_state\": \"skipped\", \"b_state\": \"skipped\"}"),
              std::string::npos)
        << d.out;
    EXPECT_NE(d.out.find("{\"number\": 15, \"state\": \"same\", \"differs\": [], \"pixels\": null, \"box\": null, "
                         "\"a_state\": \"damaged\", \"b_state\": \"damaged\"}"),
              std::string::npos)
        << d.out;
    EXPECT_NE(d.out.find("\"magic\": {\"a\": \"31 2E 31 30\", \"b\": \"58 2E 31 30\"}, \"layout\": null}"),
              std::string::npos)
        << d.out;
    EXPECT_EQ(tool(dir.path(), {"diff", "odd.shp"}).status, 1);
    EXPECT_EQ(tool(dir.path(), {"diff", "odd.shp", "missing.shp"}).status, 2);
}

// ---------------------------------------------------------------------------
// headers copy onto the icons plain pack coded otherwise.

TEST(HeadersCopyCheck, HeadersThatWouldBreakAnIconAreLeftAlone) {
    TempDir dir;
    const Bytes x = originals()[0].bytes;
    write_file(dir / "x.shp", x);
    ASSERT_EQ(tool(dir.path(), {"unpack", "x.shp", "-o", "d"}).status, 0);
    ASSERT_EQ(tool(dir.path(), {"pack", "p.shp", "d/x.idx"}).status, 0);
    const Bytes p = read_file(dir / "p.shp");
    auto header = [](const Bytes& b, int n) {
        return Bytes(b.begin() + offset_of(b, n), b.begin() + offset_of(b, n) + 24);
    };
    // Icon 8's box would make its code draw something else, and icon 12's rows would
    // leave its code short of its last row.
    const std::string refused8 = "icon 8: left alone: it would change the picture its code draws\n";
    const std::string refused12 = "icon 12: left alone: it would change the picture its code draws\n";
    RunResult r = tool(dir.path(), {"headers", "copy", "x.shp", "p.shp", "--dry-run"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.out.find(refused8), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(refused12), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("p.shp: 4 headers would change (dry run: nothing written)"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir / "p.shp"), p);

    r = tool(dir.path(), {"headers", "copy", "x.shp", "p.shp", "--yes"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.out.find(refused8), std::string::npos) << r.out;
    const Bytes after = read_file(dir / "p.shp");
    // Reserved words (1, 9, 10) and the origin below 0 (4) are copied; 8 and 12 are not.
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        const bool copied = n == 1 || n == 4 || n == 9 || n == 10;
        const bool same_already = header(p, n) == header(x, n);
        EXPECT_EQ(header(after, n), copied || same_already ? header(x, n) : header(p, n));
    }
    // Every icon still draws the picture it drew.
    const RunResult d = tool(dir.path(), {"diff", "p.shp", "x.shp"});
    EXPECT_EQ(d.out.find("changed"), d.out.rfind("changed")) << d.out;  // only in the summary
    EXPECT_NE(d.out.find(" 0 changed,"), std::string::npos) << d.out;

    r = tool(dir.path(), {"headers", "copy", "x.shp", "p.shp", "--yes", "--unsafe"});
    EXPECT_EQ(r.status, 0) << r.out;
    const Bytes forced = read_file(dir / "p.shp");
    EXPECT_EQ(header(forced, 8), header(x, 8));
    EXPECT_EQ(header(forced, 12), header(x, 12));
}

}  // namespace
