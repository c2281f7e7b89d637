// Two shape files compared icon by icon, by number: the same bytes, the same
// picture coded otherwise, or a changed picture (how many pixels, and where), and
// the icons only one of them holds; besides, the files' first four bytes and how
// their icons lie in them. Icons are compared one at a time, so only two pictures
// are held at once whatever the files' sizes.
//
//   shape::ShapeDiff diff(reader_a, reader_b);
//   for (std::int32_t n = 1; n <= diff.count(); ++n) show(diff.next());
//   diff.counts().text();  // "7 same, 0 same picture, 1 changed, ..."
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "shapetools/bytes.h"
#include "shapetools/reader.h"

namespace shape {

struct IconDiff {
    std::int32_t number = 0;
    std::string state;  // same, same picture, changed, only in A, only in B
    // What differs: pixels, size, reserved words, box, line code, header, offset,
    // table word, state.
    std::vector<std::string> differs;
    long long pixels = -1;        // changed pixels, when both pictures have one size
    int box[4] = {0, 0, -1, -1};  // xmin ymin xmax ymax of the changed pixels
    const char* a_state = nullptr;  // the icon's state in A ("ok", ...); null where A has no such icon
    const char* b_state = nullptr;

    // What differs in words: "3 pixels in 1 2 4 5, box, line code".
    std::string details() const;
};

// How a file's icons lie in it, worked out as its icons are read in turn.
class ShapeLayout {
public:
    explicit ShapeLayout(const ShapeReader& icons);
    // Icon r, decoded when not skipped (code_bytes then holds its line code).
    void add(const IconInfo& r);
    // "the table, then the icons in order, each right after the one before", or
    // what departs from it.
    std::string text() const;

private:
    std::int64_t size_;
    std::int64_t table_end_ = 0;
    std::unordered_set<std::int32_t> seen_;
    std::int64_t shared_ = 0;
    std::int64_t used_ = 0;
    std::int32_t last_offset_ = INT32_MIN;
    bool out_of_order_ = false;
};

// Icons of each state so far.
struct DiffCounts {
    long long same = 0, same_picture = 0, changed = 0, only_a = 0, only_b = 0;
    void add(const IconDiff& d);
    // "7 same, 0 same picture, 1 changed, 0 only in A, 0 only in B"
    std::string text() const;
};

// A file's first four bytes as hex: "53 48 50 31" (fewer when it is shorter).
std::string magic_text(ByteSpan file);

// Whether the icons at a pair of offsets (in A, in B) have the same line code and
// the same bytes, as worked out before.
using SameBytes = std::unordered_map<std::uint64_t, std::pair<bool, bool>>;

class ShapeDiff {
public:
    // The two readers (and the bytes under them) stay alive while this is used.
    ShapeDiff(const ShapeReader& a, const ShapeReader& b);

    // Icons compared: as many as the larger file lists.
    std::int32_t count() const { return count_; }
    // Icon 1, then 2, ... to count(), decoding both sides.
    IconDiff next();

    const DiffCounts& counts() const { return counts_; }
    const std::string& magic_a() const { return magic_a_; }
    const std::string& magic_b() const { return magic_b_; }
    // After the last icon: each file's layout.
    std::string layout_a() const { return layout_a_.text(); }
    std::string layout_b() const { return layout_b_.text(); }
    // After the last icon: whether anything differs (an icon that is not the same,
    // the first four bytes or the counts the files give).
    bool differs() const;

private:
    const ShapeReader& a_;
    const ShapeReader& b_;
    std::int32_t count_;
    std::int32_t next_ = 1;
    ShapeLayout layout_a_, layout_b_;
    std::string magic_a_, magic_b_;
    DiffCounts counts_;
    IndexedImage pa_, pb_;
    SameBytes same_bytes_;
};

// The report of a comparison as shapetool diff prints it and the browser page shows
// it, a table or JSON, in pieces so that a caller can write it as it goes: the
// head, one row for each icon of diff.next() (the first being icon 1), and the
// tail once every icon is compared. name_a and name_b are the files' names.
std::string diff_report_head(const std::string& name_a, const std::string& name_b, const ShapeReader& a,
                             const ShapeReader& b, bool json);
std::string diff_report_row(const IconDiff& d, bool json);
std::string diff_report_tail(const ShapeDiff& diff, bool json);

}  // namespace shape
