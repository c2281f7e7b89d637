// Faults of the system around the programs: a full disk for every output, a
// destination the user may not write, a directory where a file is expected, an
// input the user may not read. Each gives its message and status, and every file
// that was in the directory before is still there as it was, apart from what the
// program is meant to change (HEADCOPY's headers, ICONDUMP's own outputs).
//
// The tests run as an unprivileged user where they must: root may write to any
// file, so under root the program is run through setpriv as user 65534.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/headcopy_text.h"
#include "support/bmp_fixture.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

#ifndef _WIN32
namespace {

namespace fs = std::filesystem;
using testing_support::append_i32;
using testing_support::Bytes;
using testing_support::FixtureIcon;
using testing_support::make_shape;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

// What a directory entry is and holds.
struct Entry {
    enum Kind { kFile, kDirectory, kLink, kOther } kind = kFile;
    Bytes bytes;         // a file's content
    std::string target;  // a link's target
    friend bool operator==(const Entry&, const Entry&) = default;
};

Entry file(const Bytes& b) { return {Entry::kFile, b, {}}; }
Entry file(const std::string& s) { return file(Bytes(s.begin(), s.end())); }

using Listing = std::map<std::string, Entry>;
// Changes a run is expected to make: an entry's new state, or nullopt when it goes.
using Changes = std::map<std::string, std::optional<Entry>>;

Listing list(const fs::path& dir) {
    Listing l;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_symlink())
            l[name] = {Entry::kLink, {}, fs::read_symlink(e.path()).string()};
        else if (e.is_directory())
            l[name] = {Entry::kDirectory, {}, {}};
        else if (!e.is_regular_file())
            l[name] = {Entry::kOther, {}, {}};  // a pipe: reading it would wait
        else
            l[name] = file(testing_support::read_file(e.path()));
    }
    return l;
}

std::string describe(const Listing& l) {
    std::string s;
    for (const auto& [name, e] : l) {
        s += "  " + name;
        if (e.kind == Entry::kLink) s += " -> " + e.target;
        if (e.kind == Entry::kDirectory) s += "/";
        if (e.kind == Entry::kOther) s += " (pipe)";
        if (e.kind == Entry::kFile) s += " (" + std::to_string(e.bytes.size()) + " bytes)";
        s += "\n";
    }
    return s;
}

bool running_as_root() { return ::geteuid() == 0; }
constexpr const char* kSetpriv = "/usr/bin/setpriv";

struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    std::function<void(const fs::path&)> setup;  // files, links and permissions
    bool unprivileged = false;  // run as an ordinary user
    int size_limit = 0;         // a file size limit in 512-byte blocks, 0 for none
    int status = 0;
    std::string out;  // standard output, exactly
    Changes changes;
};

void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.setup(dir.path());
    const Listing before = list(dir.path());

    std::string program = c.program;
    std::vector<std::string> args = c.args;
    if (c.size_limit > 0) {
        // Writes past the limit fail with EFBIG instead of ending the program.
        const std::string limited =
            "ulimit -f " + std::to_string(c.size_limit) + "; trap '' XFSZ; exec \"$0\" \"$@\"";
        args.insert(args.begin(), {"-c", limited, program});
        program = "/bin/sh";
    }
    if (c.unprivileged && running_as_root()) {
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        program = kSetpriv;
    }
    const RunResult r = testing_support::run_program(program, args, dir.path(), "y", 2000);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out, c.out);

    Listing expected = before;
    for (const auto& [name, entry] : c.changes) {
        if (entry)
            expected[name] = *entry;
        else
            expected.erase(name);
    }
    const Listing after = list(dir.path());
    EXPECT_TRUE(after == expected) << "directory after the run:\n"
                                   << describe(after) << "expected:\n"
                                   << describe(expected);
}

void run_all(const std::vector<Case>& cases) {
    bool needs_user = false;
    for (const Case& c : cases) needs_user = needs_user || c.unprivileged;
    if (needs_user && running_as_root() && !fs::exists(kSetpriv))
        GTEST_SKIP() << "needs " << kSetpriv << " to run as an unprivileged user";
    for (const Case& c : cases) run_case(c);
}

void chmod_path(const fs::path& p, mode_t mode) { ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p; }

using testing_support::icon_header;

// --- icondump ---------------------------------------------------------------------

const std::string kDumpBanner = "ICONDUMP shp to bmp converter Version 0.30\n";
// A shape file of one 2 x 1 icon of the indices 4 and 9, and its bitmap and index.
const Bytes kShape = make_shape({{icon_header(2, 1, 0, 0, 1, 0), {5, 4, 9, 0}}});
const Bytes kBitmap = testing_support::bmp_of_indices(2, 1, {4, 9});
const std::string kExtracting =
    kDumpBanner + "Extracting 1 images from d.shp\nExtracting #1 at 00000010 to abc0001.bmp\n";

Entry dump_index(const std::string& palette = "default") {
    return file(";An index file generated by ICONDUMP\r\n;SHP= d.shp  PALETTE= " + palette +
                "\r\nabc0001.bmp\r\n");
}

std::vector<Case> icondump_cases() {
    auto shape_in = [](const fs::path& d) { write_file(d / "d.shp", kShape); };
    const std::vector<std::string> args = {"d.shp", "abc"};
    const std::vector<std::string> with_palette = {"d.shp", "abc", "p.pal"};
    return {
        {"bitmap to a full disk", ICONDUMP_EXE, args,
         [=](const fs::path& d) {
             shape_in(d);
             fs::create_symlink("/dev/full", d / "abc0001.bmp");
         },
         false, 0, 3, kExtracting + "Could not write bmp file abc0001.bmp: No space left on device\n",
         {{"abc.idx", dump_index()}}},
        {"index to a full disk", ICONDUMP_EXE, args,
         [=](const fs::path& d) {
             shape_in(d);
             fs::create_symlink("/dev/full", d / "abc.idx");
         },
         false, 0, 3, kExtracting + "Could not write index abc.idx: No space left on device\n",
         {{"abc0001.bmp", file(kBitmap)}}},
        {"read-only directory", ICONDUMP_EXE, args,
         [=](const fs::path& d) {
             shape_in(d);
             chmod_path(d, 0555);
         },
         true, 0, 3,
         kDumpBanner + "Extracting 1 images from d.shp\nCould not write index!\n"
                       "Extracting #1 at 00000010 to abc0001.bmp\nCould not open bmp file abc0001.bmp",
         {}},
        {"read-only earlier bitmap", ICONDUMP_EXE, args,
         [=](const fs::path& d) {
             shape_in(d);
             write_file(d / "abc0001.bmp", std::string("an earlier bitmap"));
             chmod_path(d / "abc0001.bmp", 0444);
             chmod_path(d, 0777);
         },
         true, 0, 3, kExtracting + "Could not open bmp file abc0001.bmp", {{"abc.idx", dump_index()}}},
        {"shape file is a directory", ICONDUMP_EXE, args,
         [=](const fs::path& d) { fs::create_directory(d / "d.shp"); }, false, 0, 2,
         kDumpBanner + "Could not open shp file d.shp\nExiting\n", {}},
        {"palette is a directory", ICONDUMP_EXE, with_palette,
         [=](const fs::path& d) {
             shape_in(d);
             fs::create_directory(d / "p.pal");
         },
         false, 0, 0, kDumpBanner + "Could not open palette p.pal\n" + kExtracting.substr(kDumpBanner.size()),
         {{"abc.idx", dump_index()}, {"abc0001.bmp", file(kBitmap)}}},
        {"shape file unreadable", ICONDUMP_EXE, args,
         [=](const fs::path& d) {
             shape_in(d);
             chmod_path(d / "d.shp", 0);
             chmod_path(d, 0777);
         },
         true, 0, 2, kDumpBanner + "Could not open shp file d.shp\nExiting\n", {}},
        {"palette unreadable", ICONDUMP_EXE, with_palette,
         [=](const fs::path& d) {
             shape_in(d);
             write_file(d / "p.pal", std::string("JASC-PAL\n0100\n1\n1 2 3\n"));
             chmod_path(d / "p.pal", 0);
             chmod_path(d, 0777);
         },
         true, 0, 0, kDumpBanner + "Could not open palette p.pal\n" + kExtracting.substr(kDumpBanner.size()),
         {{"abc.idx", dump_index()}, {"abc0001.bmp", file(kBitmap)}}},
    };
}

// --- iconpack ---------------------------------------------------------------------

const std::string kPackBanner = "ICONPACK bmp to shp converter Version 0.3\n";
// a.bmp: 3 x 2, rows "0 T 15" and "T T 1", and its icon.
const Bytes kBmpA = testing_support::bmp_of_indices(3, 2, {0, 255, 15, 255, 255, 1});
const FixtureIcon kIconA{icon_header(3, 2, 0, 0, 2, 1), {3, 0, 1, 1, 3, 15, 0, 1, 2, 3, 1, 0}};
const FixtureIcon kIconB{icon_header(1, 1, 0, 0, 0, 0), {3, 7, 0}};
// The icon for an entry before any bitmap could be read: one transparent pixel.
const FixtureIcon kNoBitmap{icon_header(1, 1, 0, 0, 0, 0), {1, 1, 0}};
const std::string kEarlier = "an earlier shape file";

// The shape file of icons of which those given as nullopt were left out (no bytes,
// the table entry pointing at the next icon).
Bytes shape_with_gaps(const std::vector<std::optional<FixtureIcon>>& icons) {
    Bytes b = {'1', '.', '1', '0'};
    append_i32(b, static_cast<std::int32_t>(icons.size()));
    std::int32_t offset = static_cast<std::int32_t>(8 + 8 * icons.size());
    Bytes body;
    for (const auto& icon : icons) {
        append_i32(b, offset);
        append_i32(b, 0);
        if (!icon) continue;
        Bytes one = make_shape({*icon});
        body.insert(body.end(), one.begin() + 16, one.end());
        offset += static_cast<std::int32_t>(one.size() - 16);
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

std::vector<Case> iconpack_cases() {
    // a.bmp, an index naming it, and an earlier shape file of the output's name.
    auto project = [](const fs::path& d, const std::string& index = "a.bmp\n") {
        write_file(d / "a.bmp", kBmpA);
        write_file(d / "list.idx", index);
        write_file(d / "out.shp", kEarlier);
    };
    const std::vector<std::string> args = {"out.shp", "list.idx"};
    const std::string one = kPackBanner + "1 icons in the index file\n";
    const std::string two = kPackBanner + "2 icons in the index file\n";
    return {
        // The working file cannot take the first icon, which is left out; it is
        // removed, so the second icon makes a new one.
        {"working file to a full disk", ICONPACK_EXE, args,
         [=](const fs::path& d) {
             project(d, "a.bmp\na.bmp\n");
             fs::create_symlink("/dev/full", d / "~temp.shp");
         },
         false, 0, 4,
         two + "Writing out.shp\nCould not write ~temp.shp.\nError opening ~temp.shp\n\nDone\n",
         {{"out.shp", file(shape_with_gaps({std::nullopt, kIconA}))},
          {"~temp.shp", file(make_shape({kIconA}))}}},
        {"read-only directory", ICONPACK_EXE, args,
         [=](const fs::path& d) {
             project(d);
             chmod_path(d, 0555);
         },
         true, 0, 3, one + "Could not create shp file out.shp: Permission denied\nExiting\n", {}},
        {"read-only earlier shape file", ICONPACK_EXE, args,
         [=](const fs::path& d) {
             project(d);
             chmod_path(d / "out.shp", 0444);
             chmod_path(d, 0777);
         },
         true, 0, 3, one + "Could not create shp file out.shp: Permission denied\nExiting\n", {}},
        // A working file that cannot be rewritten still holds the icon made before.
        {"read-only working file", ICONPACK_EXE, args,
         [=](const fs::path& d) {
             project(d);
             write_file(d / "~temp.shp", make_shape({kIconB}));
             chmod_path(d / "~temp.shp", 0444);
             chmod_path(d / "out.shp", 0666);
             chmod_path(d, 0777);
         },
         true, 0, 4, one + "Writing out.shp\nCould not open ~temp.shp.\n\nDone\n",
         {{"out.shp", file(make_shape({kIconB}))}}},
        {"index is a directory", ICONPACK_EXE, args,
         [=](const fs::path& d) {
             write_file(d / "out.shp", kEarlier);
             fs::create_directory(d / "list.idx");
         },
         false, 0, 2, kPackBanner + "Could not open index file list.idx\nExiting\n", {}},
        {"bitmap is a directory", ICONPACK_EXE, args,
         [=](const fs::path& d) {
             project(d, "a.bmp\nsub.bmp\n");
             fs::create_directory(d / "sub.bmp");
         },
         false, 0, 4, two + "Writing out.shp\nError opening sub.bmp\n\nDone\n",
         {{"out.shp", file(make_shape({kIconA, kIconA}))}, {"~temp.shp", file(make_shape({kIconA}))}}},
        {"working file is a directory", ICONPACK_EXE, args,
         [=](const fs::path& d) {
             project(d);
             fs::create_directory(d / "~temp.shp");
         },
         false, 0, 4, one + "Writing out.shp\nCould not open ~temp.shp.\nError opening ~temp.shp\n\nDone\n",
         {{"out.shp", file(shape_with_gaps({std::nullopt}))}}},
        {"palette is a directory", ICONPACK_EXE, {"out.shp", "list.idx", "p.pal"},
         [=](const fs::path& d) {
             project(d);
             fs::create_directory(d / "p.pal");
         },
         false, 0, 0, one + "Could not open palette p.pal\nWriting out.shp\n\nDone\n",
         {{"out.shp", file(make_shape({kIconA}))}, {"~temp.shp", file(make_shape({kIconA}))}}},
        {"index unreadable", ICONPACK_EXE, args,
         [=](const fs::path& d) {
             project(d);
             chmod_path(d / "list.idx", 0);
             chmod_path(d, 0777);
         },
         true, 0, 2, kPackBanner + "Could not open index file list.idx\nExiting\n", {}},
        {"bitmap unreadable", ICONPACK_EXE, args,
         [=](const fs::path& d) {
             project(d);
             chmod_path(d / "a.bmp", 0);
             chmod_path(d / "out.shp", 0666);
             chmod_path(d, 0777);
         },
         true, 0, 4, one + "Writing out.shp\nError opening a.bmp\n\nDone\n",
         {{"out.shp", file(make_shape({kNoBitmap}))}, {"~temp.shp", file(make_shape({kNoBitmap}))}}},
    };
}

// --- headcopy ---------------------------------------------------------------------

const std::string& kCopyText = testing_support::kHeadcopyText;

// Source icons 0 and 1 and a destination of two icons whose second lies at
// far_offset, with its header bytes; the destination with the source headers.
const FixtureIcon kSrc0{icon_header(6, 7, 0, 0, 1, 2), {3, 1, 0}};
const FixtureIcon kSrc1{icon_header(8, 9, 0, 0, 3, 4), {3, 2, 0}};
const Bytes kSource = make_shape({kSrc0, kSrc1});

Bytes far_destination(std::int32_t far_offset) {
    Bytes b = {'1', '.', '1', '0'};
    append_i32(b, 2);
    append_i32(b, 24);
    append_i32(b, 0);
    append_i32(b, far_offset);
    append_i32(b, 0);
    b.resize(static_cast<std::size_t>(far_offset) + 27, 0x5A);  // headers and code of 5A
    return b;
}

Bytes with_header(Bytes b, std::size_t at, const FixtureIcon& icon) {
    const Bytes h = testing_support::header_bytes(icon.header);
    std::copy(h.begin(), h.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

std::vector<Case> headcopy_cases() {
    const std::vector<std::string> args = {"s.shp", "d.shp"};
    const Bytes dest = far_destination(40000);
    return {
        // The second header lies past the file size limit: its write fails, the
        // first was copied.
        {"destination write past the file size limit", HEADCOPY_EXE, args,
         [=](const fs::path& d) {
             write_file(d / "s.shp", kSource);
             write_file(d / "d.shp", dest);
         },
         false, 8, 7, kCopyText + "Could not write headers to d.shp\n",
         {{"d.shp", file(with_header(dest, 24, kSrc0))}}},
        {"source is a directory", HEADCOPY_EXE, args,
         [=](const fs::path& d) {
             fs::create_directory(d / "s.shp");
             write_file(d / "d.shp", dest);
         },
         false, 0, 3, kCopyText + "Could not open source s.shp\n", {}},
        {"destination is a directory", HEADCOPY_EXE, args,
         [=](const fs::path& d) {
             write_file(d / "s.shp", kSource);
             fs::create_directory(d / "d.shp");
         },
         false, 0, 4, kCopyText + "Could not open dest d.shp\n", {}},
        {"source unreadable", HEADCOPY_EXE, args,
         [=](const fs::path& d) {
             write_file(d / "s.shp", kSource);
             write_file(d / "d.shp", dest);
             chmod_path(d / "s.shp", 0);
             chmod_path(d / "d.shp", 0666);
             chmod_path(d, 0755);
         },
         true, 0, 3, kCopyText + "Could not open source s.shp\n", {}},
        {"destination unreadable", HEADCOPY_EXE, args,
         [=](const fs::path& d) {
             write_file(d / "s.shp", kSource);
             write_file(d / "d.shp", dest);
             chmod_path(d / "d.shp", 0222);
             chmod_path(d, 0755);
         },
         true, 0, 4, kCopyText + "Could not open dest d.shp\n", {}},
    };
}

// Names that lead to a pipe nobody writes to, or to a device that never ends:
// every input is refused as a file that cannot be opened, at once.
std::vector<Case> special_file_cases() {
    auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; };
    const std::string one = kPackBanner + "1 icons in the index file\n";
    return {
        {"icondump: shape file is a pipe", ICONDUMP_EXE, {"d.shp", "abc"},
         [=](const fs::path& d) { fifo(d / "d.shp"); }, false, 0, 2,
         kDumpBanner + "Could not open shp file d.shp\nExiting\n", {}},
        {"icondump: palette is endless", ICONDUMP_EXE, {"d.shp", "abc", "p.pal"},
         [=](const fs::path& d) {
             write_file(d / "d.shp", kShape);
             fs::create_symlink("/dev/zero", d / "p.pal");
         },
         false, 0, 0, kDumpBanner + "Could not open palette p.pal\n" + kExtracting.substr(kDumpBanner.size()),
         {{"abc.idx", dump_index()}, {"abc0001.bmp", file(kBitmap)}}},
        {"iconpack: index is a pipe", ICONPACK_EXE, {"out.shp", "list.idx"},
         [=](const fs::path& d) { fifo(d / "list.idx"); }, false, 0, 2,
         kPackBanner + "Could not open index file list.idx\nExiting\n", {}},
        {"iconpack: index is endless", ICONPACK_EXE, {"out.shp", "list.idx"},
         [=](const fs::path& d) { fs::create_symlink("/dev/zero", d / "list.idx"); }, false, 0, 2,
         kPackBanner + "Could not open index file list.idx\nExiting\n", {}},
        {"iconpack: bitmap is a pipe", ICONPACK_EXE, {"out.shp", "list.idx"},
         [=](const fs::path& d) {
             write_file(d / "list.idx", std::string("p.bmp\n"));
             fifo(d / "p.bmp");
         },
         false, 0, 4, one + "Writing out.shp\nError opening p.bmp\n\nDone\n",
         {{"out.shp", file(make_shape({kNoBitmap}))}, {"~temp.shp", file(make_shape({kNoBitmap}))}}},
        {"headcopy: source is a pipe", HEADCOPY_EXE, {"s.shp", "d.shp"},
         [=](const fs::path& d) {
             fifo(d / "s.shp");
             write_file(d / "d.shp", kSource);
         },
         false, 0, 3, kCopyText + "Could not open source s.shp\n", {}},
    };
}

TEST(FaultInjection, Icondump) { run_all(icondump_cases()); }
TEST(FaultInjection, PipesAndEndlessDevices) { run_all(special_file_cases()); }
TEST(FaultInjection, Iconpack) { run_all(iconpack_cases()); }
TEST(FaultInjection, Headcopy) { run_all(headcopy_cases()); }

// --- a small file system filled up --------------------------------------------------

// A 64 KB memory file system mounted for the test's lifetime, where the system
// lets the test mount one (root with the right to mount); nothing otherwise.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directory(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

    // Fills every free block with the file "filler".
    void fill() {
        std::FILE* f = std::fopen((at_ / "filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::vector<char> block(512, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        for (;;) {  // the last bytes of a block short of 512
            if (std::fputc('f', f) == EOF) break;
        }
        std::fclose(f);
    }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string error_;
};

TEST(FaultInjection, FullSmallDisk) {
    TempDir outer;
    SmallDisk disk(outer / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here: " << disk.error();
    const fs::path d = outer / "disk";

    // Each case gets the disk to itself: its files, then the filler, then the run.
    struct DiskCase {
        std::string name;
        std::string program;
        std::vector<std::string> args;
        std::function<void(const fs::path&)> setup;
        int status;
        std::string out;
        Changes changes;
    };
    // A destination whose second header lies in a hole of a sparse file: writing
    // it needs a new block.
    const Bytes sparse_dest = far_destination(40000);
    Bytes sparse_seen(sparse_dest.begin(), sparse_dest.begin() + 24 + 27);
    sparse_seen.resize(sparse_dest.size(), 0);  // the hole reads as zeros
    const std::vector<DiskCase> cases = {
        {"icondump", ICONDUMP_EXE, {"d.shp", "abc"},
         [](const fs::path& p) { write_file(p / "d.shp", kShape); }, 3,
         kExtracting + "Could not write bmp file abc0001.bmp: No space left on device\n"
                       "Could not write index abc.idx: No space left on device\n",
         {}},
        {"iconpack", ICONPACK_EXE, {"out.shp", "list.idx"},
         [](const fs::path& p) {
             write_file(p / "a.bmp", kBmpA);
             write_file(p / "list.idx", std::string("a.bmp\n"));
             write_file(p / "out.shp", kEarlier);
         },
         3,
         kPackBanner + "1 icons in the index file\nWriting out.shp\nCould not write ~temp.shp.\n"
                       "Error opening ~temp.shp\n"
                       "Could not write shp file out.shp: No space left on device\nExiting\n",
         {}},
        {"headcopy", HEADCOPY_EXE, {"s.shp", "d.shp"},
         [&](const fs::path& p) {
             write_file(p / "s.shp", kSource);
             std::FILE* f = std::fopen((p / "d.shp").c_str(), "wb");
             ASSERT_NE(f, nullptr);
             std::fwrite(sparse_dest.data(), 1, 24 + 27, f);  // head and first icon
             ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(sparse_dest.size())), 0);
             std::fclose(f);
         },
         // The first header lies in a block the file has; only the second fails.
         7, kCopyText + "Could not write headers to d.shp\n",
         {{"d.shp", file(with_header(sparse_seen, 24, kSrc0))}}},
    };
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
        c.setup(d);
        disk.fill();
        const Listing before = list(d);
        const RunResult r = testing_support::run_program(c.program, c.args, d, "y", 2000);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.out, c.out);
        Listing expected = before;
        for (const auto& [name, entry] : c.changes) expected[name] = *entry;
        const Listing after = list(d);
        EXPECT_TRUE(after == expected) << "directory after the run:\n"
                                       << describe(after) << "expected:\n"
                                       << describe(expected);
    }
}

// The file size limit as a shell sets it, its signal not ignored: the program
// ignores it itself, so the write that passes the limit fails and is reported, and
// no temporary is left.
TEST(FaultInjection, FileSizeLimitIsAFailedWrite) {
    TempDir dir;
    std::vector<int> noise;
    for (int i = 0; i < 16 * 16; ++i) noise.push_back((i * 37) % 200);
    write_file(dir / "n.bmp", testing_support::bmp_of_indices(16, 16, noise));
    write_file(dir / "in.idx", std::string("n.bmp\nn.bmp\nn.bmp\nn.bmp\n"));
    write_file(dir / "out.shp", kEarlier);
    const testing_support::RunResult r = testing_support::run_program(
        "/bin/sh", {"-c", "ulimit -f 1; exec \"$0\" out.shp in.idx", ICONPACK_EXE}, dir.path());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, kPackBanner + "4 icons in the index file\nWriting out.shp\n"
                                   "Could not write shp file out.shp: File too large\nExiting\n");
    const auto after = testing_support::snapshot(dir.path());
    EXPECT_EQ(after.at("out.shp"), kEarlier);
    EXPECT_EQ(after.size(), 4u) << "a temporary was left";  // n.bmp, in.idx, out.shp, ~temp.shp
}

// Interrupted or terminated while it writes, iconpack removes the temporary it was
// writing the shape file to and ends as the signal ends it; the earlier shape file
// stays as it was. The run is held up by its console text: standard error, with no
// terminal, is a pipe that nobody reads, so the program waits once the pipe is full.
TEST(FaultInjection, InterruptedPackRemovesItsTemporary) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        std::string index;
        const std::string name(120, 'n');  // 600 names of 120 characters fill the pipe
        for (int i = 0; i < 600; ++i) index += name + "\n";
        write_file(dir / "in.idx", index);
        write_file(dir / "out.shp", kEarlier);
        int console[2];
        ASSERT_EQ(::pipe(console), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setsid();  // no terminal: console text goes to standard error
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(console[1], 2);
            ::close(console[0]);
            if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
            ::execl(ICONPACK_EXE, ICONPACK_EXE, "out.shp", "in.idx", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(console[1]);
        // Wait until the temporary is there and the program is held up writing.
        auto temporaries = [&dir] {
            int n = 0;
            for (const auto& e : fs::directory_iterator(dir.path()))
                if (e.path().filename().string().rfind("out.shp.", 0) == 0) ++n;
            return n;
        };
        for (int i = 0; i < 500 && temporaries() == 0; ++i) ::usleep(10000);
        ::usleep(200000);
        EXPECT_EQ(temporaries(), 1);
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(console[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(temporaries(), 0);
        EXPECT_EQ(testing_support::read_text(dir / "out.shp"), kEarlier);
    }
}

}  // namespace
#endif
