// Text files in the DOS manner, on bytes: reads that drop CR, end at Ctrl-Z and
// come in pieces; writing with CR LF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shapetools/text_mode.h"

namespace {

std::vector<std::string> read_all(const std::string& bytes, std::size_t limit) {
    shape::TextReader r(shape::as_bytes(bytes), limit);
    std::vector<std::string> lines;
    std::string line;
    while (r.read_line(line)) lines.push_back(line);
    return lines;
}

TEST(TextMode, ReadsDropCrStopAtCtrlZAndSplitLongLines) {
    struct Case {
        std::string bytes;
        std::size_t limit;
        std::vector<std::string> lines;
    };
    const std::string l126(126, 'x');
    const Case cases[] = {
        {"a\r\nb\r\n", 127, {"a\n", "b\n"}},
        {"a\r\r\nb", 127, {"a\n", "b"}},           // every CR goes, last line kept
        {"a\nb\x1A" "c\nd\n", 127, {"a\n", "b"}},  // Ctrl-Z ends the file
        {"\x1A" "a\n", 127, {}},
        {"\n\n", 127, {"\n", "\n"}},               // empty lines are lines
        {"abcdefg\n", 4, {"abc", "def", "g\n"}},   // at most limit - 1 characters a read
        // A line that fills a read ends with its newline: no read of its own.
        {"abc\ndef\n", 4, {"abc", "def"}},
        {"abc\r\n\nd", 4, {"abc", "\n", "d"}},
        {"abcdef\n", 4, {"abc", "def"}},
        {"abc", 4, {"abc"}},
        {l126 + "\r\n" + l126 + "y\n", 127, {l126, l126, "y\n"}},
        {"abcdefg\nh", 0, {"abcdefg\n", "h"}},     // whole lines, however long
        {std::string(5000, 'z') + "\n", 0, {std::string(5000, 'z') + "\n"}},
        {"", 127, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_all(c.bytes, c.limit), c.lines) << "input: " << c.bytes;
}

TEST(TextMode, FailedReadLeavesTheLineAndRewindStartsAgain) {
    const std::string bytes = "one\ntwo";
    shape::TextReader r(shape::as_bytes(bytes), 16);
    std::string line;
    ASSERT_TRUE(r.read_line(line));
    ASSERT_TRUE(r.read_line(line));
    EXPECT_FALSE(r.read_line(line));
    EXPECT_EQ(line, "two");
    r.rewind();
    ASSERT_TRUE(r.read_line(line));
    EXPECT_EQ(line, "one\n");
}

TEST(TextMode, WritesCrLf) {
    EXPECT_EQ(shape::dos_text(";first\n-5\n\nno end"), ";first\r\n-5\r\n\r\nno end");
    EXPECT_EQ(shape::dos_text(""), "");
}

}  // namespace
