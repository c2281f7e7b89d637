// The host layer on real files: reading a file whole or mapped, writing an output
// file over in place, patching bytes in place, replacing a file only once it is
// complete (a new folder of files too, once all are written), and what each does
// with names that are no regular file; and printf formatting into a string.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "host/file.h"
#include "host/format.h"
#include "host/replacing_file.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::write_file;

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

#ifdef _WIN32
const char* const kNullDevice = "NUL";
#else
const char* const kNullDevice = "/dev/null";
#endif

Bytes pattern(std::size_t size) {
    Bytes b(size);
    for (std::size_t k = 0; k < size; ++k) b[k] = static_cast<std::uint8_t>(k * 7 + 1);
    return b;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes file_bytes(const fs::path& p) { return testing_support::read_file(p); }

// The names in a directory.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

#ifndef _WIN32
// Lowers the file size limit of this process for the scope, with the signal that
// would end it ignored, so that writes past the limit fail (EFBIG) as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

// Runs open on a pipe without a writer. Should it block, the pipe is given a writer
// and closed again so that it ends, and the test fails.
int without_blocking(const fs::path& fifo, const std::function<int()>& open) {
    std::future<int> result = std::async(std::launch::async, open);
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on the pipe " << fifo;
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    return result.get();
}
#else
constexpr const char* kNoFileSizeLimit =
    "Windows has no file size limit for a process, which makes these writes fail";
#endif

std::string format(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::string out = "left over";
    const bool formatted = host::vformat(out, fmt, ap);
    va_end(ap);
    EXPECT_TRUE(formatted);
    return out;
}

// Formatting into a string, a result longer than the first buffer tried included.
TEST(Format, PrintfIntoAString) {
    EXPECT_EQ(format(";%s\n%d\n", "first", -5), ";first\n-5\n");
    EXPECT_EQ(format("%s", ""), "");
    for (std::size_t n : {253u, 254u, 255u, 5000u}) {  // 255 characters fit in 256 bytes
        const std::string long_text(n, 'q');
        EXPECT_EQ(format("<%s>", long_text.c_str()), "<" + long_text + ">");
    }
}

TEST(ReadFile, TheWholeFileOrItsFirstLimitBytes) {
    struct Case {
        std::size_t size;
        std::uint64_t limit;
        std::size_t got;
    };
    const Case cases[] = {
        {1000, kNoLimit, 1000}, {1000, 1000, 1000}, {1000, 1001, 1000}, {1000, 999, 999},
        {1000, 1, 1},           {1000, 0, 0},       {0, kNoLimit, 0},   {70000, 65536, 65536},
    };
    TempDir dir;
    const fs::path path = dir / "in.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
        const Bytes all = pattern(c.size);
        write_file(path, all);
        const Bytes expected(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.got));

        host::FileBytes out;
        EXPECT_EQ(host::read_file(path.string().c_str(), out, c.limit), 0);
        EXPECT_EQ(Bytes(out.begin(), out.end()), expected);

        host::MappedFile mapped;
        EXPECT_EQ(mapped.open(path.string().c_str(), c.limit), 0);
        const host::ByteSpan bytes = mapped.bytes();
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
        mapped.close();
        EXPECT_TRUE(mapped.bytes().empty());
    }
}

// Only a regular file is read, mapped or patched; everything else is refused at once
// with the reason, a pipe without a writer included.
TEST(ReadFile, NoRegularFileIsRefused) {
    struct Case {
        const char* what;
        std::string name;
        int error;
    };
    TempDir dir;
    std::vector<Case> cases = {
        {"missing file", (dir / "missing.bin").string(), ENOENT},
        {"missing directory", (dir / "no" / "in.bin").string(), ENOENT},
        {"directory", dir.path().string(), EISDIR},
    };
#ifndef _WIN32
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"pipe without a writer", fifo.string(), EINVAL});
    cases.push_back({"device", "/dev/zero", EINVAL});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* name = c.name.c_str();
        host::FileBytes out;
        host::MappedFile mapped;
        host::PatchFile patch;
        const std::function<int()> opens[] = {
            [&] { return host::read_file(name, out, kNoLimit); },
            [&] { return mapped.open(name, kNoLimit); },
            [&] { return patch.open(name); },
        };
        for (const std::function<int()>& open : opens) {
#ifndef _WIN32
            EXPECT_EQ(without_blocking(fifo, open), c.error);
#else
            EXPECT_EQ(open(), c.error);
#endif
        }
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(mapped.bytes().empty());
    }
}

// Writing a file over in place ends with exactly the new bytes, whatever was there.
TEST(OutputFile, WritingOverGivesExactlyTheNewBytes) {
    TempDir dir;
    const fs::path path = dir / "out.bin";
    const Bytes first = bytes_of("new "), second = bytes_of("contents");
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    for (int earlier : {-1, 0, 3, static_cast<int>(both.size()), 5000}) {
        SCOPED_TRACE(earlier);
        auto lay_earlier = [&] {
            fs::remove(path);
            if (earlier >= 0) write_file(path, std::string(static_cast<std::size_t>(earlier), 'x'));
        };
        lay_earlier();
        const host::WriteResult r = host::overwrite_file(path.string().c_str(), both);
        EXPECT_TRUE(r);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(file_bytes(path), both);

        // The same in two writes.
        lay_earlier();
        host::OutputFile f;
        ASSERT_EQ(f.open(path.string().c_str()), 0);
        EXPECT_TRUE(f.is_open());
        EXPECT_EQ(f.write(first), 0);
        EXPECT_EQ(f.write(second), 0);
        EXPECT_EQ(f.close(), 0);
        EXPECT_FALSE(f.is_open());
        EXPECT_EQ(file_bytes(path), both);
    }
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST(OutputFile, MissingDirectoryIsNotOpened) {
    TempDir dir;
    const std::string name = (dir / "no" / "out.bin").string();
    const host::WriteResult r = host::overwrite_file(name.c_str(), bytes_of("x"));
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.error, ENOENT);
    host::OutputFile f;
    EXPECT_EQ(f.open(name.c_str()), ENOENT);
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.write(bytes_of("x")), EBADF);
}

TEST(OutputFile, NullDeviceIsWritten) {
    const host::WriteResult r = host::overwrite_file(kNullDevice, pattern(5000));
    EXPECT_TRUE(r) << host::reason(r.error);
    EXPECT_TRUE(r.opened);
}

// A write that fails is reported as such, and the file left half written can be
// removed: but only when it is a regular file of its own.
TEST(OutputFile, WriteFailureAndThePartialFile) {
#ifdef _WIN32
    GTEST_SKIP() << kNoFileSizeLimit;
#else
    TempDir dir;
    const fs::path path = dir / "big.bmp";
    const fs::path link = dir / "link.bmp";
    const fs::path target = dir / "target.bmp";
    fs::create_symlink(target, link);
    host::WriteResult plain, linked;
    {
        FileSizeLimit limit(1000);
        plain = host::overwrite_file(path.c_str(), pattern(30054));
        linked = host::overwrite_file(link.c_str(), pattern(30054));
    }
    for (const host::WriteResult& r : {plain, linked}) {
        EXPECT_FALSE(r);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.error, EFBIG);
    }
    ASSERT_TRUE(fs::exists(path));
    host::remove_partial(path.c_str());
    EXPECT_FALSE(fs::exists(path));
    // A symbolic link named as the output is not the output's own file: it stays,
    // and so does what it points to.
    host::remove_partial(link.c_str());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));
#endif
}

TEST(OutputFile, RemovePartialLeavesWhatIsNoRegularFile) {
    TempDir dir;
    const fs::path sub = dir / "sub";
    fs::create_directory(sub);
    host::remove_partial(sub.string().c_str());
    EXPECT_TRUE(fs::is_directory(sub));
    host::remove_partial((dir / "missing").string().c_str());  // nothing to do
#ifndef _WIN32
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    host::remove_partial(fifo.c_str());
    EXPECT_TRUE(fs::exists(fifo));
#endif
    // remove_file takes whatever entry it is given.
    write_file(dir / "f", std::string("x"));
    host::remove_file((dir / "f").string().c_str());
    EXPECT_FALSE(fs::exists(dir / "f"));
}

TEST(PatchFile, ChangesOnlyTheBytesWritten) {
    TempDir dir;
    const fs::path path = dir / "dest.shp";
    Bytes expected = pattern(100);
    write_file(path, expected);
    host::PatchFile f;
    ASSERT_EQ(f.open(path.string().c_str()), 0);
    EXPECT_EQ(f.write_at(10, bytes_of("abc")), 0);
    EXPECT_EQ(f.write_at(98, bytes_of("yz")), 0);  // up to the last byte
    EXPECT_EQ(f.write_at(0, bytes_of("A")), 0);
    EXPECT_EQ(f.write_at(-1, bytes_of("B")), EINVAL);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.write_at(0, bytes_of("C")), EBADF);  // closed
    expected[0] = 'A';
    expected[10] = 'a';
    expected[11] = 'b';
    expected[12] = 'c';
    expected[98] = 'y';
    expected[99] = 'z';
    EXPECT_EQ(file_bytes(path), expected);
}

// The null device stands for no file to keep safe: it is written directly, and no
// temporary file is left beside it.
TEST(ReplacingFile, NullDeviceIsWrittenDirectly) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    host::ReplacingFile f;
    const int opened = f.open(kNullDevice);
    int written = -1, committed = -1;
    if (opened == 0) {
        written = f.write(bytes_of("some bytes"));
        committed = f.commit();
    }
    fs::current_path(before);
    EXPECT_EQ(opened, 0) << host::reason(opened);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(committed, 0) << host::reason(committed);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The target keeps what it held until commit, then holds exactly what write() and
// write_at() made, a piece larger than the write buffer included; no temporary is
// left.
TEST(ReplacingFile, CommitPutsTheBytesWrittenInPlace) {
    const Bytes big = pattern(300 * 1024);
    Bytes expected = bytes_of("Jead ");
    expected.insert(expected.end(), big.begin(), big.end());
    expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
    expected[5 + 1000] = '!';
    for (int earlier : {-1, 3, 400000}) {
        SCOPED_TRACE(earlier);
        TempDir dir;
        const fs::path path = dir / "out.shp";
        const Bytes old(static_cast<std::size_t>(earlier >= 0 ? earlier : 0), 'x');
        if (earlier >= 0) write_file(path, old);
        host::ReplacingFile f;
        ASSERT_EQ(f.open(path.string().c_str()), 0);
        EXPECT_EQ(f.write(bytes_of("head ")), 0);
        EXPECT_EQ(f.write(big), 0);
        EXPECT_EQ(f.write(bytes_of("tail")), 0);
        EXPECT_EQ(f.write_at(0, bytes_of("J")), 0);
        EXPECT_EQ(f.write_at(5 + 1000, bytes_of("!")), 0);
        if (earlier >= 0) {
            EXPECT_EQ(file_bytes(path), old);  // nothing replaced yet
        }
        EXPECT_EQ(f.commit(), 0);
        EXPECT_EQ(f.error(), 0);
        EXPECT_EQ(file_bytes(path), expected);
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.shp"});
    }
}

TEST(ReplacingFile, WithoutCommitTheTargetStaysAsItWas) {
    for (bool existed : {true, false}) {
        SCOPED_TRACE(existed);
        TempDir dir;
        const fs::path path = dir / "out.shp";
        if (existed) write_file(path, std::string("old contents"));
        {
            host::ReplacingFile f;
            ASSERT_EQ(f.open(path.string().c_str()), 0);
            EXPECT_EQ(f.write(pattern(1000)), 0);
            EXPECT_EQ(f.write_at(0, bytes_of("x")), 0);  // on the disk by now
        }
        if (existed) {
            EXPECT_EQ(file_bytes(path), bytes_of("old contents"));
            EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.shp"});
        } else {
            EXPECT_TRUE(fs::is_empty(dir.path()));
        }
    }
}

// A write that fails while the bytes wait in the buffer is reported by commit; the
// target keeps its contents and the temporary is gone.
TEST(ReplacingFile, FailedWriteIsReportedByCommit) {
#ifdef _WIN32
    GTEST_SKIP() << kNoFileSizeLimit;
#else
    TempDir dir;
    const fs::path path = dir / "out.shp";
    write_file(path, std::string("old contents"));
    host::ReplacingFile f;
    ASSERT_EQ(f.open(path.c_str()), 0);
    int committed = 0;
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(f.write(pattern(2000)), 0);  // still in the buffer
        committed = f.commit();
    }
    EXPECT_EQ(committed, EFBIG);
    EXPECT_EQ(f.error(), EFBIG);
    EXPECT_EQ(f.write(bytes_of("more")), EFBIG);  // the first failure sticks
    EXPECT_EQ(file_bytes(path), bytes_of("old contents"));
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.shp"});
#endif
}

// A symbolic link to the target stays a link: the file it points to is replaced.
TEST(ReplacingFile, LinkedTargetIsReplacedAndTheLinkStays) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    TempDir dir;
    const fs::path real = dir / "real.shp";
    const fs::path link = dir / "link.shp";
    write_file(real, std::string("old contents"));
    fs::create_symlink(real, link);
    host::ReplacingFile f;
    ASSERT_EQ(f.open(link.c_str()), 0);
    EXPECT_EQ(f.write(bytes_of("new")), 0);
    EXPECT_EQ(f.commit(), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(file_bytes(real), bytes_of("new"));
#endif
}

// A new folder of staged files: until the commit nothing of it has the folder's
// name; the commit gives it its name with its files, those written on another
// thread and piece by piece included. A run that ends without a commit, or whose
// folder's name was taken meanwhile, leaves nothing of its own, and the folder
// that took the name is left as it was.
TEST(StagedFiles, NewFolderTakesItsNameWholeOrNotAtAll) {
    enum class End { kCommit, kNone, kNameTaken };
    for (End end : {End::kCommit, End::kNone, End::kNameTaken}) {
        SCOPED_TRACE(static_cast<int>(end));
        TempDir dir;
        const fs::path folder = dir / "out";
        {
            host::StagedFiles files;
            ASSERT_EQ(files.make_folder(folder.string() + "/"), 0);
            const std::string staging = files.new_folder();
            ASSERT_TRUE(fs::is_directory(staging));
            EXPECT_FALSE(fs::exists(folder));
            EXPECT_EQ(files.add(staging + "/a.bmp", bytes_of("one"), host::Known::kInNewFolder), 0);
            host::StagedFile elsewhere;
            std::thread([&] {
                EXPECT_EQ(elsewhere.write(staging + "/b.bmp", bytes_of("two"), host::Known::kInNewFolder), 0);
            }).join();
            files.add(std::move(elsewhere));
            ASSERT_EQ(files.begin(staging + "/c.idx", host::Known::kInNewFolder), 0);
            EXPECT_EQ(files.append(pattern(300 * 1024)), 0);
            EXPECT_EQ(files.end(), 0);
            // Nothing else can be made there under a name already made.
            EXPECT_EQ(files.add(staging + "/a.bmp", bytes_of("again"), host::Known::kInNewFolder), EEXIST);
            if (end == End::kNameTaken) {
                fs::create_directory(folder);
                write_file(folder / "mine", std::string("kept"));
            }
            std::string failed;
            if (end == End::kCommit) {
                EXPECT_EQ(files.commit(failed), 0);
            } else if (end == End::kNameTaken) {
                EXPECT_EQ(files.commit(failed), EEXIST);
                EXPECT_EQ(failed, folder.string());
            }
        }
        if (end == End::kCommit) {
            EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out"});
            EXPECT_EQ(file_bytes(folder / "a.bmp"), bytes_of("one"));
            EXPECT_EQ(file_bytes(folder / "b.bmp"), bytes_of("two"));
            EXPECT_EQ(file_bytes(folder / "c.idx"), pattern(300 * 1024));
        } else if (end == End::kNone) {
            EXPECT_TRUE(fs::is_empty(dir.path()));
        } else {
            EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out"});
            EXPECT_EQ(listing(folder), std::vector<std::string>{"mine"});
        }
    }
}

}  // namespace
