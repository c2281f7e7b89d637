// shapetool around a slip, through the real program: an existing output kept
// unless --force, standard output that cannot be written, byte-order marks, files
// that are no pictures, counts in the singular, memory that cannot be had and
// counts a file cannot hold. Each with its message, its status and the files
// before and after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shapetools/palette.h"
#include "shapetools/png.h"
#include "support/bmp_fixture.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::snapshot;
using testing_support::TempDir;
using testing_support::write_file;

using Snapshot = std::map<std::string, std::string>;

const fs::path& examples() {
    static const fs::path dir = fs::path(__FILE__).parent_path().parent_path() / "examples";
    return dir;
}

std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

RunResult checked(RunResult r) {
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
    r.err = testing_support::lf_line_ends(r.err);
    return r;
}

RunResult tool(const std::vector<std::string>& args, const fs::path& cwd) {
    return checked(testing_support::run_program(SHAPETOOL_EXE, args, cwd, "", 30000));
}

#ifndef _WIN32
// shapetool run by the shell, after a command of the shell's (a limit) and with
// a redirection of its own.
RunResult tool_after(const std::string& before, const std::vector<std::string>& args, const fs::path& cwd,
                     const std::string& redirection = "") {
    std::vector<std::string> all = {"-c", before + "; exec \"$0\" \"$@\" " + redirection, SHAPETOOL_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return checked(testing_support::run_program("/bin/sh", all, cwd, "", 30000));
}
#endif

#ifndef _WIN32
// Whether the programs run where an address-space limit means what it says: not
// under a sanitizer, which reserves far more than it uses, nor under a wrapper.
bool address_space_limit_works() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return false;
#endif
#endif
    return std::getenv("SHAPETOOLS_RUN_WRAPPER") == nullptr;
}
#endif

// A true-colour picture of palette colours that no other entry shares, so that the
// packer has nothing to say about it.
testing_support::Picture picture(int width, int height, int seed) {
    const shape::Palette palette = shape::default_palette();
    std::vector<int> unique;
    for (int k = 0; k < 255; ++k) {
        bool shared = false;
        for (int j = 0; j < 255 && !shared; ++j) shared = j != k && palette.pal[j] == palette.pal[k];
        if (!shared) unique.push_back(k);
    }
    std::vector<int> idx(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = unique[(i * 7 + static_cast<std::size_t>(seed) * 13) % unique.size()];
    return testing_support::picture_of_indices(width, height, idx);
}

// The inputs every case below may use: the sample, two bitmaps and palettes.
void write_inputs(const fs::path& dir) {
    fs::copy_file(examples() / "sample.shp", dir / "a.shp");
    fs::copy_file(examples() / "sample.shp", dir / "b.shp");
    write_file(dir / "a.bmp", testing_support::make_bmp(picture(9, 5, 1)));
    write_file(dir / "b.bmp", testing_support::make_bmp(picture(4, 7, 2)));
}

// ---------------------------------------------------------------------------
// Nothing replaced without --force.

TEST(ShapetoolSafety, AnExistingOutputIsKeptWithoutForceAndReplacedWithIt) {
    struct Case {
        std::vector<std::string> args;  // the output's name is OUT
        const char* out;
    };
    const Case cases[] = {
        {{"pack", "OUT", "a.bmp", "b.bmp"}, "out.shp"},
        {{"sheet", "a.shp", "-o", "OUT"}, "out.png"},
        {{"palette", "export", "-o", "OUT", "--format", "gpl"}, "out.gpl"},
    };
    auto with = [](std::vector<std::string> args, const std::string& out, const std::vector<std::string>& more) {
        for (std::string& a : args)
            if (a == "OUT") a = out;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        write_inputs(dir.path());
        write_file(dir / c.out, std::string("the only copy of my work"));
        const Snapshot before = snapshot(dir.path());
        // Refused before any input is read: a missing input changes nothing (status
        // 3, not 2).
        for (const std::vector<std::string>& more :
             {std::vector<std::string>{}, {"--palette", "missing.pal"}, {"missing.bmp"}}) {
            SCOPED_TRACE(joined(more));
            if (c.args[0] != "pack" && !more.empty() && more[0] == "missing.bmp") continue;
            const RunResult r = tool(with(c.args, c.out, more), dir.path());
            EXPECT_EQ(r.status, 3);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("shapetool: ") + c.out + ": already exists (--force replaces it)\n");
            EXPECT_EQ(snapshot(dir.path()), before);
        }
        // --force replaces it with what a run to a new name writes; nothing else is
        // left.
        RunResult r = tool(with(c.args, "fresh", {}), dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        r = tool(with(c.args, c.out, {"--force"}), dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir / c.out), read_file(dir / "fresh"));
        Snapshot after = snapshot(dir.path());
        after.erase("fresh");
        after.erase(c.out);
        Snapshot inputs = before;
        inputs.erase(c.out);
        EXPECT_EQ(after, inputs);
#ifndef _WIN32
        // A device is no file of the user's: written to without --force.
        r = tool(with(c.args, "/dev/null", {}), dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
#endif
    }
}

// ---------------------------------------------------------------------------
// Standard output that cannot be written.

TEST(ShapetoolSafety, StandardOutputThatCannotBeWrittenIsAFailure) {
#ifdef _WIN32
    GTEST_SKIP() << "no full device to write to";
#else
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    struct Case {
        std::vector<std::string> args;
        bool writes_the_files;  // what it writes beside its standard output is written all the same
    };
    const Case cases[] = {
        {{"info", "a.shp"}, true},
        {{"info", "a.shp", "--json"}, true},
        {{"unpack", "a.shp", "-o", "icons"}, true},
        {{"unpack", "a.shp", "-o", "icons", "--format", "bmp"}, true},
        {{"pack", "new.shp", "a.bmp", "b.bmp"}, true},
        {{"sheet", "a.shp", "-o", "sheet.png"}, true},
        {{"palette", "show"}, true},
        {{"palette", "export", "--format", "act"}, true},
        {{"headers", "copy", "a.shp", "b.shp", "--dry-run"}, true},
        // A plan that cannot be shown is not carried out.
        {{"headers", "copy", "b.shp", "a.shp", "--icon", "2", "--yes"}, false},
        {{"--version"}, true},
        {{"info", "--help"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir full, plain;
        write_inputs(full.path());
        write_inputs(plain.path());
        // The second shape file differs from the first in icon 2's header.
        for (const fs::path* d : {&full.path(), &plain.path()}) {
            Bytes b = read_file(*d / "b.shp");
            const std::int32_t at = testing_support::table_entry(b, 1);
            b[static_cast<std::size_t>(at) + 4] ^= 1;
            write_file(*d / "b.shp", b);
        }
        const Snapshot before = snapshot(full.path());
        const RunResult r = tool_after(":", c.args, full.path(), ">/dev/full");
        EXPECT_EQ(r.status, 3) << r.err;
        const std::vector<std::string> err = lines_of(r.err);
        ASSERT_FALSE(err.empty());
        // A plan is checked before anything is patched.
        const bool plan = c.args[0] == "headers";
        EXPECT_EQ(err[0], plan ? "shapetool: standard output: cannot write the plan: No space left on device"
                               : "shapetool: standard output: cannot write: No space left on device");
        if (plan) EXPECT_EQ(err, (std::vector<std::string>{err[0], "shapetool: " + c.args[3] + ": not changed"}));
        else
            EXPECT_EQ(err.size(), 1u) << r.err;
        const RunResult ok = tool(c.args, plain.path());
        EXPECT_EQ(ok.status, 0) << ok.err;
        EXPECT_NE(ok.out, "");
        EXPECT_EQ(snapshot(full.path()), c.writes_the_files ? snapshot(plain.path()) : before);
    }
#endif
}

// ---------------------------------------------------------------------------
// Byte-order marks.

TEST(ShapetoolSafety, AByteOrderMarkStartingAnIndexOrATextPaletteIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    TempDir dir;
    write_inputs(dir.path());
    write_file(dir / "plain.idx", std::string("a.bmp\r\nb.bmp\r\n"));
    write_file(dir / "marked.idx", bom + "a.bmp\r\nb.bmp\r\n");
    RunResult r = tool({"pack", "plain.shp", "plain.idx"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    r = tool({"pack", "marked.shp", "marked.idx"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "marked.shp"), read_file(dir / "plain.shp"));

    // The classic packer reads the file as it always has: the mark is part of the
    // first name.
    r = checked(testing_support::run_program(ICONPACK_EXE, {"classic.shp", "marked.idx"}, dir.path()));
    EXPECT_NE(r.out.find("Error opening " + bom + "a.bmp"), std::string::npos) << r.out;

    // Text palettes, exported and marked, read as the unmarked ones.
    for (const char* format : {"jasc", "gpl"}) {
        SCOPED_TRACE(format);
        r = tool({"palette", "export", "--format", format}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = r.raw_out;
        std::vector<std::string> shown;
        for (const std::string& marked : {std::string(), bom}) {
            TempDir pals;
            write_file(pals / "p.pal", marked + text);
            r = tool({"palette", "show", "--palette", "p.pal"}, pals.path());
            EXPECT_EQ(r.status, 0) << r.err;
            shown.push_back(r.out);
        }
        EXPECT_EQ(shown[0], shown[1]);
    }
    // A binary colour table is read as it is, its first colour EF BB BF.
    Bytes act(768, 0);
    act[0] = 0xEF;
    act[1] = 0xBB;
    act[2] = 0xBF;
    write_file(dir / "table.act", act);
    r = tool({"palette", "show", "--palette", "table.act"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).at(2), "    0  239  187  191  EFBBBF");
}

// ---------------------------------------------------------------------------
// A file that is not a picture.

TEST(ShapetoolSafety, AFileThatIsNotAPictureSaysSoInBothPackers) {
    TempDir dir;
    write_inputs(dir.path());
    write_file(dir / "notes.txt", std::string("# My game\n\nThese are the notes on the icons of my game.\n"));
    // A bitmap's own magic with a header size no form has.
    Bytes odd = testing_support::make_bmp(picture(3, 3, 3));
    odd[14] = 20;
    write_file(dir / "odd.bmp", odd);
    write_file(dir / "list.idx", std::string("a.bmp\r\nnotes.txt\r\nodd.bmp\r\n"));
    const Snapshot before = snapshot(dir.path());
    RunResult r = tool({"pack", "out.shp", "list.idx"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{
                                   "shapetool: notes.txt: not an image this reader takes: not a BMP or PNG file",
                                   "shapetool: odd.bmp: not an image this reader takes: not a BMP or PNG file",
                                   "shapetool: out.shp: not written: 2 images could not be read (--keep-going "
                                   "writes the file all the same)"}));
    EXPECT_EQ(snapshot(dir.path()), before);
    r = checked(testing_support::run_program(ICONPACK_EXE, {"out.shp", "list.idx"}, dir.path()));
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("Could not read bitmap notes.txt: not a BMP or PNG file\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Could not read bitmap odd.bmp: not a BMP or PNG file\n"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// Counts in the singular.

TEST(ShapetoolSafety, OneIconIsOneIcon) {
    TempDir dir;
    write_inputs(dir.path());
    RunResult r = tool({"pack", "one.shp", "a.bmp"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t size = read_file(dir / "one.shp").size();
    EXPECT_EQ(r.out, "one.shp: 1 icon, " + std::to_string(size) + " bytes\n");
    r = tool({"info", "one.shp"}, dir.path());
    EXPECT_EQ(lines_of(r.out).at(0), "one.shp: " + std::to_string(size) + " bytes, 1 icon");
    r = tool({"unpack", "one.shp", "-o", "icons"}, dir.path());
    EXPECT_EQ(r.out, "one.shp: 1 icon written, 0 skipped, listed in " + (fs::path("icons") / "one.idx").string() +
                         "\n");
    r = tool({"sheet", "one.shp", "-o", "one.png"}, dir.path());
    EXPECT_EQ(r.out.rfind("one.png: 1 icon in 1 column, ", 0), 0u) << r.out;
    // A header that differs in a reserved word.
    Bytes marked = read_file(dir / "one.shp");
    marked[static_cast<std::size_t>(testing_support::table_entry(marked, 0)) + 4] ^= 1;
    write_file(dir / "marked.shp", marked);
    r = tool({"headers", "copy", "marked.shp", "one.shp", "--dry-run"}, dir.path());
    EXPECT_EQ(lines_of(r.out).back(), "one.shp: 1 header would change (dry run: nothing written)");
    r = tool({"headers", "copy", "marked.shp", "one.shp", "--yes"}, dir.path());
    EXPECT_EQ(lines_of(r.out).back(), "one.shp: 1 header changed");
}

// ---------------------------------------------------------------------------
// No exception escapes; no allocation sized by a count the file cannot hold.

// Under smaller and smaller limits on its memory, a sheet is either drawn whole or
// refused with a message: never a crash, a partial file or a temporary.
TEST(ShapetoolSafety, MemoryThatCannotBeHadIsAnOrdinaryFailure) {
#ifdef _WIN32
    GTEST_SKIP() << "no address-space limit";
#else
    if (!address_space_limit_works()) GTEST_SKIP() << "the address space is not the program's own";
    TempDir dir;
    write_inputs(dir.path());
    RunResult r = tool({"sheet", "a.shp", "-o", "whole.png", "--scale", "16"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes whole = read_file(dir / "whole.png");
    int refused = 0;
    for (int kb = 8000; kb <= 256000; kb *= 2) {
        SCOPED_TRACE(kb);
        r = tool_after("ulimit -v " + std::to_string(kb), {"sheet", "a.shp", "-o", "s.png", "--scale", "16"},
                       dir.path());
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
        if (r.status == 0) {
            EXPECT_EQ(read_file(dir / "s.png"), whole);
            fs::remove(dir / "s.png");
        } else {
            ++refused;
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
            EXPECT_EQ(r.err.rfind("shapetool sheet: ", 0), 0u) << r.err;
        }
        Snapshot left = snapshot(dir.path());
        EXPECT_EQ(left.size(), 5u) << "a temporary or a partial file is left";
    }
    EXPECT_GT(refused, 0) << "no limit was low enough to refuse the sheet";
#endif
}

// Files whose counts promise far more than their bytes hold, every subcommand that
// reads a shape file run on each under a limit of 400 MB: each ends in a moment
// with its message, and no file changes.
TEST(ShapetoolSafety, CountsAFileCannotHoldTakeNoMemory) {
#ifdef _WIN32
    GTEST_SKIP() << "no address-space limit";
#else
    if (!address_space_limit_works()) GTEST_SKIP() << "the address space is not the program's own";
    TempDir dir;
    fs::copy_file(examples() / "sample.shp", dir / "good.shp");
    auto shape_head = [](std::int32_t count, int entries) {
        Bytes b = {'1', '.', '1', '0'};
        testing_support::append_i32(b, count);
        for (int i = 0; i < entries; ++i) {
            testing_support::append_i32(b, 8);
            testing_support::append_i32(b, 0);
        }
        return b;
    };
    write_file(dir / "eight.shp", shape_head(536870912, 0));
    write_file(dir / "one-entry.shp", shape_head(536870912, 1));
    write_file(dir / "most.shp", shape_head(INT32_MAX, 1));
    const Snapshot before = snapshot(dir.path());
    for (const char* bad : {"eight.shp", "one-entry.shp", "most.shp"}) {
        const std::vector<std::vector<std::string>> runs = {
            {"info", bad},
            {"info", bad, "--json"},
            {"unpack", bad, "-o", "icons"},
            {"unpack", bad, "-o", "icons", "--format", "bmp", "--force"},
            {"sheet", bad, "-o", "sheet.png"},
            {"headers", "copy", "good.shp", bad, "--yes"},
            {"headers", "copy", bad, "good.shp", "--yes"},
            {"headers", "copy", "good.shp", bad, "--icon", "536870912", "--dry-run"},
        };
        for (const std::vector<std::string>& args : runs) {
            SCOPED_TRACE(joined(args));
            const RunResult r = tool_after("ulimit -v 400000", args, dir.path());
            EXPECT_TRUE(r.status == 2 || r.status == 4) << r.status << "\n" << r.err;
            EXPECT_NE(r.out + r.err, "");
            EXPECT_EQ(r.err.find("memory"), std::string::npos) << r.err;
            EXPECT_LT(r.out.size() + r.err.size(), 100000u) << "a line for every icon the count promises";
            EXPECT_EQ(snapshot(dir.path()), before);
        }
    }
#endif
}

}  // namespace
