// The host layer's text-mode files, and replacing files on devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/binary_file.h"
#include "host/replacing_file.h"
#include "host/text_file.h"
#include "support/test_support.h"

namespace {

using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_file;

// n is the buffer size given to read_line, so an entry holds at most n - 1 characters and a longer
// line comes back as several entries. Entries keep their newline, and the first read that returns
// false ends the list.
std::vector<std::string> read_all(const std::string& path, int n) {
    host::TextReader r(path.c_str());
    std::vector<std::string> lines;
    std::vector<char> buf(static_cast<std::size_t>(n));
    while (r.read_line(buf.data(), n)) lines.emplace_back(buf.data());
    return lines;
}

// Writing a file over in place ends with exactly the new bytes, whatever was there.
TEST(BinaryFile, OverwriteGivesTheSameFileAsEmptyingFirst) {
    TempDir dir;
    const std::string name = (dir / "out.bin").string();
    const std::string text = "new contents";
    // -1 stands for no file at all. Against the 12 bytes of text, 3 is a shorter file and 5000 a
    // longer one, where 4988 old bytes would remain if closing did not cut the file to length.
    for (int earlier : {-1, 0, 3, static_cast<int>(text.size()), 5000}) {
        SCOPED_TRACE(earlier);
        std::filesystem::remove(name);
        if (earlier >= 0) write_file(name, std::string(static_cast<std::size_t>(earlier), 'x'));
        host::File f = host::open_overwrite(name.c_str());
        ASSERT_TRUE(f);
        ASSERT_TRUE(host::write_bytes(f.get(), text.data(), text.size()));
        EXPECT_TRUE(host::close_at_length(f, static_cast<std::int64_t>(text.size())));
        EXPECT_EQ(read_text(name), text);
    }
    // The directory "no" does not exist, so nothing can be opened and the result must test false.
    host::File missing = host::open_overwrite((dir / "no" / "out.bin").string().c_str());
    EXPECT_FALSE(missing);
}

TEST(TextFile, WritesCrLf) {
    TempDir dir;
    const auto path = (dir / "out.txt").string();
    host::TextWriter w(path.c_str());
    ASSERT_TRUE(w.is_open());
    w.print(";%s\n%d\n", "first", -5);
    w.print("no end");
    // Closed before the file is read back, so that buffered text has reached it.
    ASSERT_TRUE(w.close());
    EXPECT_EQ(read_text(path), ";first\r\n-5\r\nno end");
}

TEST(TextFile, ReadsDropCrStopAtCtrlZAndSplitLongLines) {
    struct Case {
        std::string bytes;
        int n;
        std::vector<std::string> lines;
    };
    // The literals are split after \x1A because a hex escape would take the following a or c as
    // further digits.
    const Case cases[] = {
        {"a\r\nb\r\n", 127, {"a\n", "b\n"}},
        {"a\r\r\nb", 127, {"a\n", "b"}},              // every CR goes, last line kept
        {"a\nb\x1A" "c\nd\n", 127, {"a\n", "b"}},     // Ctrl-Z ends the file
        {"\x1A" "a\n", 127, {}},
        {"\n\n", 127, {"\n", "\n"}},                  // empty lines are lines
        {"abcdefg\n", 4, {"abc", "def", "g\n"}},      // at most n - 1 characters a read
        {"abc\n", 4, {"abc", "\n"}},
        {"", 127, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto path = (dir / "in.txt").string();
        write_file(path, c.bytes);
        EXPECT_EQ(read_all(path, c.n), c.lines) << "input: " << c.bytes;
    }
}

TEST(TextFile, FailedReadLeavesBufferAndRewindStartsAgain) {
    TempDir dir;
    const auto path = (dir / "in.txt").string();
    write_file(path, "one\ntwo");
    host::TextReader r(path.c_str());
    char buf[16];
    ASSERT_TRUE(r.read_line(buf, sizeof buf));
    ASSERT_TRUE(r.read_line(buf, sizeof buf));
    EXPECT_FALSE(r.read_line(buf, sizeof buf));
    // The failed third read must leave the text of the second in the buffer.
    EXPECT_STREQ(buf, "two");
    r.rewind();
    ASSERT_TRUE(r.read_line(buf, sizeof buf));
    EXPECT_STREQ(buf, "one\n");
}

// The null device stands for no file to keep safe: it is written directly, and no
// temporary file is left beside it.
TEST(ReplacingFile, NullDeviceIsWrittenDirectly) {
#ifdef _WIN32
    const char* null_device = "NUL";
#else
    const char* null_device = "/dev/null";
#endif
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // NUL is a relative name, so a temporary file made beside it would land in the working
    // directory. Working inside the empty directory makes it show up in the last check.
    std::filesystem::current_path(dir.path());
    host::ReplacingFile f;
    const bool opened = f.open(null_device);
    bool committed = false;
    // A failed open is remembered, not asserted, so that the old working directory is restored on
    // every path. That also has to happen before dir goes away, since Windows does not remove a
    // directory in use as the current one.
    if (opened) {
        std::fputs("some bytes", f.get());
        committed = f.commit();
    }
    std::filesystem::current_path(before);
    EXPECT_TRUE(opened) << f.error();
    EXPECT_TRUE(committed) << f.error();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
