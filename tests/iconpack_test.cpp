// ICONPACK end to end, run as a user runs it in a directory of their own, and the
// packer's own routines for what the program cannot be made to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "classic/packer.h"
#include "shapetools/writer.h"
#include "shapetools/shape_file.h"
#include "support/bmp_fixture.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::FixtureIcon;
using testing_support::make_shape;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kBanner = "ICONPACK bmp to shp converter Version 0.3\n";

// Runs the program with dir as its working directory, so plain file names in args are looked up
// there. A timeout or a crash fails the calling test here; the exit status is left for the caller
// to check.
RunResult iconpack(const TempDir& dir, const std::vector<std::string>& args) {
    RunResult r = testing_support::run_program(ICONPACK_EXE, args, dir.path());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    return r;
}

// A set, because directory iteration has no fixed order. Tests compare it whole, so a stray
// temporary or working file fails them as surely as a missing output.
std::set<std::string> files_in(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
}

// What the program writes to standard error: the name of each entry, right-aligned in 16 columns
// with nothing between them. "a.bmp" gets 11 spaces in front, an empty name becomes 16 spaces, and
// a name of 16 or more characters is written whole.
std::string console_names(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += std::string(n.size() < 16 ? 16 - n.size() : 0, ' ') + n;
    return s;
}

using testing_support::icon_header;

// a.bmp: 3 x 2, rows "0 T 15" and "T T 1"; b.bmp: 1 x 1 of index 7.
const Bytes kBmpA = testing_support::bmp_of_indices(3, 2, {0, 255, 15, 255, 255, 1});
const Bytes kBmpB = testing_support::bmp_of_indices(1, 1, {7});
const FixtureIcon kIconA{icon_header(3, 2, 0, 0, 2, 1), {3, 0, 1, 1, 3, 15, 0, 1, 2, 3, 1, 0}};
const FixtureIcon kIconB{icon_header(1, 1, 0, 0, 0, 0), {3, 7, 0}};
// The icon for an entry before any bitmap could be read: one transparent pixel.
const FixtureIcon kNoBitmap{icon_header(1, 1, 0, 0, 0, 0), {1, 1, 0}};

void write_ab(const TempDir& dir) {
    write_file(dir / "a.bmp", kBmpA);
    write_file(dir / "b.bmp", kBmpB);
}

// The working file is a complete shape file of its own, with 8 bytes of head and one 8-byte table
// entry before the icon. add_to_shp relies on this when it takes the bytes from 16 on.
Bytes working_file_of(const FixtureIcon& icon) {
    return make_shape({icon});  // one icon: its offset is 16
}

TEST(Iconpack, UsageWithFewerThanTwoArguments) {
    const std::string usage =
        "ICONPACK will convert bmp images as listed in the index file\n"
        "To a Marchfield compatible .shp file \n"
        "The command line parameters are:\n"
        "ICONPACK\n"
        "  shpname (the name of the new shp file with the shp extention)\n"
        "  idx_name (the name of the index file containing the bmp file names)\n"
        "  palette_name (an optional ASCII PSP palette file)\n";
    // No argument and one argument are refused alike, with the text on standard output and before
    // any file is made.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"x.shp"}}) {
        TempDir dir;
        RunResult r = iconpack(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kBanner + usage);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(files_in(dir).empty());
    }
}

TEST(Iconpack, NamesOfSixteenOrMoreCharactersAreRefused) {
    TempDir dir;
    write_file(dir / "ok.idx", std::string("b.bmp\n"));
    write_file(dir / "sixteen_chars.id", std::string("b.bmp\n"));
    write_file(dir / "b.bmp", kBmpB);
    const std::set<std::string> before = files_in(dir);

    RunResult r = iconpack(dir, {"sixteen_char.shp", "ok.idx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "shpname sixteen_char.shp is too long: at most 15 characters\n");
    r = iconpack(dir, {"a_much_longer_name.shp", "sixteen_chars.id"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner +
                         "shpname a_much_longer_name.shp is too long: at most 15 characters\n"
                         "idx_name sixteen_chars.id is too long: at most 15 characters\n");
    EXPECT_EQ(files_in(dir), before);

    // A palette name of 32 characters, when it is used.
    const std::string pal31(31, 'p');
    write_file(dir / pal31, std::string("JASC-PAL\n0100\n1\n1 2 3\n"));
    const std::set<std::string> with_palette = files_in(dir);
    r = iconpack(dir, {"ok.shp", "ok.idx", pal31 + "q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "palette_name " + pal31 + "q is too long: at most 31 characters\n");
    EXPECT_EQ(files_in(dir), with_palette);

    // Fifteen characters are taken, and a palette name not used is never looked at.
    r = iconpack(dir, {"fifteen_ch.shp0", "ok.idx", pal31 + "q", "more"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "fifteen_ch.shp0"), make_shape({kIconB}));
}

TEST(Iconpack, IndexFileThatCannotBeOpened) {
    TempDir dir;
    RunResult r = iconpack(dir, {"out.shp", "nope.idx"});
    // The index is opened before the shape file is created, so a wrong index name leaves no empty
    // out.shp behind.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kBanner + "Could not open index file nope.idx\nExiting\n");
    EXPECT_TRUE(files_in(dir).empty());
}

TEST(Iconpack, OnlyCommentsGiveAnEmptyShapeFile) {
    TempDir dir;
    write_file(dir / "list.idx", std::string(";one\r\n;two\r\n"));
    RunResult r = iconpack(dir, {"out.shp", "list.idx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "0 icons in the index file\nWriting out.shp\n\nDone\n");
    EXPECT_EQ(r.err, "");
    // The version text and a count of zero, with no table after them. No entry was encoded either,
    // so the listing below has no working file.
    EXPECT_EQ(read_file(dir / "out.shp"), (Bytes{'1', '.', '1', '0', 0, 0, 0, 0}));
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"list.idx", "out.shp"}));
}

TEST(Iconpack, IndexWrittenByIcondump) {
    TempDir dir;
    write_ab(dir);
    // CR LF line ends, the two comment lines, a skipped icon, no newline at the end.
    write_file(dir / "ico.idx", std::string(";An index file generated by ICONDUMP\r\n"
                                            ";SHP= orig.shp  PALETTE= default\r\n"
                                            "a.bmp\r\n"
                                            ";#2 was skipped\r\n"
                                            "b.bmp"));
    // Lines starting with ';' are not entries: the skipped icon takes no place in the table, and
    // b.bmp becomes icon 2 of 2.
    RunResult r = iconpack(dir, {"out.shp", "ico.idx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "2 icons in the index file\nWriting out.shp\n\nDone\n");
    EXPECT_EQ(r.err, console_names({"a.bmp", "b.bmp"}));
    EXPECT_EQ(read_file(dir / "out.shp"), make_shape({kIconA, kIconB}));
    // The working file is left behind holding the last icon.
    EXPECT_EQ(read_file(dir / "~temp.shp"), working_file_of(kIconB));
}

TEST(Iconpack, EntriesWithoutABitmapRepeatThePreviousIcon) {
    TempDir dir;
    write_ab(dir);
    Bytes top_down = testing_support::bmp_of_indices(2, 2, {1, 2, 3, 4});
    shape::put_i32(top_down.data() + 22, -601);
    write_file(dir / "top.bmp", top_down);
    // The first entry cannot be opened; the empty line is an entry with an empty
    // name, and the entries after it are packed as usual.
    write_file(dir / "list.idx", std::string("gone.bmp\na.bmp\n\ntop.bmp\nb.bmp\n"));
    RunResult r = iconpack(dir, {"out.shp", "list.idx"});
    EXPECT_EQ(r.status, 4);  // written, but not every entry from its own bitmap
    EXPECT_EQ(r.out, kBanner + "5 icons in the index file\nWriting out.shp\n"
                               "Error opening gone.bmp\n"
                               "Error opening \n"
                               "Could not read bitmap top.bmp: top-down height 601 is outside 1 to 600\n"
                               "\nDone\n");
    EXPECT_EQ(r.err, console_names({"gone.bmp", "a.bmp", "", "top.bmp", "b.bmp"}));
    EXPECT_EQ(read_file(dir / "out.shp"), make_shape({kNoBitmap, kIconA, kIconA, kIconA, kIconB}));
}

TEST(Iconpack, LongLinesAreReadInPiecesOf126) {
    TempDir dir;
    write_ab(dir);
    const std::string xs(126, 'x'), ys(126, 'y');
    // Each piece is an entry of its own, unless it starts with ';'.
    write_file(dir / "list.idx", xs + "a.bmp\n" + ys + ";not a name\n");
    RunResult r = iconpack(dir, {"out.shp", "list.idx"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, kBanner + "3 icons in the index file\nWriting out.shp\n"
                               "Error opening " + xs + "\n"
                               "Error opening " + ys + "\n"
                               "\nDone\n");
    EXPECT_EQ(r.err, xs + "           a.bmp" + ys);
    EXPECT_EQ(read_file(dir / "out.shp"), make_shape({kNoBitmap, kIconA, kIconA}));
}

// A name that fills a read whole ends with its line end: the line end is no entry
// of its own, so the icons after it keep their places.
TEST(Iconpack, LineOfExactly126CharactersIsOneEntry) {
    TempDir dir;
    write_ab(dir);
    const std::string name = std::string(126 - 6, 'n') + "_a.bmp";
    ASSERT_EQ(name.size(), 126u);
    write_file(dir / name, kBmpA);
    for (const std::string line_end : {"\n", "\r\n"}) {
        SCOPED_TRACE(line_end.size());
        write_file(dir / "list.idx", name + line_end + "b.bmp" + line_end);
        const RunResult r = iconpack(dir, {"out.shp", "list.idx"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + "2 icons in the index file\nWriting out.shp\n\nDone\n");
        EXPECT_EQ(read_file(dir / "out.shp"), make_shape({kIconA, kIconB}));
    }
}

TEST(Iconpack, NarrowerBitmapSeesTheOldCanvasPastItsEdge) {
    TempDir dir;
    write_file(dir / "wide.bmp", testing_support::bmp_of_indices(5, 1, {1, 2, 7, 7, 7}));
    write_file(dir / "narrow.bmp", testing_support::bmp_of_indices(3, 1, {1, 2, 7}));
    write_file(dir / "two.idx", std::string("wide.bmp\nnarrow.bmp\n"));
    write_file(dir / "one.idx", std::string("narrow.bmp\n"));
    RunResult r = iconpack(dir, {"two.shp", "two.idx"});
    EXPECT_EQ(r.status, 0);
    // The 7 7 left right of the narrow bitmap end its literal early: a repeat of one.
    const FixtureIcon wide{icon_header(5, 1, 0, 0, 4, 0), {5, 1, 2, 6, 7, 0}};
    const FixtureIcon narrow_after_wide{icon_header(3, 1, 0, 0, 2, 0), {5, 1, 2, 2, 7, 0}};
    EXPECT_EQ(read_file(dir / "two.shp"), make_shape({wide, narrow_after_wide}));
    r = iconpack(dir, {"one.shp", "one.idx"});
    EXPECT_EQ(r.status, 0);
    const FixtureIcon narrow_alone{icon_header(3, 1, 0, 0, 2, 0), {7, 1, 2, 7, 0}};
    EXPECT_EQ(read_file(dir / "one.shp"), make_shape({narrow_alone}));
}

TEST(Iconpack, ThousandEntriesFillTheTableAndMoreAreCut) {
    TempDir dir;
    write_ab(dir);
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += i == 999 ? "a.bmp\n" : "b.bmp\n";
    write_file(dir / "k.idx", lines);
    write_file(dir / "k1.idx", lines + "b.bmp\n");
    std::vector<FixtureIcon> icons(999, kIconB);
    icons.push_back(kIconA);
    const Bytes expected = make_shape(icons);

    RunResult r = iconpack(dir, {"k.shp", "k.idx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "1000 icons in the index file\nWriting k.shp\n\nDone\n");
    EXPECT_EQ(read_file(dir / "k.shp"), expected);
    EXPECT_EQ(testing_support::table_entry(expected, 999), 8 + 8 * 1000 + 999 * 27);

    // The entry left out counts as one not packed.
    r = iconpack(dir, {"k1.shp", "k1.idx"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, kBanner + "1001 icons in the index file\n"
                               "Maximum icon limit (1000) is exceeded!!!\n"
                               "Excess will NOT be included in shp file.\n"
                               "Writing k1.shp\n\nDone\n");
    EXPECT_EQ(read_file(dir / "k1.shp"), expected);
    EXPECT_EQ(r.err.size(), 16u * 1000);
}

TEST(Iconpack, PaletteOnlyWithExactlyThreeArguments) {
    TempDir dir;
    const shape::Rgb colour{200, 10, 10};
    write_file(dir / "c.bmp", testing_support::make_bmp({1, 1, {colour}}));
    write_file(dir / "list.idx", std::string("c.bmp\n"));
    write_file(dir / "red.pal", std::string("JASC-PAL\r\n0100\r\n1\r\n200 10 10\r\n"));
    const int nearest = shape::match_colour(shape::default_palette(), 200, 10, 10);
    ASSERT_NE(nearest, 0);
    const Bytes with_default =
        make_shape({{icon_header(1, 1, 0, 0, 0, 0), {3, static_cast<std::uint8_t>(nearest), 0}}});

    RunResult r = iconpack(dir, {"p.shp", "list.idx", "red.pal"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "p.shp"), make_shape({{icon_header(1, 1, 0, 0, 0, 0), {2, 0, 0}}}));

    r = iconpack(dir, {"p.shp", "list.idx", "red.pal", "extra"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "p.shp"), with_default);

    r = iconpack(dir, {"p.shp", "list.idx", "none.pal"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "1 icons in the index file\nCould not open palette none.pal\n"
                               "Writing p.shp\n\nDone\n");
    EXPECT_EQ(read_file(dir / "p.shp"), with_default);

    // A palette file that sets no colour says so; the built-in palette is used.
    write_file(dir / "zero.pal", std::string("JASC-PAL\r\n0100\r\n0\r\n200 10 10\r\n"));
    r = iconpack(dir, {"p.shp", "list.idx", "zero.pal"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "1 icons in the index file\n"
                               "Could not read palette zero.pal: its number of colours is 0\n"
                               "Writing p.shp\n\nDone\n");
    EXPECT_EQ(read_file(dir / "p.shp"), with_default);
}

TEST(Iconpack, ShapeFileThatCannotBeCreated) {
    TempDir dir;
    write_ab(dir);
    write_file(dir / "list.idx", std::string("a.bmp\nb.bmp\n"));
    // A directory already has the name of the output, so creating the file fails for a reason
    // other than a missing path.
    fs::create_directory(dir / "sub.shp");
    const std::string head = kBanner + "2 icons in the index file\n";

    RunResult r = iconpack(dir, {"no/out.shp", "list.idx"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, head + "Could not create shp file no/out.shp: No such file or directory\n"
                            "Exiting\n");
    r = iconpack(dir, {"sub.shp", "list.idx"});
    EXPECT_EQ(r.status, 3);
#if defined(_WIN32)
    // The Windows C runtime's reason for a directory opened as a file.
    EXPECT_EQ(r.out, head + "Could not create shp file sub.shp: Permission denied\nExiting\n");
#else
    EXPECT_EQ(r.out, head + "Could not create shp file sub.shp: Is a directory\nExiting\n");
#endif
    // Nothing may be left inside the directory that stood in the way.
    EXPECT_TRUE(fs::is_empty(dir / "sub.shp"));

#if !defined(_WIN32)
    // A full disk: the name leads to /dev/full, where every write fails (Windows
    // has no such device).
    fs::create_symlink("/dev/full", dir / "full.shp");
    r = iconpack(dir, {"full.shp", "list.idx"});
    EXPECT_EQ(r.status, 3);
    // Creating the file succeeds here, so the "Writing" line comes out before the error, unlike in
    // the two runs above.
    EXPECT_EQ(r.out, head + "Writing full.shp\n"
                            "Could not write shp file full.shp: No space left on device\n"
                            "Exiting\n");
    // The link itself must survive: output through it goes to its target and must not put a
    // regular file in its place.
    EXPECT_TRUE(fs::is_symlink(dir / "full.shp"));
    EXPECT_EQ(files_in(dir),
              (std::set<std::string>{"a.bmp", "b.bmp", "list.idx", "sub.shp", "full.shp", "~temp.shp"}));
#else
    // Both failures come before the first icon is encoded, so there is no working file.
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"a.bmp", "b.bmp", "list.idx", "sub.shp"}));
#endif
}

TEST(Iconpack, FailedWriteLeavesTheEarlierFileAsItWas) {
#if defined(_WIN32)
    GTEST_SKIP() << "file size limits of a POSIX shell";
#else
    TempDir dir;
    // Forty bitmaps whose icons take about 1.7 KB each: more than the 8 blocks of
    // file size the run is allowed, while each working file stays below them.
    std::vector<int> idx;
    // Neighbours in a row differ by 7 modulo 13 and so are never equal: each row becomes one
    // literal of 40. That is 42 bytes a row, and 1704 an icon with its header.
    for (int i = 0; i < 40 * 40; ++i) idx.push_back(1 + (i * 7 + i / 40) % 13);
    write_file(dir / "s.bmp", testing_support::bmp_of_indices(40, 40, idx));
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "s.bmp\n";
    write_file(dir / "list.idx", lines);
    write_file(dir / "out.shp", std::string("an earlier shape file"));
    fs::permissions(dir / "out.shp", fs::perms(0640));
    const std::set<std::string> before = files_in(dir);

    // With XFSZ ignored, a setting that lasts through exec, a write past the limit fails with an
    // error instead of killing the process. The argument after the script becomes $0, which is the
    // program to run, and exec makes the status seen here the program's own.
    const std::string limited = "ulimit -f 8; trap '' XFSZ; exec \"$0\" \"$@\"";
    // One name has an earlier file that must survive, the other has none and must not come into
    // being.
    for (const char* name : {"out.shp", "new.shp"}) {
        SCOPED_TRACE(name);
        RunResult r = testing_support::run_program("/bin/sh", {"-c", limited, ICONPACK_EXE, name, "list.idx"},
                                                   dir.path());
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.signal, 0);
        const std::string tail = std::string("Could not write shp file ") + name +
                                 ": File too large\nExiting\n";
        // Without this a shorter output would make the start position below wrap around and substr
        // throw.
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
        // 54 bytes of headers and 40 rows of 120 bytes: 40 pixels of 3 bytes, already a multiple
        // of 4 and so without padding.
        EXPECT_EQ(read_file(dir / "s.bmp").size(), 54u + 120 * 40);  // input untouched
        EXPECT_EQ(testing_support::read_text(dir / "out.shp"), "an earlier shape file");
        std::set<std::string> after = files_in(dir);
        // The working file may stay behind after a failed run, so it is left out of the
        // comparison.
        after.erase("~temp.shp");
        EXPECT_EQ(after, before);  // no temporary left, no new.shp
    }

    // Without the limit the run replaces the file and keeps its permissions.
    RunResult r = iconpack(dir, {"out.shp", "list.idx"});
    EXPECT_EQ(r.status, 0);
    // 40 icons of 1704 bytes make over 68000, so this bound shows that the whole set was written.
    EXPECT_GT(read_file(dir / "out.shp").size(), 40u * 1500);
    EXPECT_EQ(fs::status(dir / "out.shp").permissions(), fs::perms(0640));
#endif
}

// The icons working files hold, and the offset table the packer makes from their
// sizes: a working file that holds no icon adds nothing, so its entry points at the
// next icon.
TEST(Packer, WorkingFileIconsMakeTheOffsetTable) {
    const Bytes icon_a = make_shape({kIconA});
    const Bytes icon_b = make_shape({kIconB});
    struct Case {
        Bytes working;
        bool holds;
        Bytes icon;  // the bytes taken when it holds one
    };
    const Bytes too_long(static_cast<std::size_t>(shape::kOneIconHead + pack::kMaxIconSize + 1), 0);
    const Case cases[] = {
        {icon_a, true, Bytes(icon_a.begin() + 16, icon_a.end())},
        {Bytes(15, 1), false, {}},  // shorter than its head
        {Bytes{}, false, {}},
        {too_long, false, {}},      // longer than any icon the encoder makes
        {Bytes(16, 2), true, {}},   // a head and nothing after it: an icon of size 0
        {icon_b, true, Bytes(icon_b.begin() + 16, icon_b.end())},
    };
    // Each icon as the packer adds it: an icon of no bytes for a working file that
    // holds none.
    shape::ShapeWriter writer(static_cast<std::int32_t>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        shape::ByteSpan icon;
        ASSERT_EQ(pack::working_file_icon(cases[i].working, icon), cases[i].holds);
        if (cases[i].holds) {
            EXPECT_EQ(Bytes(icon.begin(), icon.end()), cases[i].icon);
        }
        ASSERT_FALSE(writer.add(cases[i].holds ? icon : shape::ByteSpan{}));
    }
    ASSERT_FALSE(writer.finish());
    const Bytes& file = writer.bytes();
    // Icons A and B right after the table of six entries, every entry left out and
    // the zero-size icon at the offset of the icon after it.
    const auto a_at = static_cast<std::int32_t>(shape::table_entry_pos(6));
    const std::int32_t b_at = a_at + static_cast<std::int32_t>(icon_a.size() - 16);
    Bytes expected = shape::shape_head(6);
    for (std::int32_t i = 0; i < 6; ++i)
        shape::put_i32(expected.data() + shape::table_entry_pos(i), i == 0 ? a_at : b_at);
    expected.insert(expected.end(), icon_a.begin() + 16, icon_a.end());
    expected.insert(expected.end(), icon_b.begin() + 16, icon_b.end());
    EXPECT_EQ(file, expected);
    EXPECT_EQ(writer.size(), static_cast<std::int64_t>(expected.size()));  // the end of the icons
}

}  // namespace
