// shapetool through the real program: every subcommand's exit statuses, messages
// and results; the files each run writes, or leaves alone; paths with folders and
// names far past the classic programs' limits; the JSON report parsed and checked
// field by field; and the bytes icondump and iconpack write for the same inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/palette.h"
#include "shapetools/png.h"
#include "shapetools/shape_file.h"
#include "support/bmp_fixture.h"
#include "support/shape_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::FixtureIcon;
using testing_support::icon_header;
using testing_support::Picture;
using testing_support::read_file;
using testing_support::read_text;
using testing_support::RunResult;
using testing_support::snapshot;
using testing_support::TempDir;
using testing_support::write_file;

using Snapshot = std::map<std::string, std::string>;

// The folder is found from this source file's own path: two steps up from
// tests/shapetool_test.cpp, then examples. The static is built on the first call and lives to the
// end of the program, so handing out a reference is sound. If the compiler was given a relative
// __FILE__, the result is relative too and depends on the folder the tests run in.
const fs::path& examples() {
    static const fs::path dir = fs::path(__FILE__).parent_path().parent_path() / "examples";
    return dir;
}

// The signal and time-out checks are EXPECTs, so a program that dies or hangs marks the test as
// failed and its result still reaches the caller. Line ends in err are brought to LF here, which
// lets the tests compare whole messages on every system.
RunResult run(const char* program, const std::vector<std::string>& args, const fs::path& cwd) {
    RunResult r = testing_support::run_program(program, args, cwd, "", 30000);
    EXPECT_EQ(r.signal, 0) << program;
    EXPECT_FALSE(r.timed_out) << program;
    r.err = testing_support::lf_line_ends(r.err);
    return r;
}
RunResult tool(const std::vector<std::string>& args, const fs::path& cwd) {
    return run(SHAPETOOL_EXE, args, cwd);
}

// Makes the label for SCOPED_TRACE: {"info", "a.shp"} becomes "info a.shp", and an empty list
// becomes an empty label. Arguments are not quoted, so the text is for reading and not for
// running.
std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The loop ends once the cursor reaches the end of the text, so a final line end adds no empty
    // line: "a\nb\n" gives two lines and so does "a\nb". An empty text gives no lines. A carriage
    // return stays at the end of its line, which is why the index checks further down expect "\r".
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        // With no line end left, end was set to the text's size, so this puts the cursor one past
        // it and the loop stops.
        at = end + 1;
    }
    return lines;
}

// A snapshot without some of its entries (the inputs of a run).
Snapshot without(Snapshot s, const std::vector<std::string>& names) {
    // Erasing a name that the snapshot lacks does nothing, so a caller may list inputs that a
    // certain run did not have.
    for (const std::string& n : names) s.erase(n);
    return s;
}

// A file name in a folder as the program joins them (with this system's separator).
std::string in_folder(const std::string& folder, const std::string& name) {
    // An empty name leaves the folder with a separator after it, "images/" for "images". The pack
    // tests count on that for the message about an empty index line.
    return (fs::path(folder) / name).string();
}

// copy_file without options refuses to overwrite and makes no folders, so the target must be new
// and its folder must exist already. Otherwise it throws and the test fails at once.
void copy_sample(const fs::path& to) { fs::copy_file(examples() / "sample.shp", to); }

// ---------------------------------------------------------------------------
// A small strict JSON reader: the whole text must be one value.

struct Json {
    // The default kind is kNull, and the reader relies on it: for the word null it advances
    // without touching the value. A value to be read into must therefore be a fresh one.
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::string> names;  // of an object's members, in order
    std::vector<Json> values;        // and their values

    // A linear search, in which the first of two members with the same name wins. A missing member
    // records a test failure and yields a shared null value instead of throwing, so a chain such
    // as j["icons"].items goes on with an empty list and the other checks still run.
    const Json& operator[](const std::string& key) const {
        static const Json missing;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == key) return values[i];
        ADD_FAILURE() << "no member " << key;
        return missing;
    }
    // Returned as a copy, because the callers sort the names before comparing and the object's own
    // order has to stay in step with its values.
    std::vector<std::string> keys() const { return names; }
};

// A recursive-descent reader around one cursor, at_. Each parsing method starts at the cursor and,
// on success, leaves it just past what it took. On failure the false travels up through every
// caller unchanged, with the reason in why_, and read() turns the two into a message. The cursor
// is not reset, so one reader serves for one text.
class JsonReader {
public:
    explicit JsonReader(const std::string& s) : s_(s) {}
    // Empty on success, else where and why the text is not JSON.
    std::string read(Json& out) {
        // The position reported is where the cursor stood when the failure was found, which may be
        // one byte past the offending one, since several checks step forward as they read.
        if (!value(out)) return why_ + " at byte " + std::to_string(at_);
        space();
        // Blank space after the value is allowed, such as the line end a program prints last.
        // Anything else means the output held more than one JSON value, which would break a real
        // consumer of it.
        if (at_ != s_.size()) return "text after the value at byte " + std::to_string(at_);
        return "";
    }

private:
    // Returns false so that a caller can record the reason and give up in a single return
    // statement.
    bool fail(const char* why) {
        why_ = why;
        return false;
    }
    void space() {
        // These four characters are the whole of JSON's white space. The library's isspace would
        // also let through a vertical tab or a form feed.
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }
    bool literal(const char* word) {
        const std::string w = word;
        // compare looks at no more bytes than are left, so a word cut off by the end of the text,
        // such as "tru", is simply unequal. Letters after a complete word are not looked at here:
        // in "nullx" the x is found by the caller, as text after the value or as a missing comma.
        if (s_.compare(at_, w.size(), w) != 0) return fail("unknown word");
        at_ += w.size();
        return true;
    }
    bool digits() {
        // Steps over a run of digits and tells whether there was at least one. It records no
        // reason, because only the caller knows whether a whole part, a fraction or an exponent
        // was wanted.
        const std::size_t from = at_;
        while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
        return at_ > from;
    }
    bool number(Json& out) {
        const std::size_t from = at_;
        if (s_[at_] == '-') ++at_;
        // A leading zero stands alone, as JSON demands. For "01" the zero is taken as the number,
        // the cursor stops at byte 1, and read() then reports text after the value. A lone minus
        // sign reaches digits() with nothing to take and is a bad number.
        if (at_ < s_.size() && s_[at_] == '0')
            ++at_;
        else if (!digits())
            return fail("bad number");
        // The comma operator first steps over the point and then asks for digits, so "1." is
        // refused as a bad fraction while "1.5" goes on with the cursor after the 5.
        if (at_ < s_.size() && s_[at_] == '.' && (++at_, !digits())) return fail("bad fraction");
        if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            ++at_;
            if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
            if (!digits()) return fail("bad exponent");
        }
        out.kind = Json::kNumber;
        // The characters from the start to the cursor have matched the JSON grammar by now, so
        // forms that stod would take by itself, such as hexadecimal or "inf", cannot get this far.
        out.number = std::stod(s_.substr(from, at_ - from));
        return true;
    }
    // Writes a code point in one to four bytes by its size. The shifts bind tighter than the
    // masks, so c >> 6 & 0x3F is the middle six bits. For U+00E9 the two bytes are 0xC0 | 3 = C3
    // and 0x80 | 0x29 = A9. The caller has joined or refused surrogates before this, so none is
    // encoded by itself.
    void put_utf8(std::string& out, unsigned c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // Reads exactly four hexadecimal digits in either case. For "00e9" the value grows 0, 0, 14,
    // 14 * 16 + 9 = 233. The length is checked once before the loop, so the reads inside it need
    // no check of their own.
    bool hex4(unsigned& v) {
        if (at_ + 4 > s_.size()) return fail("cut escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[at_++];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return fail("bad escape");
            v = v * 16 + static_cast<unsigned>(d);
        }
        return true;
    }
    // Expects the cursor on the opening quote, which both callers have checked. Characters are
    // appended to out, so out has to be empty at the start, and a failure may leave part of the
    // string in it.
    bool string(std::string& out) {
        ++at_;  // the opening quote
        for (;;) {
            if (at_ >= s_.size()) return fail("unended string");
            // The conversion to unsigned char matters for the control character test below: where
            // char is signed, the bytes of a UTF-8 letter are negative and would count as less
            // than 0x20. Such bytes are copied through as they stand.
            const auto c = static_cast<unsigned char>(s_[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return fail("control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= s_.size()) return fail("unended string");
            const char e = s_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned v = 0;
                    if (!hex4(v)) return false;
                    if (v >= 0xD800 && v < 0xDC00) {
                        unsigned low = 0;
                        // The cursor may stand at the very end of the text here. compare accepts
                        // that position and finds the empty rest unequal, so no separate length
                        // check is needed.
                        if (s_.compare(at_, 2, "\\u") != 0) return fail("lone surrogate");
                        at_ += 2;
                        if (!hex4(low) || low < 0xDC00 || low >= 0xE000) return fail("lone surrogate");
                        v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    } else if (v >= 0xDC00 && v < 0xE000) {
                        return fail("lone surrogate");
                    }
                    put_utf8(out, v);
                    break;
                }
                default: return fail("bad escape");
            }
        }
    }
    // Picks the parser by the first character and calls itself for the contents of arrays and
    // objects. out must be a fresh value, because items, names and text are added to whatever it
    // holds.
    bool value(Json& out) {
        space();
        if (at_ >= s_.size()) return fail("no value");
        const char c = s_[at_];
        if (c == 'n') return literal("null");
        if (c == 't' || c == 'f') {
            out.kind = Json::kBool;
            out.flag = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == '"') {
            out.kind = Json::kString;
            return string(out.text);
        }
        if (c == '[' || c == '{') {
            const bool object = c == '{';
            out.kind = object ? Json::kObject : Json::kArray;
            ++at_;
            space();
            // The empty array or object has to be caught before the loop, since the loop demands
            // an item first. The comma operator steps over the closing bracket and then returns
            // true.
            if (at_ < s_.size() && s_[at_] == (object ? '}' : ']')) return ++at_, true;
            for (;;) {
                // A new item for every round, so nothing of the previous element leaks into this
                // one. Coming back here after a comma also means that a trailing comma is refused:
                // "[1,]" fails with "not a value", and the same slip in an object with "no member
                // name".
                Json item;
                if (object) {
                    space();
                    if (at_ >= s_.size() || s_[at_] != '"') return fail("no member name");
                    std::string key;
                    if (!string(key)) return false;
                    space();
                    if (at_ >= s_.size() || s_[at_++] != ':') return fail("no colon");
                    if (!value(item)) return false;
                    // Name and value are stored together and only after the value was read in
                    // full, so names and values keep equal lengths and one index serves for both.
                    // A repeated name is stored twice, which the comparisons of sorted key lists
                    // then show.
                    out.names.push_back(key);
                    out.values.push_back(std::move(item));
                } else {
                    if (!value(item)) return false;
                    out.items.push_back(std::move(item));
                }
                space();
                if (at_ >= s_.size()) return fail("unended list");
                const char next = s_[at_++];
                // A closing bracket of the other kind is no end: "[1}" falls through to the next
                // test and fails for want of a comma.
                if (next == (object ? '}' : ']')) return true;
                if (next != ',') return fail("no comma");
            }
        }
        // A number can start with a minus sign or a digit and nothing else, so "+1" and ".5" end
        // as "not a value".
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        return fail("not a value");
    }

    // A reference, not a copy: the text must outlive the reader. In info_json the reader is a
    // temporary used within one expression, while the result that owns the text lives on.
    const std::string& s_;
    std::size_t at_ = 0;
    std::string why_;
};

// A value written back compactly: whole numbers as integers, strings quoted.
std::string compact(const Json& v) {
    // Every kind returns from inside the switch; the last return merely gives the function an end.
    // An object is not spelled out, because no caller needs its contents.
    switch (v.kind) {
        case Json::kNull: return "null";
        case Json::kBool: return v.flag ? "true" : "false";
        case Json::kNumber: {
            // Numbers are read as double, so they are converted to an integer and back to see
            // whether they were whole. 24 becomes "24" and equals what std::to_string gives for a
            // size; 2.5 becomes "fraction 2.500000", which cannot match an expected integer.
            const auto n = static_cast<long long>(v.number);
            return static_cast<double>(n) == v.number ? std::to_string(n)
                                                      : "fraction " + std::to_string(v.number);
        }
        // The text goes between quotes without escaping. That suffices for comparison with the
        // strings written in this file, though the result need not be valid JSON.
        case Json::kString: return "\"" + v.text + "\"";
        case Json::kArray: {
            std::string s = "[";
            for (std::size_t i = 0; i < v.items.size(); ++i) s += (i ? "," : "") + compact(v.items[i]);
            return s + "]";
        }
        case Json::kObject: return "object";
    }
    return "";
}

// This order is the order of the words in the lines of damaged_files() and in the line built by
// the long path test. Moving or adding a key here means changing both.
const std::vector<std::string> kIconKeys = {"number", "offset",     "width", "height",  "reserved",
                                            "box",    "code_bytes", "state", "problems"};

// An icon of the report as one line: its fields in the order of kIconKeys. The
// icon must hold exactly those fields.
std::string icon_line(const Json& icon) {
    // Both lists are sorted first, so the program may write the members in whatever order it
    // likes. A missing, extra or doubled field still makes the lists unequal.
    std::vector<std::string> keys = icon.keys(), want = kIconKeys;
    std::sort(keys.begin(), keys.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(keys, want);
    std::string line;
    for (const std::string& k : kIconKeys) line += (line.empty() ? "" : " ") + compact(icon[k]);
    return line;
}

// The JSON that shapetool info --json prints for file, checked to be one object
// with the top-level fields and nothing else.
Json info_json(const std::string& file, const fs::path& cwd, int status) {
    // The status is the caller's to give, as a file with skipped or damaged icons ends with 4 and
    // yet prints a complete report. Standard error must be empty in either case: with --json the
    // problems belong in the report.
    const RunResult r = tool({"info", file, "--json"}, cwd);
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.err, "");
    Json j;
    EXPECT_EQ(JsonReader(r.out).read(j), "") << r.out;
    EXPECT_EQ(j.kind, Json::kObject);
    std::vector<std::string> keys = j.keys();
    std::sort(keys.begin(), keys.end());
    // The expected names are in alphabetical order because the found ones have just been sorted.
    EXPECT_EQ(keys, (std::vector<std::string>{"count", "file", "icons", "problems", "size"}));
    return j;
}

// ---------------------------------------------------------------------------
// Shape files for the tests.

// An entry of the offset table set to offset.
void set_entry(Bytes& shp, int i, std::int32_t offset) {
    // Overwrites an entry in place. i counts from 0, while icon numbers in reports count from 1.
    // The bytes must already reach past that entry, since nothing here makes them grow, and the
    // offset is not checked, which is what lets the tests point an entry outside the file.
    shape::put_i32(shp.data() + shape::table_entry_pos(i), offset);
}

// One shape file of every kind of icon info and unpack report: fine ones (one
// moved right and down by a negative origin), skipped ones (origin out of bounds,
// too large, header past the end of the file) and damaged ones (drawing outside its
// bitmap, line code ending before its last row).
Bytes damaged_shape() {
    // In the line code a 0 ends a row, a 1 is followed by a number of pixels to skip, a larger
    // even number 2n repeats the next colour n times, and an odd number 2n + 1 is followed by n
    // colours. So {7, 1, 2, 3, 0, 6, 4, 0} is a row of 1, 2, 3 and a row of three 4s. The header
    // arguments are width, height, xmin, ymin, xmax, ymax and the two reserved words.
    std::vector<FixtureIcon> icons = {
        {icon_header(3, 2, 0, 0, 2, 1, 7, 65535), {7, 1, 2, 3, 0, 6, 4, 0}},
        {icon_header(2, 2, 801, 0, 801, 0), {0}},
        {icon_header(801, 1, 0, 0, 0, 0), {2, 5, 0}},
        {icon_header(2, 1, 0, 0, 3, 0), {9, 1, 2, 3, 4, 0}},
        {icon_header(1, 1, 0, 0, 0, 0), {2, 9, 0}},  // its entry is moved past the end below
        {icon_header(4, 2, -3, -2, 0, -1), {5, 9, 9, 0, 5, 9, 9, 0}},
        {icon_header(2, 3, 0, 0, 1, 2), {4, 7, 0}},  // the last in the file
    };
    Bytes shp = testing_support::make_shape(icons);
    // Entry 4 is icon 5. The file is 264 bytes long, so the entry becomes 1264. The change comes
    // after make_shape has laid out the file, so the icon's own bytes stay where they were and the
    // offsets of the icons after it are not disturbed.
    set_entry(shp, 4, static_cast<std::int32_t>(shp.size()) + 1000);
    return shp;
}

// Line code that stops inside an operation: a literal of two pixels, one given.
Bytes cut_short_shape() { return testing_support::make_shape({{icon_header(2, 1, 0, 0, 1, 0), {5, 1}}}); }

// A file of three icons, cut inside its offset table after the first entry.
Bytes cut_table_shape() {
    // Four bytes of magic, four of count and one entry of eight make 16 bytes, while a count of 3
    // asks for 24 bytes of table alone.
    Bytes b = {'1', '.', '1', '0'};
    testing_support::append_i32(b, 3);
    testing_support::append_i32(b, 0);
    testing_support::append_i32(b, 0);
    return b;
}

// A palette file that changes the first colours, and one that sets none.
const char* const kPaletteFile = "JASC-PAL\r\n0100\r\n4\r\n10 20 30\r\n40 50 60\r\n10 20 30\r\n200 100 0\r\n";
const char* const kNoPalette = "JASC-PAL\r\n0100\r\n";

// ---------------------------------------------------------------------------
// Usage, help, and inputs and outputs that fail.

// A subcommand's usage: how it starts and the options it must list (more may
// follow as subcommands grow).
struct Usage {
    const char* start;
    std::vector<std::string> options;
};
// The tests refer to these by position: 0 is info, 1 is unpack and 2 is pack. A new usage goes at
// the end, or the numbers in the case tables have to change with it.
const Usage kUsages[] = {
    {"shapetool info FILE.shp", {"[--json]"}},
    {"shapetool unpack FILE.shp",
     {"[-o DIR]", "[--prefix NAME]", "[--format png|bmp]", "[--palette FILE]", "[--force]"}},
    {"shapetool pack OUT.shp INPUT...", {"[--palette FILE]", "[--keep-going]", "[--force]"}},
};

// Whether line, after "usage:" or its indent, is the usage u.
bool is_usage(std::string line, const Usage& u) {
    // line is taken by value because it is cut down here: first the word "usage:", if it is there,
    // then the indent. For a blank line find_first_not_of gives npos and the erase empties the
    // string, which then fails to match the start.
    if (line.rfind("usage:", 0) == 0) line.erase(0, 6);
    line.erase(0, line.find_first_not_of(' '));
    if (line.rfind(u.start, 0) != 0) return false;
    // The options may stand in any order and among others, so a subcommand can gain an option
    // without this check failing.
    return std::all_of(u.options.begin(), u.options.end(),
                       [&line](const std::string& o) { return line.find(o) != std::string::npos; });
}

// Whether some line of text is the usage u.
bool shows_usage(const std::string& text, const Usage& u) {
    const std::vector<std::string> lines = lines_of(text);
    return std::any_of(lines.begin(), lines.end(), [&u](const std::string& l) { return is_usage(l, u); });
}

// Each case runs in the same folder, and the snapshot after each shows it unchanged, so no case
// can affect the next. a.shp and a.bmp really exist, so the refusals come from the arguments and
// not from a file that is missing.
TEST(Shapetool, UsageErrorsGiveOneLineAndTheUsageAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;  // what the message must name
        int usage;             // the subcommand whose usage follows, or -1 for all of them
    };
    const Case cases[] = {
        {{}, "subcommand", -1},
        {{"unpak", "a.shp"}, "unpak", -1},
        {{"info"}, "shape file", 0},
        {{"info", "a.shp", "b.shp"}, "one", 0},
        {{"info", "a.shp", "--jsn"}, "--jsn", 0},
        {{"info", "--json=yes", "a.shp"}, "--json", 0},
        {{"unpack"}, "shape file", 1},
        {{"unpack", "a.shp", "out.shp"}, "one", 1},
        {{"unpack", "a.shp", "-o"}, "-o", 1},
        {{"unpack", "a.shp", "--force", "--palette"}, "--palette", 1},
        {{"unpack", "a.shp", "--format", "gif"}, "gif", 1},
        {{"unpack", "a.shp", "--prefix="}, "--prefix", 1},
        {{"unpack", "a.shp", "--frce"}, "--frce", 1},
        {{"pack"}, "needed", 2},
        {{"pack", "out.shp"}, "image", 2},
        {{"pack", "out.shp", "a.bmp", "--strict=1"}, "--strict", 2},
        {{"pack", "out.shp", "a.bmp", "-x"}, "-x", 2},
        {{"pack", "out.shp", "a.bmp", "--palette"}, "--palette", 2},
    };
    TempDir dir;
    copy_sample(dir / "a.shp");
    write_file(dir / "a.bmp", testing_support::bmp_of_indices(2, 1, {1, 2}));
    const Snapshot before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const RunResult r = tool(c.args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> lines = lines_of(r.err);
        // An ASSERT, because the checks below use the first two lines by index. A shorter message
        // would otherwise be read past its end.
        ASSERT_GE(lines.size(), 2u) << r.err;
        EXPECT_EQ(lines[0].rfind("shapetool", 0), 0u) << r.err;
        EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(lines[1].rfind("usage: ", 0), 0u) << r.err;
        // A slip within a known subcommand brings the message and that one usage, two lines
        // exactly. With no subcommand or an unknown one there is nothing to choose by, so every
        // usage in kUsages must be there, on any line.
        if (c.usage >= 0) {
            EXPECT_EQ(lines.size(), 2u) << r.err;
            EXPECT_TRUE(is_usage(lines[1], kUsages[c.usage])) << r.err;
        } else {
            for (const Usage& u : kUsages) EXPECT_TRUE(shows_usage(r.err, u)) << u.start << "\n" << r.err;
        }
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// Help that was asked for is a result and not an error: status 0, on standard output, with nothing
// on standard error. The case "unpack a.shp --help" names a real file, so the unchanged snapshot
// shows that help is given instead of the work.
TEST(Shapetool, HelpAndVersionGoToStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::vector<int> usages;  // the subcommands whose usage it shows
        const char* shows;
    };
    const Case cases[] = {
        {{"--help"}, {0, 1, 2}, "--version"},  {{"-h"}, {0, 1, 2}, "--version"},
        {{"info", "--help"}, {0}, "--json"},   {{"unpack", "a.shp", "--help"}, {1}, "--force"},
        {{"pack", "--help"}, {2}, "--keep-going"}, {{"--version"}, {}, "shapetool "},
    };
    TempDir dir;
    copy_sample(dir / "a.shp");
    const Snapshot before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const RunResult r = tool(c.args, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (int u : c.usages) EXPECT_TRUE(shows_usage(r.out, kUsages[u])) << r.out;
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// Status 2 stands for an input that cannot be used and status 3 for an output. The folder named
// folder.shp serves as both: as an input it cannot be read, and as an output it is refused as
// existing without --force and as unwritable with it.
TEST(Shapetool, InputsThatCannotBeReadAndOutputsThatCannotBeWritten) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* names;   // the file the message names
        const char* reason;  // how the reason starts
    };
    const Case cases[] = {
        {{"info", "missing.shp"}, 2, "missing.shp", "cannot read the shape file"},
        {{"info", "folder.shp", "--json"}, 2, "folder.shp", "cannot read the shape file"},
        {{"unpack", "missing.shp"}, 2, "missing.shp", "cannot read the shape file"},
        {{"unpack", "a.shp", "--palette", "missing.pal"}, 2, "missing.pal", "cannot read the palette file"},
        {{"unpack", "a.shp", "--palette", "none.pal"}, 2, "none.pal", "not a palette file"},
        {{"pack", "new.shp", "a.bmp", "--palette", "none.pal"}, 2, "none.pal", "not a palette file"},
        {{"pack", "out.shp", "a.bmp", "missing.idx", "--force"}, 2, "missing.idx", "cannot read the index file"},
        {{"pack", "new.shp", "folder.shp/list.idx"}, 2, "folder.shp/list.idx", "cannot read the index file"},
        {{"unpack", "a.shp", "-o", "a.bmp/icons"}, 3, "a.bmp/icons", "cannot make the folder"},
        {{"pack", "nowhere/new.shp", "a.bmp"}, 3, "nowhere/new.shp", "cannot write the shape file"},
        {{"pack", "folder.shp", "a.bmp"}, 3, "folder.shp", "already exists"},
        {{"pack", "folder.shp", "a.bmp", "--force"}, 3, "folder.shp", "cannot write the shape file"},
    };
    TempDir dir;
    copy_sample(dir / "a.shp");
    write_file(dir / "a.bmp", testing_support::bmp_of_indices(2, 1, {1, 2}));
    // The target of the case that has --force and a missing index. Permission to replace this file
    // must not cost its contents when an input fails.
    write_file(dir / "out.shp", std::string("an earlier shape file"));
    write_file(dir / "none.pal", std::string(kNoPalette));
    fs::create_directory(dir / "folder.shp");
    const Snapshot before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const RunResult r = tool(c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
        // Only the start of the message is fixed, because what follows may be the system's own
        // wording, which differs between platforms.
        const std::string head = std::string("shapetool: ") + c.names + ": " + c.reason;
        EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
        // A colon, a space and the line end are three characters, so a message that stopped there
        // without giving a reason would fail this test.
        EXPECT_GT(r.err.size(), head.size() + 3) << "no reason given";
        // Nothing written, nothing replaced, no temporary left behind.
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// ---------------------------------------------------------------------------
// info

TEST(ShapetoolInfo, JsonOfTheSampleUnderALongPathHoldsItsHeaders) {
    TempDir dir;
    const std::string folder = "icons of the game/" + std::string(60, 'f') + "/" + std::string(40, 'g');
#ifdef _WIN32
    // Windows allows neither quotes, backslashes nor tabs in a file name, so the name goes without
    // them there.
    const std::string quotes;
#else
    const std::string quotes = " \"quoted\" \\ and \t tabbed";  // escaped in JSON
#endif
    const std::string name =
        folder + "/the sample shape file, under a name far longer than the old limits" + quotes + ".shp";
    fs::create_directories(dir / folder);
    copy_sample(dir / name);
    const Bytes bytes = read_file(dir / name);
    const shape::ShapeView view(bytes);

    const Json j = info_json(name, dir.path(), 0);
    // The reader has undone the escapes, so this equality shows that quotes, the backslash and the
    // tab in the name were escaped correctly, and that a path this long was not cut.
    EXPECT_EQ(j["file"].text, name);
    EXPECT_EQ(compact(j["size"]), std::to_string(bytes.size()));
    std::int32_t count = 0;
    ASSERT_TRUE(view.read_count(count));
    EXPECT_EQ(compact(j["count"]), std::to_string(count));
    EXPECT_EQ(compact(j["problems"]), "[]");
    const std::vector<Json>& icons = j["icons"].items;
    ASSERT_EQ(icons.size(), static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // next starts as the file's size, which is right for the last icon. For the others it is
        // replaced by the offset of the icon that follows.
        std::int32_t offset = 0, next = static_cast<std::int32_t>(bytes.size());
        ASSERT_TRUE(view.read_offset(i, offset));
        if (i + 1 < count) {
            ASSERT_TRUE(view.read_offset(i + 1, next));
        }
        shape::IconHeader h;
        // The expected line is built from the header as the library reads it. The code size is
        // what lies between this offset and the next, less the 24 bytes of the header. The two
        // zeros are the reserved words, which the sample leaves unset.
        ASSERT_TRUE(view.read_header(offset, h));
        // iconpack lays the icons out one after the other: each icon's line code
        // runs to the next header.
        const std::string want = std::to_string(i + 1) + " " + std::to_string(offset) + " " +
                                 std::to_string(h.width()) + " " + std::to_string(h.height()) + " [0,0] [" +
                                 std::to_string(h.xmin) + "," + std::to_string(h.ymin) + "," +
                                 std::to_string(h.xmax) + "," + std::to_string(h.ymax) + "] " +
                                 std::to_string(next - offset - 24) + " \"ok\" []";
        EXPECT_EQ(icon_line(icons[static_cast<std::size_t>(i)]), want);
    }
}

// The bytes come from a function so that each test makes its own copy. The name doubles as a key:
// the unpack test looks up the expected lines by it.
struct DamagedFile {
    const char* name;
    Bytes (*make)();
    std::vector<std::string> icons;  // as icon_line gives them
    const char* problems;            // the file's own, compact
};

const std::string kNoHeader = "\"its 24-byte header does not lie wholly inside the file\"";

std::vector<DamagedFile> damaged_files() {
    // The offsets in the lines below follow from the layout. The table ends at 8 + 7 * 8 = 64,
    // where icon 1 begins; with its 24-byte header and 8 bytes of code it puts icon 2 at 96, and
    // so on up to icon 7 at 237. Adding a byte to an icon in damaged_shape() moves every later
    // offset.
    const std::string past_end = std::to_string(damaged_shape().size() + 1000);
    return {
        {"damaged.shp",
         damaged_shape,
         {
             "1 64 3 2 [7,65535] [0,0,2,1] 8 \"ok\" []",
             "2 96 2 2 [0,0] [801,0,801,0] 0 \"skipped\" "
             "[\"its xmin or ymin lies outside -99 to 800 or -99 to 600\"]",
             "3 121 801 1 [0,0] [0,0,0,0] 0 \"skipped\" [\"its width or height is larger than 800 x 600\"]",
             "4 148 2 1 [0,0] [0,0,3,0] 6 \"damaged\" [\"it draws outside its 2 x 1 bitmap\"]",
             "5 " + past_end + " null null null null 0 \"skipped\" [" + kNoHeader + "]",
             "6 205 4 2 [0,0] [-3,-2,0,-1] 8 \"ok\" []",
             "7 237 2 3 [0,0] [0,0,1,2] 3 \"damaged\" [\"its line code ends before its last row\"]",
         },
         "[]"},
        {"cut.shp",
         cut_short_shape,
         {"1 16 2 1 [0,0] [0,0,1,0] 2 \"damaged\" [\"its line code runs past the end of the file\"]"},
         "[]"},
    };
}

// Status 4 means that the report is whole but some icons are not. The plain table is checked
// against the JSON just read and not against a second list, so the two forms of output cannot
// drift apart unnoticed.
TEST(ShapetoolInfo, SkippedAndDamagedIconsInJsonAndInTheTable) {
    TempDir dir;
    for (const DamagedFile& f : damaged_files()) {
        SCOPED_TRACE(f.name);
        const Bytes bytes = f.make();
        write_file(dir / f.name, bytes);
        const Json j = info_json(f.name, dir.path(), 4);
        EXPECT_EQ(j["file"].text, f.name);
        EXPECT_EQ(compact(j["size"]), std::to_string(bytes.size()));
        // The count is the 32-bit number at byte 4, right after the magic.
        EXPECT_EQ(compact(j["count"]), std::to_string(shape::get_i32(bytes.data() + 4)));
        std::vector<std::string> icons;
        for (const Json& icon : j["icons"].items) icons.push_back(icon_line(icon));
        EXPECT_EQ(icons, f.icons);
        EXPECT_EQ(compact(j["problems"]), f.problems);

        // The table says the same: every state and every problem is in it.
        const RunResult r = tool({"info", f.name}, dir.path());
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(f.name), std::string::npos) << r.out;
        for (const Json& icon : j["icons"].items) {
            for (const Json& p : icon["problems"].items)
                EXPECT_NE(r.out.find(icon["state"].text + ": " + p.text), std::string::npos) << r.out;
        }
        for (const Json& p : j["problems"].items) EXPECT_NE(r.out.find(p.text), std::string::npos) << r.out;
    }
}

// A file whose count is below 0, or whose offset table cannot fit in it, is no
// shape file to shapetool: every subcommand that reads one says so, status 2, and
// writes nothing. icondump still reads such a file as it always has.
TEST(ShapetoolInfo, NotAShapeFileIsRefusedByEverySubcommand) {
    // Eight bytes in all: the magic and the count. A count below 0 has to be refused by itself,
    // because it gives no table size that could be compared with the file.
    Bytes negative = {'1', '.', '1', '0'};
    testing_support::append_i32(negative, -5);
    const struct {
        const char* name;
        Bytes bytes;
        std::string reason;
    } files[] = {
        {"table.shp", cut_table_shape(),
         "not a shape file: its count 3 needs an offset table of 24 bytes and the file has 16"},
        {"negative.shp", negative, "not a shape file: its count -5 is below 0"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        write_file(dir / f.name, f.bytes);
        const std::vector<std::vector<std::string>> runs = {
            {"info", f.name}, {"info", f.name, "--json"}, {"unpack", f.name, "-o", "out"},
            {"sheet", f.name, "-o", "sheet.png"}};
        for (const std::vector<std::string>& args : runs) {
            SCOPED_TRACE(args[0]);
            const RunResult r = tool(args, dir.path());
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("shapetool: ") + f.name + ": " + f.reason + "\n");
            // The output names in the runs are new ones, so once the input is taken out of the
            // snapshot nothing may remain, neither a folder nor an empty file.
            EXPECT_EQ(without(snapshot(dir.path()), {f.name}), Snapshot{});
        }
        // Guards the older program's behaviour: the stricter check belongs to shapetool, and
        // moving it into code that both share would show up here as a changed status.
        EXPECT_EQ(run(ICONDUMP_EXE, {f.name, "abc"}, dir.path()).status, 0);
    }
}

// ---------------------------------------------------------------------------
// unpack

// The 24-bit pixels of a bitmap icondump wrote, top row first.
std::vector<shape::Rgb> bmp_pixels(const Bytes& bmp, int& width, int& height) {
    // Width and height sit at bytes 18 and 22 of the file and the pixels follow its 54 bytes of
    // headers. This holds for the plain 24-bit form; a palette or a larger header would shift the
    // pixels.
    width = shape::get_i32(bmp.data() + 18);
    height = shape::get_i32(bmp.data() + 22);
    // Rows are padded to a multiple of four bytes. A width of 3 needs 9 bytes and takes (9 + 3) /
    // 4 * 4 = 12.
    const auto stride = static_cast<std::size_t>((3 * width + 3) / 4 * 4);
    std::vector<shape::Rgb> px;
    for (int y = 0; y < height; ++y) {
        // The bottom row comes first in the file, so picture row y is found at stored row height -
        // 1 - y. Each pixel is stored as blue, green, red and is turned round in the next line.
        const std::uint8_t* row = bmp.data() + 54 + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) px.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    return px;
}

// Both programs work on the same bytes in folders of their own. With the inputs taken out, the two
// snapshots must be equal, which covers names, pixels and index in one comparison and also catches
// a file that only one of them writes.
TEST(ShapetoolUnpack, BitmapsAndIndexAreWhatIcondumpWrites) {
    struct Case {
        const char* what;
        const char* shp;
        Bytes bytes;
        bool palette;
        int status;
    };
    const Case cases[] = {
        {"sample", "sample.shp", read_file(examples() / "sample.shp"), false, 0},
        {"sample in a palette file's colours", "sample.shp", read_file(examples() / "sample.shp"), true, 0},
        {"skipped and damaged icons", "damaged.shp", damaged_shape(), false, 4},
        {"line code cut short", "cut.shp", cut_short_shape(), true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir classic, modern;
        std::vector<std::string> inputs = {c.shp};
        for (const TempDir* d : {&classic, &modern}) {
            write_file(*d / c.shp, c.bytes);
            if (c.palette) write_file(*d / "colours.pal", std::string(kPaletteFile));
        }
        std::vector<std::string> args = {c.shp, "abc"};
        if (c.palette) {
            args.push_back("colours.pal");
            inputs.push_back("colours.pal");
        }
        RunResult r = run(ICONDUMP_EXE, args, classic.path());
        // icondump ends with 0 even for a file with damaged icons, where shapetool ends with 4.
        // The files are meant to agree; the statuses are not.
        ASSERT_EQ(r.status, 0) << r.out;
        args = {"unpack", c.shp, "--format", "bmp", "--prefix", "abc"};
        if (c.palette) args.insert(args.end(), {"--palette", "colours.pal"});
        r = tool(args, modern.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        const Snapshot want = without(snapshot(classic.path()), inputs);
        // Without this, two programs that both wrote nothing would count as equal.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(without(snapshot(modern.path()), inputs), want);
        // Each icon skipped or damaged is named with its reason.
        if (c.status == 4) {
            for (const DamagedFile& f : damaged_files()) {
                if (std::string(f.name) != c.shp) continue;
                for (const std::string& line : f.icons) {
                    if (line.find("\"ok\"") != std::string::npos) continue;
                    // The icon's number is the first word of its line. The message is searched for
                    // with a space after the number, so that icon 1 is not taken as found in a
                    // message about icon 10.
                    const std::string number = line.substr(0, line.find(' '));
                    EXPECT_NE(r.err.find(std::string("shapetool: ") + c.shp + ": icon " + number + " "),
                              std::string::npos)
                        << r.err;
                }
            }
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

// icondump's bitmaps serve as the reference for the PNG files. They hold colours and no indices,
// so each PNG pixel is looked up in the PNG's own palette before the two are compared.
TEST(ShapetoolUnpack, IndexedPngsInTheirFolderPaintedAsIcondumpPaints) {
    TempDir dir, classic;
    copy_sample(classic / "sample.shp");
    ASSERT_EQ(run(ICONDUMP_EXE, {"sample.shp", "abc"}, classic.path()).status, 0);

    const std::string shp = "shapes/" + std::string(100, 's') + ".shp";
    const std::string out = "painted/" + std::string(70, 'p') + "/" + std::string(50, 'q');
    const std::string prefix = "a prefix longer than any name icondump could make up";
    fs::create_directory(dir / "shapes");
    copy_sample(dir / shp);
    const RunResult r = tool({"unpack", shp, "-o", out, "--prefix", prefix}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(in_folder(out, prefix + ".idx")), std::string::npos) << r.out;

    const Snapshot files = snapshot(dir / out);
    // Eight icons and the index.
    EXPECT_EQ(files.size(), 9u);
    // The index names the shape file just as it was given on the command line, folder included,
    // and its lines end in CR LF on every system.
    std::string index = ";An index file generated by ICONDUMP\r\n;SHP= " + shp + "  PALETTE= default\r\n";
    const shape::Palette palette = shape::default_palette();
    for (int i = 1; i <= 8; ++i) {
        // Three fixed zeros and one digit make the four-digit number; this works because the
        // sample stops at icon 8.
        const std::string number = "000" + std::to_string(i);
        const std::string name = prefix + number + ".png";
        index += name + "\r\n";
        SCOPED_TRACE(name);
        ASSERT_TRUE(files.count(name));
        const Bytes png(files.at(name).begin(), files.at(name).end());
        int width = 0, height = 0;
        const std::vector<shape::Rgb> want =
            bmp_pixels(read_file(classic / ("abc" + number + ".bmp")), width, height);
        shape::PngImage im;
        ASSERT_EQ(shape::decode_png(png, im).detail, "");
        EXPECT_TRUE(im.indexed);
        // Byte 24 follows the 8-byte signature, the 4-byte length and 4-byte type of the first
        // chunk, and the width and height of 4 bytes each.
        EXPECT_EQ(png[24], 8) << "bit depth";
        EXPECT_EQ(im.width, width);
        EXPECT_EQ(im.height, height);
        EXPECT_EQ(im.palette_entries, 256);
        // Entry 255 is the transparent one: it carries the key colour with alpha 0 and the other
        // entries are opaque. The key colour is what icondump paints where an icon has no pixel,
        // so the comparison below holds for those places too.
        for (int k = 0; k < 256; ++k) {
            EXPECT_EQ(im.palette[k], k == 255 ? shape::kKeyColour : palette.pal[k]) << "entry " << k;
            EXPECT_EQ(im.index_alpha[k], k == 255 ? 0 : 255) << "entry " << k;
        }
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(im.pixels.size(), want.size());
        for (std::size_t p = 0; p < want.size(); ++p)
            ASSERT_EQ(im.palette[im.pixels[p]], want[p]) << "pixel " << p;
    }
    ASSERT_TRUE(files.count(prefix + ".idx"));
    EXPECT_EQ(files.at(prefix + ".idx"), index);
}

// Three runs on one folder, in a needed order: refused without --force, refused with it because of
// a folder in the way, then carried out. The first two must leave the folder as it was, or the
// last would start from something else.
TEST(ShapetoolUnpack, ExistingOutputsAreKeptAndNothingIsWrittenWithoutForce) {
    TempDir dir;
    write_file(dir / "damaged.shp", damaged_shape());
    fs::create_directory(dir / "out");
    write_file(dir / "out/damaged0004.png", std::string("painted by hand"));
    // Icon 2 is skipped: a file of its name is no output and stays as it is.
    write_file(dir / "out/damaged0002.png", std::string("not an output"));
    const Snapshot before = snapshot(dir / "out");

    RunResult r = tool({"unpack", "damaged.shp", "-o", "out"}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "shapetool: " + in_folder("out", "damaged0004.png") +
                         ": already exists (--force replaces it)\n");
    EXPECT_EQ(snapshot(dir / "out"), before);

    // A folder where the index goes: refused even with --force, and the icons
    // written before the index are not left behind.
    fs::create_directory(dir / "out/damaged.idx");
    r = tool({"unpack", "damaged.shp", "-o", "out", "--force"}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("shapetool: " + in_folder("out", "damaged.idx") + ": cannot write"),
              std::string::npos)
        << r.err;
    Snapshot with_folder = before;
    with_folder["damaged.idx"] = "directory";
    // The icons come before the index, so this failure arrives when pictures may have been made
    // already. The hand-painted file must still have its old contents, which means that
    // replacement waits until every output can be written.
    EXPECT_EQ(snapshot(dir / "out"), with_folder);
    // The obstacle has to go before the last run; fs::remove takes away a folder only when it is
    // empty, which also holds here.
    fs::remove(dir / "out/damaged.idx");

    r = tool({"unpack", "damaged.shp", "-o", "out", "--force"}, dir.path());
    EXPECT_EQ(r.status, 4) << r.err;
    const Snapshot after = snapshot(dir / "out");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : after) names.push_back(name);
    // The names come sorted, since a snapshot is a map. Icons 3 and 5 are missing because they are
    // skipped, and 2 is there only as the file put there by hand.
    EXPECT_EQ(names, (std::vector<std::string>{"damaged.idx", "damaged0001.png", "damaged0002.png",
                                               "damaged0004.png", "damaged0006.png", "damaged0007.png"}));
    EXPECT_EQ(after.at("damaged0002.png"), "not an output");
    EXPECT_EQ(after.at("damaged0004.png").substr(1, 3), "PNG");
}

TEST(ShapetoolUnpack, MoreDigitsPastIcon9999AndNoCap) {
    // 10000 icons, all but the first and the last pointing at the file's own head,
    // which no icon can be.
    const int count = 10000;
    // A file of one icon has its table entry at bytes 8 to 15, so everything from byte 16 on is
    // that icon. Its bytes are kept, the file is cut back to its 8-byte head, and a larger table
    // is put in between.
    Bytes shp = testing_support::make_shape({{icon_header(1, 1, 0, 0, 0, 0), {2, 9, 0}}});
    const Bytes icon(shp.begin() + 16, shp.end());
    shp.resize(8);
    shape::put_i32(shp.data() + 4, count);
    // The new bytes are zeros, so each entry starts out with offset 0. An entry takes 8 bytes,
    // which puts the end of the table at 8 + 8 * 10000 = 80008.
    shp.resize(static_cast<std::size_t>(shape::table_entry_pos(count)), 0);
    // The present size is where the icon will land when it is appended below, so both entries have
    // to be set before the insert.
    set_entry(shp, 0, static_cast<std::int32_t>(shp.size()));
    set_entry(shp, count - 1, static_cast<std::int32_t>(shp.size()));
    shp.insert(shp.end(), icon.begin(), icon.end());

    TempDir dir;
    write_file(dir / "many.shp", shp);
    const RunResult r = tool({"unpack", "many.shp", "-o", "out", "--format", "bmp"}, dir.path());
    EXPECT_EQ(r.status, 4);
    // One line of complaint for each of the 9998 skipped icons, with none dropped or summed up.
    EXPECT_EQ(lines_of(r.err).size(), static_cast<std::size_t>(count - 2));
    const Snapshot files = snapshot(dir / "out");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(files.count("many00001.bmp"));
    EXPECT_TRUE(files.count("many10000.bmp"));
    const std::vector<std::string> index = lines_of(files.at("many.idx"));
    // Two comment lines and then one line per icon, skipped ones included, make 10002. Icon n is
    // therefore at index n + 1, and icon 9999 at index 10000. All names have five digits, the
    // first one too, because the width follows the largest number.
    ASSERT_EQ(index.size(), static_cast<std::size_t>(count + 2));
    EXPECT_EQ(index[2], "many00001.bmp\r");
    EXPECT_EQ(index[3], ";#2 was skipped\r");
    EXPECT_EQ(index[count], ";#9999 was skipped\r");
    EXPECT_EQ(index[count + 1], "many10000.bmp\r");
}

// The files are written as temporaries on every processor: a run that stops at a
// file that cannot be written leaves none of the temporaries of the files after
// it, and a name that leads to a device is written in order, where it stands.
TEST(ShapetoolUnpack, AFileThatCannotBeWrittenPartWayLeavesNoTemporaryBehind) {
    // 3000 entries, all of one icon, so that the threads are well ahead of the
    // failure when it comes.
    const int count = 3000;
    Bytes shp = testing_support::make_shape({{icon_header(1, 1, 0, 0, 0, 0), {2, 9, 0}}});
    const Bytes icon(shp.begin() + 16, shp.end());
    shp.resize(8);
    shape::put_i32(shp.data() + 4, count);
    shp.resize(static_cast<std::size_t>(shape::table_entry_pos(count)), 0);
    // The file does not grow inside this loop, so every entry receives the same offset, the place
    // where the single icon is appended next.
    for (int i = 0; i < count; ++i) set_entry(shp, i, static_cast<std::int32_t>(shp.size()));
    shp.insert(shp.end(), icon.begin(), icon.end());
    TempDir dir;
    write_file(dir / "many.shp", shp);
    // The undisturbed run comes first: it proves the file itself is sound and gives the contents
    // that the device case compares with.
    ASSERT_EQ(tool({"unpack", "many.shp", "-o", "whole", "--format", "bmp"}, dir.path()).status, 0);
    const Snapshot whole = snapshot(dir / "whole");
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(count + 1));

    // What the system says of a file that is a folder.
#ifdef _WIN32
    const std::string kIsADirectory = "Permission denied";
#else
    const std::string kIsADirectory = "Is a directory";
#endif
    for (const std::string format : {"bmp", "png"}) {
        SCOPED_TRACE(format);
        const fs::path out = dir / ("out-" + format);
        // A folder bearing the name of output 100 cannot be replaced by a file, not even with
        // --force, so the run has to fail there, with 99 files before it and 2900 after.
        fs::create_directories(out / ("many0100." + format));
        const RunResult r =
            tool({"unpack", "many.shp", "-o", out.filename().string(), "--format", format, "--force"}, dir.path());
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{"shapetool: " +
                                                              in_folder(out.filename().string(), "many0100." + format) +
                                                              ": cannot write: " + kIsADirectory}));
        // The folder is listed directly, so a temporary of any name would be seen. Only the
        // obstacle may be left: the outputs before number 100 are withdrawn as well.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, (std::vector<std::string>{"many0100." + format}));
        EXPECT_TRUE(fs::is_directory(out / ("many0100." + format)));
    }
#ifndef _WIN32
    if (fs::exists("/dev/null")) {
        // A link to a device among the outputs: written to, and the link stays.
        fs::create_directories(dir / "dev");
        fs::create_symlink("/dev/null", dir / "dev/many2000.bmp");
        const RunResult r = tool({"unpack", "many.shp", "-o", "dev", "--format", "bmp", "--force"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        Snapshot want = whole;
        // A snapshot records a link by its target, so equality shows both that the link was not
        // replaced by a plain file and that the other 2999 pictures and the index came out as
        // usual.
        want["many2000.bmp"] = "link to /dev/null";
        EXPECT_EQ(snapshot(dir / "dev"), want);
    }
#endif
}

// ---------------------------------------------------------------------------
// pack

TEST(ShapetoolPack, TheSampleAsIconpackPacksIt) {
    TempDir dir;
    // Works on a copy, because the packers write beside the index and the examples folder must
    // stay as it is.
    fs::copy(examples() / "sample", dir / "sample");
    const Bytes want = read_file(examples() / "sample.shp");
    RunResult r = run(ICONPACK_EXE, {"classic.shp", "sample.idx"}, dir / "sample");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir / "sample/classic.shp"), want);

    r = tool({"pack", "from index.shp", "sample/sample.idx"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The sample is in 24-bit BMPs: its colours that several entries share are named.
    for (const std::string& line : lines_of(r.err)) EXPECT_TRUE(line.ends_with(" that colour too")) << line;
    EXPECT_NE(r.err.find("shapetool: " + in_folder("sample", "hills.bmp") +
                         ": 320 pixels of 00AB00 given entry 2; 120 has that colour too\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "from index.shp: 8 icons, " + std::to_string(want.size()) + " bytes\n");
    EXPECT_EQ(read_file(dir / "from index.shp"), want);

    std::vector<std::string> args = {"pack", "listed.shp"};
    // Turns the index into arguments: comment lines and empty ones are left out and a carriage
    // return is cut off. With "pack" and the output's name the eight images make the ten arguments
    // checked below.
    for (const std::string& line : lines_of(read_text(examples() / "sample/sample.idx")))
        if (!line.empty() && line[0] != ';') args.push_back(line.substr(0, line.find('\r')));
    ASSERT_EQ(args.size(), 10u);
    r = tool(args, dir / "sample");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "sample/listed.shp"), want);
}

// Pictures in true colours that the palette matches, with transparent pixels.
Picture picture(int width, int height, int seed) {
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The pattern spreads transparent pixels over each picture without regard to its rows,
            // and the seed shifts it. With seed 1 the pixel x = 0, y = 2 is transparent, as 0 + 10
            // + 1 = 11.
            if ((x * 3 + y * 5 + seed) % 11 == 0) {
                p.px.push_back(shape::kKeyColour);
                continue;
            }
            // The casts keep the low eight bits, so the colours wrap round. With seed 1 the pixel
            // x = 1, y = 1 has v = 37 + 91 + 13 = 141: red 141, green 329 - 256 = 73, blue 1. The
            // same arguments give the same picture, which the tests that call this twice rely on.
            const int v = x * 37 + y * 91 + seed * 13;
            p.px.push_back({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v * 7 / 3),
                            static_cast<std::uint8_t>((x / 3 + y / 2) * 40 + seed)});
        }
    return p;
}

// The images of the generated pack cases: BMP and PNG files of several sizes (a
// narrow one after a wide one), a PNG painted in the palette, and two files that
// are not images.
void write_images(const fs::path& dir) {
    write_file(dir / "wide.bmp", testing_support::make_bmp(picture(23, 9, 1)));
    write_file(dir / "small.bmp", testing_support::make_bmp(picture(5, 3, 2)));
    write_file(dir / "tall.bmp", testing_support::make_bmp(picture(7, 17, 3)));
    const Picture rgb = picture(11, 6, 4);
    Bytes bytes;
    for (const shape::Rgb& c : rgb.px) bytes.insert(bytes.end(), {c.R, c.G, c.B});
    // The last argument is the row length in bytes, 11 pixels of 3 bytes.
    write_file(dir / "rgb.png", shape::encode_png_rgb(11, 6, bytes.data(), 33));
    shape::Rgb colours[256];
    std::uint8_t alpha[256];
    const shape::Palette palette = shape::default_palette();
    for (int i = 0; i < 256; ++i) {
        colours[i] = palette.pal[i];
        alpha[i] = i == 255 ? 0 : 255;
    }
    // Index 29 is white, as 15 is: kept as painted.
    const std::uint8_t indices[] = {29, 15, 255, 29, 40, 41, 42, 255, 255, 29, 29, 29};
    write_file(dir / "painted.png", shape::encode_png_indexed(4, 3, indices, 4, colours, alpha));
    // Both begin as their formats do, with BM and with the PNG signature, so a reader that went by
    // the first bytes alone would take them.
    write_file(dir / "junk.bmp", std::string("BM not a bitmap"));
    write_file(dir / "junk.png", std::string("\x89PNG\r\n\x1a\n cut short", 19));
}

// iconpack's output is the reference. shapetool must give the same bytes by two routes, through an
// index read from another folder and through the images named one by one.
TEST(ShapetoolPack, GeneratedImagesAsIconpackPacksThem) {
    struct Case {
        const char* what;
        std::vector<std::string> entries;  // "" is an empty line of the index
        std::vector<std::string> unreadable;
    };
    const Case cases[] = {
        {"all readable", {"wide.bmp", "small.bmp", "rgb.png", "tall.bmp", "painted.png", "wide.bmp"}, {}},
        {"unreadable entries repeat the icon before",
         {"wide.bmp", "missing.bmp", "small.bmp", "junk.bmp", "junk.png", "painted.png", "", "rgb.png"},
         {"missing.bmp", "junk.bmp", "junk.png", ""}},
        {"the first entry unreadable", {"missing.png", "tall.bmp"}, {"missing.png"}},
        {"nothing readable", {"junk.bmp", "junk.bmp"}, {"junk.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir / "images");
        write_images(dir / "images");
        std::string index = ";made by hand\r\n";
        for (const std::string& e : c.entries) index += e + "\r\n";
        // The last line has no line end, so the readers must also cope with a text that just
        // stops.
        index += ";the end";
        write_file(dir / "images/list.idx", index);
        const int status = c.unreadable.empty() ? 0 : 4;

        RunResult r = run(ICONPACK_EXE, {"classic.shp", "list.idx"}, dir / "images");
        ASSERT_EQ(r.status, status) << r.out;
        const Bytes want = read_file(dir / "images/classic.shp");
        fs::remove(dir / "images/classic.shp");
        // iconpack leaves this working file beside its output. Both are removed before the
        // snapshot, so that the folder holds the inputs alone and any file shapetool leaves there
        // is noticed.
        fs::remove(dir / "images" / "~temp.shp");
        const Snapshot images = snapshot(dir / "images");

        // The index from another folder: its entries are found beside it. Unreadable
        // entries are packed only when asked for.
        r = tool({"pack", "indexed.shp", "images/list.idx", "--keep-going"}, dir.path());
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_EQ(read_file(dir / "indexed.shp"), want);
        for (const std::string& u : c.unreadable)
            EXPECT_NE(r.err.find("shapetool: " + in_folder("images", u) + ": "), std::string::npos) << r.err;
        // One message per entry, not per file: in the case with junk.bmp twice the list of
        // unreadable names has it once and two lines are expected. The count also rules out any
        // other message.
        EXPECT_EQ(lines_of(r.err).size(), static_cast<std::size_t>(std::count_if(
                                              c.entries.begin(), c.entries.end(),
                                              [&c](const std::string& e) {
                                                  return std::find(c.unreadable.begin(), c.unreadable.end(),
                                                                   e) != c.unreadable.end();
                                              })))
            << r.err;

        // Without --keep-going the same entries are named and nothing is written.
        if (!c.unreadable.empty()) {
            r = tool({"pack", "refused.shp", "images/list.idx"}, dir.path());
            EXPECT_EQ(r.status, 2) << r.err;
            for (const std::string& u : c.unreadable)
                EXPECT_NE(r.err.find("shapetool: " + in_folder("images", u) + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("shapetool: refused.shp: not written: "), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(dir / "refused.shp"));
        }

        // The images named one by one.
        std::vector<std::string> args = {"pack", "../listed.shp", "--keep-going"};
        args.insert(args.end(), c.entries.begin(), c.entries.end());
        r = tool(args, dir / "images");
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_EQ(read_file(dir / "listed.shp"), want);
        // No working file, nothing else written.
        EXPECT_EQ(snapshot(dir / "images"), images);
    }
}

// By default (and with --strict) a picture that cannot be read means no file:
// every entry is read and each unreadable one named, status 2; the earlier file
// stays. --keep-going packs them as the picture before, status 4.
TEST(ShapetoolPack, AnImageThatCannotBeReadMeansNoFileUnlessKeepGoing) {
    TempDir dir;
    write_images(dir.path());
    write_file(dir / "out.shp", std::string("an earlier shape file"));
    write_file(dir / "list.idx", std::string("wide.bmp\r\nmissing.bmp\r\nsmall.bmp\r\n"));
    const Snapshot before = snapshot(dir.path());
    for (const char* mode : {"", "--strict"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {"pack", "out.shp", "list.idx", "junk.png", "tall.bmp", "--force"};
        // For the default mode nothing is added; an empty string would reach the program as an
        // argument of its own.
        if (*mode != '\0') args.push_back(mode);
        const RunResult r = tool(args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Both bad pictures are reported, one from the index and one from the command line, in the
        // order of the inputs: reading goes on after the first failure so that the user learns of
        // them all in one run.
        EXPECT_EQ(lines_of(r.err),
                  (std::vector<std::string>{
                      "shapetool: missing.bmp: cannot read the image: No such file or directory",
                      "shapetool: junk.png: not an image this reader takes: its data is cut short",
                      "shapetool: out.shp: not written: 2 images could not be read (--keep-going writes the file "
                      "all the same)"}));
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    // Status 1 marks a usage error. out.shp exists and --force is not given, and still the message
    // is about the two options, so the arguments are judged before the output is looked at.
    RunResult r = tool({"pack", "out.shp", "list.idx", "junk.png", "--keep-going", "--strict"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_of(r.err)[0], "shapetool pack: --strict and --keep-going exclude each other");
    EXPECT_EQ(snapshot(dir.path()), before);

    // --keep-going: as iconpack packs it, the missing picture repeating the one before.
    r = tool({"pack", "out.shp", "list.idx", "--force", "--keep-going"}, dir.path());
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{
                                   "shapetool: missing.bmp: cannot read the image: No such file or directory"}));
    // The expected file, spelled out: the missing picture in second place becomes a second
    // wide.bmp.
    r = tool({"pack", "plain.shp", "wide.bmp", "wide.bmp", "small.bmp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "out.shp"), read_file(dir / "plain.shp"));

    // Without a problem, --strict packs as usual.
    r = tool({"pack", "out.shp", "wide.bmp", "small.bmp", "--strict", "--force"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out.shp: 2 icons, " + std::to_string(read_file(dir / "out.shp").size()) + " bytes\n");
}

TEST(ShapetoolPack, IndexLinesOfAnyLengthAndAnyNumberOfEntries) {
    TempDir dir;
    // Three folders deep, which is why the index entry below climbs three levels to reach shared.
    const std::string deep = "levels/" + std::string(80, 'l') + "/" + std::string(60, 'm');
    fs::create_directories(dir / deep);
    fs::create_directory(dir / "shared");
    const std::string long_name = std::string(150, 'w') + " with spaces.bmp";
    write_file(dir / deep / long_name, testing_support::make_bmp(picture(23, 9, 1)));
    write_file(dir / "shared/small.bmp", testing_support::make_bmp(picture(5, 3, 2)));
    write_file(dir / "tall.bmp", testing_support::make_bmp(picture(7, 17, 3)));
    // An entry of 166 characters, one through a parent folder, one absolute; line
    // ends of either kind; the index named in capitals.
    const std::string index = ";" + std::string(300, 'c') + "\r\n" + long_name +
                              "\n../../../shared/small.bmp\r\n" + fs::absolute(dir / "tall.bmp").string() +
                              "\n" + long_name;
    write_file(dir / deep / "LIST.IDX", index);
    RunResult r = tool({"pack", "deep.shp", deep + "/LIST.IDX"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The same four pictures in the same order, named from the outer folder. Equal files show that
    // each index line was resolved against the index's own folder and that the mixed line ends
    // left nothing in the names.
    r = tool({"pack", "direct.shp", deep + "/" + long_name, "shared/small.bmp", "tall.bmp",
              deep + "/" + long_name},
             dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "deep.shp"), read_file(dir / "direct.shp"));
    EXPECT_EQ(shape::get_i32(read_file(dir / "deep.shp").data() + 4), 4);

    // More entries than iconpack's 1000: every one packed.
    std::string many;
    // Even places hold the small picture and odd ones the tall, so place 1000, the last, is small
    // again.
    for (int i = 0; i < 1001; ++i) many += i % 2 ? "tall.bmp\r\n" : "shared/small.bmp\r\n";
    write_file(dir / "many.idx", many);
    r = tool({"pack", "many.shp", "many.idx"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const Bytes shp = read_file(dir / "many.shp");
    EXPECT_EQ(r.out, "many.shp: 1001 icons, " + std::to_string(shp.size()) + " bytes\n");
    EXPECT_EQ(shape::get_i32(shp.data() + 4), 1001);
    // The last icon, at the end of the file, is the third again (both a small
    // bitmap after a tall one).
    const std::int32_t third = testing_support::table_entry(shp, 2),
                       fourth = testing_support::table_entry(shp, 3);
    const std::int32_t last = testing_support::table_entry(shp, 1000);
    // Icon 3 runs from its own offset to that of icon 4. If the last icon has the same length it
    // must end exactly at the file's end, and the comparison on the next line then stays within
    // the bytes. The third is used and not the first, because a picture's code can depend on the
    // one packed before it and the first has none.
    ASSERT_EQ(static_cast<std::size_t>(last) + static_cast<std::size_t>(fourth - third), shp.size());
    EXPECT_TRUE(std::equal(shp.begin() + third, shp.begin() + fourth, shp.begin() + last));
}

// ---------------------------------------------------------------------------
// unpack, then pack

// Icons painted in colours the palettes hold twice: 15, 29, 39 and 55 are all
// white in the built-in palette, and entries 0 and 2 are one colour in kPaletteFile.
// Their line code is coded as iconpack codes it (widths growing, so that the
// encoder finds nothing of an earlier icon past an icon's right edge), so that
// packing the icons' pictures gives back these bytes exactly.
Bytes repeated_colour_shape() {
    // The bytes are what a packer must give back exactly, so the choice between runs and single
    // pixels matters as much as the picture. In the second icon's first row, 8, 29 is a run of
    // four and 5, 15, 39 two single pixels, six in all. The third icon draws a box of 4 x 2 inside
    // an 8 x 4 bitmap, so its margins must survive too.
    return testing_support::make_shape({
        {icon_header(4, 2, 0, 0, 3, 1),
         {9, 15, 29, 39, 55, 0,  //
          3, 29, 1, 2, 3, 29, 0}},
        {icon_header(6, 3, 0, 0, 5, 2), {8, 29, 5,  15, 39, 0,      //
                                         1, 2,  6,  55, 3,  29, 0,  //
                                         5, 39, 15, 1,  1,  7,  15, 29, 55, 0}},
        {icon_header(8, 4, 2, 1, 5, 2),
         {9, 29, 39, 15, 55, 0,  //
          8, 55, 0}},
        {icon_header(8, 2, 0, 0, 7, 1),
         {17, 2, 0, 2, 1, 0, 2, 29, 15, 0,  //
          1, 3, 6, 2, 5, 0, 1, 0}},
    });
}

// Three programs' worth of agreement for each case: unpack followed by pack, and unpack followed
// by iconpack, must both return the original bytes. This works only if the PNG files carry the
// palette indices, since a colour held twice could not be traced back to its entry.
TEST(ShapetoolRoundTrip, UnpackedPngsPackToTheSameShapeFile) {
    struct Case {
        const char* what;
        Bytes shp;
        bool palette;
    };
    const Case cases[] = {
        {"sample", read_file(examples() / "sample.shp"), false},
        {"colours held twice in the built-in palette", repeated_colour_shape(), false},
        {"colours held twice in a palette file", repeated_colour_shape(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "in.shp", c.shp);
        write_file(dir / "colours.pal", std::string(kPaletteFile));
        std::vector<std::string> palette;
        if (c.palette) palette = {"--palette", "colours.pal"};
        std::vector<std::string> args = {"unpack", "in.shp", "-o", "icons"};
        args.insert(args.end(), palette.begin(), palette.end());
        RunResult r = tool(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;

        args = {"pack", "again.shp", "icons/in.idx"};
        args.insert(args.end(), palette.begin(), palette.end());
        r = tool(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir / "again.shp"), c.shp);

        // iconpack reads the same PNG files the same way.
        fs::copy_file(dir / "colours.pal", dir / "icons/colours.pal");
        args = {"classic.shp", "in.idx"};
        if (c.palette) args.push_back("colours.pal");
        r = run(ICONPACK_EXE, args, dir / "icons");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(dir / "icons/classic.shp"), c.shp);
    }
}

// Names outside ASCII (and outside any one ANSI code page) in every place a name
// goes: the shape file, the folder, the prefix, the palette, the packed output.
TEST(ShapetoolRoundTrip, NamesOutsideAscii) {
    // In C++20 u8 literals are made of char8_t, which does not convert to std::string. This takes
    // their UTF-8 bytes over unchanged, as the arguments and the expected messages need them.
    auto u8 = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
    // A path made from a std::u8string is converted from UTF-8. One made from a std::string would
    // be read on Windows in the system's code page and name another file.
    auto path_of = [](const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); };
    const std::string shp = u8(u8"\u010dapek-\u65e5\u672c.shp"), folder = u8(u8"\u0434\u043e\u043c"),
                      prefix = u8(u8"\u00e9t\u00e9"), pal = u8(u8"\u03c0.pal"), out = u8(u8"\u00f8ut.shp");
    TempDir dir;
    const Bytes sample = read_file(examples() / "sample.shp");
    write_file(dir.path() / path_of(shp), sample);
    write_file(dir.path() / path_of(pal), std::string(kPaletteFile));
    RunResult r = tool({"unpack", shp, "-o", folder, "--prefix", prefix, "--palette", pal}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.path() / path_of(folder) / path_of(prefix + "0001.png")));
    const std::string index = testing_support::read_text(dir.path() / path_of(folder) / path_of(prefix + ".idx"));
    EXPECT_NE(index.find(prefix + "0008.png\r\n"), std::string::npos) << index;
    EXPECT_NE(index.find(";SHP= " + shp + "  PALETTE= " + pal), std::string::npos) << index;
    r = tool({"pack", out, folder + "/" + prefix + ".idx", "--palette", pal}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The palette changes the first colours, yet the result equals the sample: the same palette
    // was used both ways, and a shape file stores indices, not colours.
    EXPECT_EQ(read_file(dir.path() / path_of(out)), sample);
    r = tool({"info", shp}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, shp.size() + 1), shp + ":");
}

// Looks inside the PNG files, where the round trip above looks at the end result. Without -o and
// --prefix the files go to the working folder and take the shape file's own name, hence
// in0001.png.
TEST(ShapetoolRoundTrip, UnpackedPngsKeepTheIndexOfAColourHeldTwice) {
    TempDir dir;
    write_file(dir / "in.shp", repeated_colour_shape());
    write_file(dir / "colours.pal", std::string(kPaletteFile));
    ASSERT_EQ(tool({"unpack", "in.shp", "--palette", "colours.pal"}, dir.path()).status, 0);
    shape::PngImage im;
    ASSERT_EQ(shape::decode_png(read_file(dir / "in0001.png"), im).detail, "");
    // Traced from the line code: 9 announces four pixels, 15, 29, 39 and 55. In the second row 3,
    // 29 is one pixel, 1, 2 skips two, which appear as 255, and 3, 29 is one more. The four whites
    // keep their separate numbers.
    EXPECT_EQ(im.pixels, (Bytes{15, 29, 39, 55, 29, 255, 255, 29}));
    ASSERT_EQ(shape::decode_png(read_file(dir / "in0004.png"), im).detail, "");
    // Entries 0 and 2 are the same colour in the palette file and both stay in the PNG's palette.
    // The file sets entries 0 to 3, so entry 4 still has its built-in colour.
    EXPECT_EQ(im.palette[0], (shape::Rgb{10, 20, 30}));
    EXPECT_EQ(im.palette[2], (shape::Rgb{10, 20, 30}));
    EXPECT_EQ(im.palette[3], (shape::Rgb{200, 100, 0}));
    EXPECT_EQ(im.palette[4], shape::default_palette().pal[4]);
    EXPECT_EQ(im.palette[255], shape::kKeyColour);
    // The first row mixes 2 and 0, which look alike, so a reader going by colour would merge them.
    // The second skips three pixels, repeats 2 three times and ends with 0 and 1.
    EXPECT_EQ(im.pixels, (Bytes{2, 0, 2, 1, 0, 2, 29, 15, 255, 255, 255, 2, 2, 2, 0, 1}));
}

}  // namespace
