// shapetool headers copy through the real program: one icon's header changes
// exactly its 24 bytes, a dry run writes nothing, nothing is written without a yes,
// and a write that fails half way keeps what was written and names the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shapetools/shape_file.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::FixtureIcon;
using testing_support::icon_header;
using testing_support::make_shape;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::table_entry;
using testing_support::TempDir;
using testing_support::write_file;

// count icons whose headers all differ, marked by tag, in their reserved words
// alone: every copy between two such files keeps the pictures the code draws.
Bytes shape_of(int count, int tag) {
    std::vector<FixtureIcon> icons;
    for (int i = 0; i < count; ++i)
        icons.push_back({icon_header(8, 2, 0, 0, 7, 1, static_cast<std::uint16_t>(tag * 100 + i)),
                         {3, static_cast<std::uint8_t>(i + 1), 0, 3, 9, 0}});
    return make_shape(icons);
}

Bytes header_of(const Bytes& shp, int i) {
    const auto at = static_cast<std::size_t>(table_entry(shp, i));
    return Bytes(shp.begin() + static_cast<std::ptrdiff_t>(at), shp.begin() + static_cast<std::ptrdiff_t>(at + 24));
}

// dest with icon i's header replaced by header.
Bytes with_header(Bytes dest, int i, const Bytes& header) {
    std::copy(header.begin(), header.end(), dest.begin() + table_entry(dest, i));
    return dest;
}

RunResult shapetool(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "") {
    return testing_support::run_program(SHAPETOOL_EXE, args, dir.path(), input);
}

TEST(HeadersCopy, OneIconChangesExactlyItsHeader) {
    const Bytes src = shape_of(2, 10), dest = shape_of(3, 50);
    struct Case {
        std::string icon;
        int from;  // the source icon whose header it gets
    };
    // Icon 3 of the destination gets the source's last, as in a full copy.
    for (const Case& c : {Case{"1", 0}, Case{"2", 1}, Case{"3", 1}}) {
        SCOPED_TRACE(c.icon);
        TempDir dir;
        write_file(dir / "s.shp", src);
        write_file(dir / "d.shp", dest);
        const RunResult r = shapetool(dir, {"headers", "copy", "s.shp", "d.shp", "--icon", c.icon, "--yes"});
        EXPECT_EQ(r.status, 0) << r.err;
        const int i = std::stoi(c.icon) - 1;
        const Bytes after = read_file(dir / "d.shp");
        EXPECT_EQ(after, with_header(dest, i, header_of(src, c.from)));
        // Nothing but those 24 bytes.
        int changed = 0;
        for (std::size_t k = 0; k < dest.size(); ++k) changed += after[k] != dest[k];
        EXPECT_GT(changed, 0);
        EXPECT_LE(changed, 24);
        EXPECT_EQ(read_file(dir / "s.shp"), src);
    }
    // All of them.
    TempDir dir;
    write_file(dir / "s.shp", src);
    write_file(dir / "d.shp", dest);
    const RunResult r = shapetool(dir, {"headers", "copy", "s.shp", "d.shp", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    Bytes expected = with_header(with_header(dest, 0, header_of(src, 0)), 1, header_of(src, 1));
    expected = with_header(expected, 2, header_of(src, 1));
    EXPECT_EQ(read_file(dir / "d.shp"), expected);
    EXPECT_EQ(r.out, "icon 1: s.shp icon 1's header, at offset " + std::to_string(table_entry(dest, 0)) +
                         "\nicon 2: s.shp icon 2's header, at offset " + std::to_string(table_entry(dest, 1)) +
                         "\nicon 3: s.shp icon 2's header, at offset " + std::to_string(table_entry(dest, 2)) +
                         "\nd.shp: 3 headers changed\n");
}

TEST(HeadersCopy, NothingIsWrittenWithoutAYesOrInADryRun) {
    const Bytes src = shape_of(2, 10), dest = shape_of(2, 50);
    struct Case {
        std::vector<std::string> extra;
        int status;
        std::string out_end;  // how standard output ends
    };
    const Case cases[] = {
        {{"--dry-run"}, 0, "d.shp: 2 headers would change (dry run: nothing written)\n"},
        {{"--dry-run", "--yes"}, 0, "(dry run: nothing written)\n"},
        {{}, 1, ""},  // no terminal to ask on, and no --yes
        {{"--icon", "0", "--yes"}, 1, ""},
        {{"--icon", "3", "--yes"}, 1, ""},
        {{"--icon", "x"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.empty() ? "no options" : c.extra[0]);
        TempDir dir;
        write_file(dir / "s.shp", src);
        write_file(dir / "d.shp", dest);
        std::vector<std::string> args = {"headers", "copy", "s.shp", "d.shp"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = shapetool(dir, args, "y\n");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(read_file(dir / "d.shp"), dest);
        EXPECT_TRUE(r.out.size() >= c.out_end.size() && r.out.compare(r.out.size() - c.out_end.size(), std::string::npos, c.out_end) == 0)
            << r.out;
        if (c.status != 0) {
            EXPECT_NE(r.err, "");
        }
    }
}

TEST(HeadersCopy, LeftAloneAndUnreadable) {
    TempDir dir;
    const Bytes src = shape_of(2, 10);
    Bytes dest = shape_of(2, 50);
    // The destination's second entry points past the end: that icon is left alone.
    shape::put_i32(dest.data() + shape::table_entry_pos(1), static_cast<std::int32_t>(dest.size()));
    write_file(dir / "s.shp", src);
    write_file(dir / "d.shp", dest);
    write_file(dir / "empty.shp", make_shape({}));
    RunResult r = shapetool(dir, {"headers", "copy", "s.shp", "d.shp", "--yes"});
    EXPECT_EQ(r.status, 4) << r.err;  // done, with a problem reported
    EXPECT_NE(r.out.find("icon 2: left alone: the destination holds no whole header at its offset"), std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir / "d.shp"), with_header(dest, 0, header_of(src, 0)));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"headers", "copy", "missing.shp", "d.shp", "--yes"},
          std::vector<std::string>{"headers", "copy", "s.shp", "empty.shp", "--yes"}}) {
        r = shapetool(dir, args);
        EXPECT_EQ(r.status, 2) << r.err;
    }
}

#ifndef _WIN32
// A write that fails half way: the header before it stays written, the rest are
// named, status 3.
TEST(HeadersCopy, FailedWriteKeepsWhatWasWrittenAndNamesTheRest) {
    const std::vector<std::string> prlimit = testing_support::programs_on_path("prlimit");
    if (prlimit.empty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    TempDir dir;
    const Bytes src = shape_of(3, 10);
    // A destination whose icons 2 and 3 lie past 4096 bytes, beyond the limit.
    Bytes dest = shape_of(3, 50);
    const Bytes h2 = header_of(dest, 1), h3 = header_of(dest, 2);
    dest.resize(5000, 0);
    std::copy(h2.begin(), h2.end(), dest.begin() + 4200);
    std::copy(h3.begin(), h3.end(), dest.begin() + 4400);
    shape::put_i32(dest.data() + shape::table_entry_pos(1), 4200);
    shape::put_i32(dest.data() + shape::table_entry_pos(2), 4400);
    write_file(dir / "s.shp", src);
    write_file(dir / "d.shp", dest);
    const RunResult r = testing_support::run_program(
        prlimit[0], {"--fsize=4096", SHAPETOOL_EXE, "headers", "copy", "s.shp", "d.shp", "--yes"}, dir.path());
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("1 header written, not those of icons 2, 3"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "d.shp"), with_header(dest, 0, header_of(src, 0)));
}
#endif

}  // namespace
