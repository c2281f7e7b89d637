// HEADCOPY end to end: the real program in a temporary directory, without a
// terminal, the key on standard input.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/headcopy_text.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::append_i32;
using testing_support::Bytes;
using testing_support::FixtureIcon;
using testing_support::header_bytes;
using testing_support::make_shape;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::table_entry;
using testing_support::TempDir;
using testing_support::write_file;

const std::string& kText = testing_support::kHeadcopyText;

// A header that tells icons and files apart: every field derives from tag.
shape::IconHeader tagged_header(int tag) {
    shape::IconHeader h;
    h.height_m1 = static_cast<std::uint16_t>(tag);
    h.width_m1 = static_cast<std::uint16_t>(tag + 1);
    h.reserved_a = static_cast<std::uint16_t>(0xA000 + tag);
    h.reserved_b = static_cast<std::uint16_t>(0xB000 + tag);
    h.xmin = tag + 2;
    h.ymin = -tag;
    h.xmax = tag * 1000;
    h.ymax = 0x10000 * tag;
    return h;
}

// A shape file of count icons with headers tagged base + i and distinct line code.
Bytes shape_of(int count, int base) {
    std::vector<FixtureIcon> icons;
    for (int i = 0; i < count; ++i) {
        Bytes code = {3, static_cast<std::uint8_t>(base + i), 0};
        code.resize(code.size() + static_cast<std::size_t>(i), 0);  // icons of varied size
        icons.push_back({tagged_header(base + i), code});
    }
    return make_shape(icons);
}

// The file a copy should give: dest with the header of each of its icons replaced.
Bytes with_headers(Bytes dest, int dest_count, const std::vector<int>& tags) {
    for (int i = 0; i < dest_count; ++i) {
        std::int32_t offset = table_entry(dest, i);
        Bytes h = header_bytes(tagged_header(tags[static_cast<std::size_t>(i)]));
        std::copy(h.begin(), h.end(), dest.begin() + offset);
    }
    return dest;
}

std::string prompt(const std::string& src, const std::string& dest) {
    return "You are about to copy the headers from " + src + " to " + dest + "\n\r" + dest +
           " will be changed. Is this OK? (Y/N)";
}

std::string proceeding(const std::string& dest) {
    return "\n\rProceeding to change headers in " + dest + "\n";
}

RunResult headcopy(const TempDir& dir, const std::vector<std::string>& args,
                   const std::string& key = "y") {
    return run_program(HEADCOPY_EXE, args, dir.path(), key);
}

TEST(Headcopy, FewerThanTwoArgumentsPrintsTextAndExits1) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"a.shp"}}) {
        RunResult r = headcopy(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kText);
        EXPECT_EQ(r.err, "");
    }
}

// A name cut to 127 characters would change a file other than the one named: such
// names are refused before the prompt, even where the cut name is a shape file.
TEST(Headcopy, NamesTooLongAreRefused) {
    const std::string name127(127, 'd');
    const std::string name128 = name127 + "x";
    const std::string dest_line = "dest " + name128 + " is too long: at most 127 characters\n";
    const std::string src_line = "src " + name128 + " is too long: at most 127 characters\n";
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{"s.shp", name128}, dest_line},
        {{name128, "s.shp"}, src_line},
        {{name128, name128, "3"}, src_line + dest_line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        TempDir dir;
        write_file(dir / "s.shp", shape_of(2, 10));
        write_file(dir / name127, shape_of(2, 50));
        const auto before = testing_support::snapshot(dir.path());
        RunResult r = headcopy(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kText + c.said);
        EXPECT_EQ(r.err, "");  // no prompt
        EXPECT_EQ(testing_support::snapshot(dir.path()), before);
    }
    // 127 characters are taken.
    TempDir dir;
    write_file(dir / "s.shp", shape_of(2, 10));
    write_file(dir / name127, shape_of(2, 50));
    RunResult r = headcopy(dir, {"s.shp", name127});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / name127), with_headers(shape_of(2, 50), 2, {10, 11}));
}

TEST(Headcopy, CopiesEveryHeaderWhateverTheCounts) {
    struct Case {
        int src_count;
        int dest_count;
        std::vector<int> tags;  // expected header tag of each destination icon
    };
    const Case cases[] = {
        {3, 5, {10, 11, 12, 12, 12}},  // extra destination icons get the last source header
        {5, 3, {10, 11, 12}},          // extra source headers are ignored
        {1, 1, {10}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const Bytes src = shape_of(c.src_count, 10);
        const Bytes dest = shape_of(c.dest_count, 50);
        write_file(dir / "src.shp", src);
        write_file(dir / "dest.shp", dest);
        RunResult r = headcopy(dir, {"src.shp", "dest.shp"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, kText);
        EXPECT_EQ(r.err, prompt("src.shp", "dest.shp") + "y" + proceeding("dest.shp"));
        EXPECT_EQ(read_file(dir / "src.shp"), src);
        EXPECT_EQ(read_file(dir / "dest.shp"), with_headers(dest, c.dest_count, c.tags))
            << c.src_count << " into " << c.dest_count;
    }
}

TEST(Headcopy, ThirdAndFurtherArgumentsChangeNothingAndUpperCaseYConfirms) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"src.shp", "dest.shp", "2"},
          std::vector<std::string>{"src.shp", "dest.shp", "7", "extra"}}) {
        TempDir dir;
        const Bytes dest = shape_of(4, 50);
        write_file(dir / "src.shp", shape_of(4, 10));
        write_file(dir / "dest.shp", dest);
        RunResult r = headcopy(dir, args, "Y");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(dir / "dest.shp"), with_headers(dest, 4, {10, 11, 12, 13}));
    }
}

TEST(Headcopy, SameFileRewritesItselfUnchanged) {
    TempDir dir;
    const Bytes file = shape_of(4, 10);
    write_file(dir / "a.shp", file);
    RunResult r = headcopy(dir, {"a.shp", "a.shp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "a.shp"), file);
}

TEST(Headcopy, AnyOtherKeyOrNoKeyLeavesBothFilesAndExits2) {
    for (const std::string& key : {std::string("n"), std::string("N"), std::string("\n"),
                                   std::string(" y"), std::string("")}) {
        TempDir dir;
        const Bytes src = shape_of(2, 10);
        const Bytes dest = shape_of(2, 50);
        write_file(dir / "src.shp", src);
        write_file(dir / "dest.shp", dest);
        RunResult r = headcopy(dir, {"src.shp", "dest.shp"}, key);
        EXPECT_EQ(r.status, 2) << "key '" << key << "'";
        EXPECT_EQ(r.out, kText);
        // The key is echoed after the prompt; end of input echoes nothing.
        EXPECT_EQ(r.err, prompt("src.shp", "dest.shp") + key.substr(0, 1));
        EXPECT_EQ(read_file(dir / "src.shp"), src);
        EXPECT_EQ(read_file(dir / "dest.shp"), dest);
    }
}

TEST(Headcopy, MissingOrEmptyTablesGiveStatus3And4) {
    struct Case {
        const char* name;
        Bytes src;  // empty vector: no file
        Bytes dest;
        int status;
        std::string message;
    };
    Bytes negative = {'1', '.', '1', '0'};
    append_i32(negative, -3);
    const Bytes zero = shape_of(0, 0);
    const Bytes good = shape_of(2, 10);
    const Bytes short_file = {'1', '.', '1', '0', 2, 0, 0};  // count cut short
    const Case cases[] = {
        {"both missing", {}, {}, 3, "Could not open source src.shp\n"},
        {"dest missing", good, {}, 4, "Could not open dest dest.shp\n"},
        {"source count 0", zero, good, 3, "Could not open source src.shp\n"},
        {"source count negative", negative, good, 3, "Could not open source src.shp\n"},
        {"source shorter than 8 bytes", short_file, good, 3, "Could not open source src.shp\n"},
        {"dest count 0", good, zero, 4, "Could not open dest dest.shp\n"},
        {"dest count negative", good, negative, 4, "Could not open dest dest.shp\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.src.empty()) write_file(dir / "src.shp", c.src);
        if (!c.dest.empty()) write_file(dir / "dest.shp", c.dest);
        RunResult r = headcopy(dir, {"src.shp", "dest.shp"});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, kText + c.message) << c.name;
        if (!c.dest.empty()) {
            EXPECT_EQ(read_file(dir / "dest.shp"), c.dest) << c.name;
        }
    }
}

TEST(Headcopy, ReadOnlyDestinationFailsTheUpdateOpen) {
    TempDir dir;
    const Bytes dest = shape_of(2, 50);
    write_file(dir / "src.shp", shape_of(2, 10));
    write_file(dir / "dest.shp", dest);
    // On Windows this sets the read-only attribute.
    fs::permissions(dir / "dest.shp",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<std::string> args = {"src.shp", "dest.shp"};
    std::string program = HEADCOPY_EXE;
#ifdef _WIN32
    // The attribute holds for every user on Windows, but Wine running as root does
    // not enforce it. Where it is not, a handle that denies others write access is
    // held during the run instead: the update open fails just the same.
    HANDLE lock = INVALID_HANDLE_VALUE;
    if (std::FILE* f = std::fopen((dir / "dest.shp").string().c_str(), "r+b")) {
        std::fclose(f);
        lock = CreateFileW((dir / "dest.shp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    }
#else
    // Root may write to any file: run as an unprivileged user then.
    if (::geteuid() == 0) {
        ::chmod(dir.path().c_str(), 0755);
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        program = "/usr/bin/setpriv";
        ASSERT_TRUE(fs::exists(program)) << "needs setpriv to drop root";
    }
#endif
    RunResult r = run_program(program, args, dir.path(), "y");
#ifdef _WIN32
    if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
#endif
    EXPECT_EQ(r.status, 6) << r.out << r.err;
    EXPECT_EQ(r.out, kText + "Could not open output file dest.shp\n");
    EXPECT_EQ(read_file(dir / "dest.shp"), dest);
}

TEST(Headcopy, TooManyHeadersUsesTheFirst1000) {
    TempDir dir;
    const Bytes src = shape_of(1001, 0);
    const Bytes dest = shape_of(1001, 2000);
    write_file(dir / "src.shp", src);
    write_file(dir / "dest.shp", dest);
    RunResult r = headcopy(dir, {"src.shp", "dest.shp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kText + "File contains too many headers (1001). Using only 1000" +
                         "File contains too many headers (1001). Using only 1000");
    std::vector<int> tags;
    for (int i = 0; i < 1000; ++i) tags.push_back(i);
    tags.push_back(3000);  // icon 1001 of the destination keeps its own header
    EXPECT_EQ(read_file(dir / "dest.shp"), with_headers(dest, 1001, tags));
}

// Icons whose header cannot be copied whole are left alone, one message each, and
// the run ends with status 7; every other icon is copied.
TEST(Headcopy, IconsWithoutAWholeHeaderAreLeftAlone) {
    auto set_offset = [](Bytes& b, int i, std::int32_t offset) {
        Bytes o;
        append_i32(o, offset);
        std::copy(o.begin(), o.end(), b.begin() + 8 + 8 * i);
    };
    struct Case {
        const char* name;
        int src_count;
        int dest_count;
        std::function<void(Bytes& src, Bytes& dest)> damage;
        std::vector<int> tags;  // expected tags; 50 + i means left alone
        std::string messages;
    };
    const Case cases[] = {
        {"dest offset negative", 3, 3, [&](Bytes&, Bytes& d) { set_offset(d, 1, -4); },
         {10, 51, 12}, "#2: dest.shp holds no whole header there. Not changed\n"},
        {"dest header past the end", 3, 3,
         [&](Bytes&, Bytes& d) { set_offset(d, 2, static_cast<std::int32_t>(d.size()) - 23); },
         {10, 11, 52}, "#3: dest.shp holds no whole header there. Not changed\n"},
        {"source offset past the end", 3, 3,
         [&](Bytes& s, Bytes&) { set_offset(s, 0, 0x7FFFFFF0); },
         {50, 11, 12}, "#1: no whole header can be read from src.shp. Not copied\n"},
        {"last source header unreadable, dest has more", 2, 4,
         [&](Bytes& s, Bytes&) { set_offset(s, 1, -1); },
         {10, 51, 52, 53},
         "#2: no whole header can be read from src.shp. Not copied\n"
         "#3: the last header of src.shp could not be read. Not copied\n"
         "#4: the last header of src.shp could not be read. Not copied\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Bytes src = shape_of(c.src_count, 10);
        Bytes dest = shape_of(c.dest_count, 50);
        c.damage(src, dest);
        write_file(dir / "src.shp", src);
        write_file(dir / "dest.shp", dest);
        RunResult r = headcopy(dir, {"src.shp", "dest.shp"});
        EXPECT_EQ(r.status, 7) << c.name;
        EXPECT_EQ(r.out, kText + c.messages) << c.name;
        Bytes expected = dest;
        for (int i = 0; i < c.dest_count; ++i) {
            int tag = c.tags[static_cast<std::size_t>(i)];
            if (tag == 50 + i) continue;
            Bytes h = header_bytes(tagged_header(tag));
            std::copy(h.begin(), h.end(), expected.begin() + table_entry(dest, i));
        }
        EXPECT_EQ(read_file(dir / "dest.shp"), expected) << c.name;
    }
}

TEST(Headcopy, TableCutShortCopiesOnlyTheEntriesThatWereRead) {
    TempDir dir;
    // Four icons claimed, but the file ends inside the first word of table entry 2:
    // only entries 0 and 1 can be read, and every header must lie inside 26 bytes.
    Bytes dest = {'1', '.', '1', '0'};
    append_i32(dest, 4);
    append_i32(dest, 2);  // entry 0: a header at bytes 2 to 25
    append_i32(dest, 0);
    append_i32(dest, 0);  // entry 1: a header at bytes 0 to 23
    append_i32(dest, 0);
    dest.resize(26, 0);
    write_file(dir / "src.shp", shape_of(4, 10));
    write_file(dir / "dest.shp", dest);
    RunResult r = headcopy(dir, {"src.shp", "dest.shp"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, kText + "#3: dest.shp holds no whole header there. Not changed\n" +
                         "#4: dest.shp holds no whole header there. Not changed\n");
    Bytes expected = dest;
    const Bytes h0 = header_bytes(tagged_header(10));
    const Bytes h1 = header_bytes(tagged_header(11));
    std::copy(h0.begin(), h0.end(), expected.begin() + 2);
    std::copy(h1.begin(), h1.end(), expected.begin());
    EXPECT_EQ(read_file(dir / "dest.shp"), expected);
}

}  // namespace
