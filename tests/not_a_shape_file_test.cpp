// A file that is not a shape file, through the real programs: a text file, a count
// below 0, a count whose offset table cannot fit. Every shapetool subcommand that
// reads a shape file says so, status 2, and writes nothing; a file whose table fits
// keeps its reports icon by icon; icondump reads such files as it always has.
//
// NOT YET BUILT: enable by adding to tests/CMakeLists.txt, once the shape-file
// reader's refusal is merged:
//   add_suite(not_a_shape_file_test SOURCES not_a_shape_file_test.cpp LIBS shapetools
//             PROGRAMS shapetool icondump)
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shapetools/bytes.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::RunResult;
using testing_support::snapshot;
using testing_support::TempDir;
using testing_support::write_file;

RunResult run(const char* program, const std::vector<std::string>& args, const fs::path& cwd) {
    RunResult r = testing_support::run_program(program, args, cwd, "", 30000);
    EXPECT_EQ(r.signal, 0) << program;
    EXPECT_FALSE(r.timed_out) << program;
    r.err = testing_support::lf_line_ends(r.err);
    return r;
}

std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

const std::string kReadme =
    "# shapetools\n\nTools for shape files: take them apart, build them, look inside.\n";

// What shapetool says of a file whose count's table cannot fit in it.
std::string table_reason(const Bytes& b) {
    const std::int32_t count = shape::get_i32(b.data() + 4);
    return "not a shape file: its count " + std::to_string(count) + " needs an offset table of " +
           std::to_string(std::int64_t{8} * count) + " bytes and the file has " + std::to_string(b.size());
}

TEST(NotAShapeFile, EverySubcommandThatReadsOneSaysSoAndWritesNothing) {
    const Bytes readme(kReadme.begin(), kReadme.end());
    Bytes negative = {'1', '.', '1', '0'};
    testing_support::append_i32(negative, -1);
    Bytes eight = {'1', '.', '1', '0'};
    testing_support::append_i32(eight, 536870912);
    const struct {
        const char* name;
        Bytes bytes;
        std::string reason;
    } files[] = {
        {"README.md", readme, table_reason(readme)},
        {"negative.shp", negative, "not a shape file: its count -1 is below 0"},
        {"eight.shp", eight, table_reason(eight)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        write_file(dir / f.name, f.bytes);
        fs::copy_file(fs::path(__FILE__).parent_path().parent_path() / "examples" / "sample.shp", dir / "good.shp");
        const auto before = snapshot(dir.path());
        const std::vector<std::vector<std::string>> runs = {
            {"info", f.name},
            {"info", f.name, "--json"},
            {"unpack", f.name, "-o", "x"},
            {"unpack", f.name, "-o", "x", "--format", "bmp"},
            {"sheet", f.name, "-o", "sheet.png"},
            {"headers", "copy", f.name, "good.shp", "--yes"},
            {"headers", "copy", "good.shp", f.name, "--yes"},
        };
        for (const std::vector<std::string>& args : runs) {
            SCOPED_TRACE(joined(args));
            const RunResult r = run(SHAPETOOL_EXE, args, dir.path());
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("shapetool: ") + f.name + ": " + f.reason + "\n");
            EXPECT_EQ(snapshot(dir.path()), before);
        }
    }
}

// A file whose table fits but whose icons are cut off still shows, icon by icon,
// which survive.
TEST(NotAShapeFile, ATruncatedFileWhoseTableFitsKeepsItsReports) {
    TempDir dir;
    testing_support::FixtureIcon icon;
    icon.header = testing_support::icon_header(2, 1, 0, 0, 1, 0);
    icon.code = {3, 4, 0};  // two pixels, then the end of the row
    Bytes b = testing_support::make_shape({icon, icon, icon});
    b.resize(b.size() - 20);  // the last icon cut inside its header
    write_file(dir / "cut.shp", b);
    RunResult r = run(SHAPETOOL_EXE, {"info", "cut.shp"}, dir.path());
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.out.find("3 icons"), std::string::npos) << r.out;
    r = run(SHAPETOOL_EXE, {"unpack", "cut.shp", "-o", "out", "--format", "bmp"}, dir.path());
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_TRUE(fs::exists(dir / "out" / "cut0001.bmp"));
    EXPECT_TRUE(fs::exists(dir / "out" / "cut0002.bmp"));
    EXPECT_FALSE(fs::exists(dir / "out" / "cut0003.bmp"));
    EXPECT_NE(r.err.find("icon 3 skipped: "), std::string::npos) << r.err;
}

// The classic unpacker reads such files as it always has.
TEST(NotAShapeFile, IcondumpReadsThemAsItAlwaysHas) {
    TempDir dir;
    write_file(dir / "README.md", kReadme);
    const RunResult r = run(ICONDUMP_EXE, {"README.md", "abc"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("#5000 is a bad image. Skipped"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "abc.idx"));
}

}  // namespace
