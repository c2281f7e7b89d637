/*
 * Compares two shape files icon by icon and words the result as plain text or JSON. Each
 * ShapeDiff::next() call has compare() check one icon number, decoding both sides into images
 * reused from icon to icon, feeding both files' layouts and sharing one memory of byte
 * comparisons; the outcome is then tallied. A report is the head, one row for each icon in number
 * order, then the tail. The tail, the tallies and differs() reflect just the icons next() has
 * already passed, so they belong after the last one.
 */
#include "shapetools/diff.h"

#include <cstdio>

#include "shapetools/json.h"

#include <algorithm>
#include <cstdio>

#include "shapetools/shape_file.h"

namespace shape {

namespace {

// The four-iterator std::equal returns false for spans of unequal length instead of reading past
// the shorter one; two empty spans are equal.
bool equal_span(ByteSpan a, ByteSpan b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// Pairs of offsets whose comparison is remembered at most (then forgotten, all at
// once): the memory stays bounded whatever the table holds.
constexpr std::size_t kMostKnownPairs = std::size_t{1} << 16;

// Each side is decoded before its record goes to the layout, and both layouts are fed before the
// early return, so an icon found in one file alone still counts in that file's layout.
IconDiff compare(const ShapeReader& a, const ShapeReader& b, std::int32_t n, ShapeLayout& layout_a,
                 ShapeLayout& layout_b, IndexedImage& pa, IndexedImage& pb, SameBytes& same_bytes) {
    IconDiff d;
    d.number = n;
    IconInfo ra, rb;
    const bool in_a = n <= a.count(), in_b = n <= b.count();
    if (in_a) {
        ra = a.icon(n);
        if (ra.state != IconState::kSkipped) a.decode(ra, pa);
        layout_a.add(ra);
        d.a_state = state_name(ra.state);
    }
    if (in_b) {
        rb = b.icon(n);
        if (rb.state != IconState::kSkipped) b.decode(rb, pb);
        layout_b.add(rb);
        d.b_state = state_name(rb.state);
    }
    if (!in_a || !in_b) {
        d.state = in_a ? "only in A" : "only in B";
        return d;
    }
    const ByteSpan ba = a.icon_bytes(ra), bb = b.icon_bytes(rb);
    // Whether the line code (after the header), and the icon's bytes as a whole,
    // are the same on both sides: worked out once for each pair of offsets, since
    // the bytes at an offset are always the same, and table entries that share an
    // icon (the bytes of the last of which run to the end of the file) would
    // otherwise compare them again and again.
    const std::uint64_t key = std::uint64_t{static_cast<std::uint32_t>(ra.offset)} << 32 |
                              static_cast<std::uint32_t>(rb.offset);
    // Each offset fills its own half of the key, going through uint32_t so that a negative one
    // cannot spread sign bits into the other half: offsets 16 and 32 make 0x0000001000000020.
    auto known = same_bytes.find(key);
    if (known == same_bytes.end()) {
        // Clearing invalidates the iterator, which emplace sets anew below. Forgetting costs
        // repeated comparisons, never a different result.
        if (same_bytes.size() >= kMostKnownPairs) same_bytes.clear();
        // The header tests come first so that subspan() is not reached for a side without a
        // header.
        const bool code = ra.has_header && rb.has_header &&
                          equal_span(ba.subspan(kIconHeaderSize), bb.subspan(kIconHeaderSize));
        known = same_bytes.emplace(key, std::make_pair(code, equal_span(ba, bb))).first;
    }
    const bool same_code = known->second.first, same_whole = known->second.second;
    // What differs, field by field.
    if (ra.has_header && rb.has_header) {
        const IconHeader &ha = ra.header, &hb = rb.header;
        if (ha.width() != hb.width() || ha.height() != hb.height()) d.differs.push_back("size");
        if (ha.reserved_a != hb.reserved_a || ha.reserved_b != hb.reserved_b) d.differs.push_back("reserved words");
        if (ha.xmin != hb.xmin || ha.ymin != hb.ymin || ha.xmax != hb.xmax || ha.ymax != hb.ymax)
            d.differs.push_back("box");
        if (!same_code) d.differs.push_back("line code");
    } else if (ra.has_header != rb.has_header) {
        d.differs.push_back("header");
    } else if (ra.offset != rb.offset) {
        d.differs.push_back("offset");  // no header on either side: the entry is all there is
    }
    if (ra.table_word != rb.table_word) d.differs.push_back("table word");
    // A skipped icon is not decoded, so pa or pb may still hold an earlier icon's picture and must
    // not be compared.
    const bool both_pictures = ra.state != IconState::kSkipped && rb.state != IconState::kSkipped;
    if (both_pictures && pa.width == pb.width && pa.height == pb.height) {
        long long count = 0;
        for (std::int32_t y = 0; y < pa.height; ++y)
            for (std::int32_t x = 0; x < pa.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(pa.width) +
                                      static_cast<std::size_t>(x);
                if (pa.px[i] == pb.px[i]) continue;
                // Rows are walked downwards, so the first differing pixel fixes the top and the
                // latest one the bottom; only the columns need min and max. Differences at (5,2)
                // and (3,4) give the box 3 2 5 4, edges included.
                if (count++ == 0) {
                    d.box[0] = d.box[2] = x;
                    d.box[1] = d.box[3] = y;
                }
                d.box[0] = std::min(d.box[0], x);
                d.box[2] = std::max(d.box[2], x);
                d.box[3] = y;
            }
        // The pixel count is set only when something differs; the code below reads a negative
        // count as no differing pixel found.
        if (count > 0) {
            d.pixels = count;
            d.differs.insert(d.differs.begin(), "pixels");
        }
    }
    // With headers on both sides the offsets may differ, so an icon that merely moved can be the
    // same. Without headers the offsets must agree too, as the bytes alone could match by both
    // being empty.
    if (ra.has_header == rb.has_header && same_whole && ra.table_word == rb.table_word &&
        (ra.has_header || ra.offset == rb.offset)) {
        d.state = "same";
        d.differs.clear();
    } else if (both_pictures && d.pixels < 0 && pa.width == pb.width && pa.height == pb.height) {
        // Equal pixels, but not the same entry: with identical icon bytes and different table
        // words, for example, the list still names "table word".
        d.state = "same picture";
    } else {
        d.state = "changed";
        // Different states without two pictures mean that exactly one side was skipped.
        if (!both_pictures && ra.state != rb.state) d.differs.insert(d.differs.begin(), "state");
    }
    return d;
}

}  // namespace

std::string IconDiff::details() const {
    std::string out;
    if (pixels >= 0) {
        out = std::to_string(pixels) + (pixels == 1 ? " pixel" : " pixels") + " in " + std::to_string(box[0]) + " " +
              std::to_string(box[1]) + " " + std::to_string(box[2]) + " " + std::to_string(box[3]);
    }
    for (const std::string& what : differs) {
        // The count and box already stand at the front, as in "2 pixels in 3 2 5 4, line code".
        if (what == "pixels") continue;
        out += (out.empty() ? "" : ", ") + what;
    }
    return out;
}

ShapeLayout::ShapeLayout(const ShapeReader& icons) : size_(static_cast<std::int64_t>(icons.bytes().size())) {
    table_end_ = table_entry_pos(std::max(icons.count(), 0));
}

// Takes the icons in table order. A repeated offset only raises the shared count, so its bytes are
// not counted twice: offsets 100, 300, 100 give one shared entry and are still in order, while
// 300, 100 are out of order.
void ShapeLayout::add(const IconInfo& r) {
    if (!r.has_entry) return;
    if (!seen_.insert(r.offset).second) {
        ++shared_;
        return;
    }
    if (r.offset < last_offset_) out_of_order_ = true;
    last_offset_ = r.offset;
    if (r.has_header)
        used_ += kIconHeaderSize + (r.state == IconState::kSkipped ? 0 : static_cast<std::int64_t>(r.code_bytes));
}

std::string ShapeLayout::text() const {
    std::vector<std::string> parts;
    if (shared_ > 0) parts.push_back(std::to_string(shared_) + " table entries share an icon with an earlier one");
    if (out_of_order_) parts.push_back("the icons do not lie in table order");
    // The min keeps the space after the table at 0 when the file ends inside it. With 1000 bytes,
    // a table ending at 108 and 880 bytes used, 12 are left over; with 900 used the result is -8,
    // more than the space holds.
    const std::int64_t gap = size_ - std::min(size_, table_end_) - used_;
    if (gap > 0)
        parts.push_back(std::to_string(gap) + " bytes lie outside the table and every icon's header and line code");
    if (gap < 0) parts.push_back("icons overlap");
    if (parts.empty()) return "the table, then the icons in order, each right after the one before";
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "; " : "") + parts[i];
    return out;
}

// These strings must match the ones compare() sets; any other state is counted as only in B.
void DiffCounts::add(const IconDiff& d) {
    if (d.state == "same") ++same;
    else if (d.state == "same picture") ++same_picture;
    else if (d.state == "changed") ++changed;
    else if (d.state == "only in A") ++only_a;
    else ++only_b;
}

std::string DiffCounts::text() const {
    return std::to_string(same) + " same, " + std::to_string(same_picture) + " same picture, " +
           std::to_string(changed) + " changed, " + std::to_string(only_a) + " only in A, " +
           std::to_string(only_b) + " only in B";
}

// Gives up to four bytes as two-digit hex, so 10 and 31 become "0A 1F"; a shorter file gives
// fewer, an empty one an empty string.
std::string magic_text(ByteSpan file) {
    std::string out;
    char hex[4];
    for (std::size_t i = 0; i < 4 && i < file.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02X", file[i]);
        out += (i ? " " : "") + std::string(hex);
    }
    return out;
}

// Every initializer reads the parameters, not other members, so the members' declaration order
// does not matter.
ShapeDiff::ShapeDiff(const ShapeReader& a, const ShapeReader& b)
    : a_(a),
      b_(b),
      count_(std::max(a.count(), b.count())),
      layout_a_(a),
      layout_b_(b),
      magic_a_(magic_text(a.bytes())),
      magic_b_(magic_text(b.bytes())) {}

// The caller must stop after count() icons, since nothing here does.
IconDiff ShapeDiff::next() {
    IconDiff d = compare(a_, b_, next_++, layout_a_, layout_b_, pa_, pb_, same_bytes_);
    counts_.add(d);
    return d;
}

// An icon with merely the same picture counts as a difference; a different layout alone does not.
bool ShapeDiff::differs() const {
    return counts_.same != count_ || magic_a_ != magic_b_ || a_.file_count() != b_.file_count();
}

std::string diff_report_head(const std::string& name_a, const std::string& name_b, const ShapeReader& a,
                             const ShapeReader& b, bool json) {
    // The JSON head leaves the icons array open for the rows; the tail closes it.
    if (json)
        return "{\"a\": " + json_string(name_a) + ", \"b\": " + json_string(name_b) + ", \"count_a\": " +
               std::to_string(a.file_count()) + ", \"count_b\": " + std::to_string(b.file_count()) + ", \"icons\": [";
    char line[64];
    // The column widths repeat those in diff_report_row() and must change together with them.
    std::snprintf(line, sizeof line, "%6s  %-12s  %-8s %-8s %s\n", "icon", "state", "A", "B", "what differs");
    return "A " + name_a + ": " + std::to_string(a.file_count()) + " icons\nB " + name_b + ": " +
           std::to_string(b.file_count()) + " icons\n" + line;
}

std::string diff_report_row(const IconDiff& d, bool json) {
    if (json) {
        std::string box = "null";
        if (d.pixels >= 0)
            box = "[" + std::to_string(d.box[0]) + ", " + std::to_string(d.box[1]) + ", " + std::to_string(d.box[2]) +
                  ", " + std::to_string(d.box[3]) + "]";
        // The comma goes before each row except number 1, so rows must start at icon 1.
        return std::string(d.number > 1 ? "," : "") + "\n  {\"number\": " + std::to_string(d.number) +
               ", \"state\": " + json_string(d.state) + ", \"differs\": " + json_list(d.differs) +
               ", \"pixels\": " + (d.pixels >= 0 ? std::to_string(d.pixels) : "null") + ", \"box\": " + box +
               ", \"a_state\": " + json_or_null(d.a_state) + ", \"b_state\": " + json_or_null(d.b_state) + "}";
    }
    char line[96];
    // A null state, for a side without the icon, is replaced because %s needs a real string. The
    // details are appended afterwards, as their length has no fixed bound.
    std::snprintf(line, sizeof line, "%6d  %-12s  %-8s %-8s ", d.number, d.state.c_str(), d.a_state ? d.a_state : "-",
                  d.b_state ? d.b_state : "-");
    return line + d.details() + "\n";
}

std::string diff_report_tail(const ShapeDiff& diff, bool json) {
    const bool magic_differs = diff.magic_a() != diff.magic_b();
    const std::string lay_a = diff.layout_a(), lay_b = diff.layout_b();
    const bool layout_differs = lay_a != lay_b;
    if (json)
        return std::string(diff.count() > 0 ? "\n" : "") + "], \"magic\": " +
               (magic_differs ? "{\"a\": " + json_string(diff.magic_a()) + ", \"b\": " + json_string(diff.magic_b()) + "}"
                              : "null") +
               ", \"layout\": " +
               (layout_differs ? "{\"a\": " + json_string(lay_a) + ", \"b\": " + json_string(lay_b) + "}" : "null") +
               "}\n";
    std::string out;
    if (magic_differs) out += "first four bytes: A " + diff.magic_a() + ", B " + diff.magic_b() + "\n";
    if (layout_differs) out += "layout: A " + lay_a + "\n        B " + lay_b + "\n";
    // The tallies appear in the plain text alone; the JSON tail carries just the magic and the
    // layout.
    return out + diff.counts().text() + "\n";
}

}  // namespace shape
