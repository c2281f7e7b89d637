// shapetool diff: two shape files compared icon by icon, by number: the same
// bytes, the same picture coded otherwise, or a changed picture (how many pixels,
// and where), and the icons only one of them holds. Icons are read one at a time,
// so only two pictures are held at once whatever the files' sizes.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "drivers/limits.h"
#include "host/file.h"
#include "json.h"
#include "options.h"
#include "shapetool.h"
#include "shapetools/reader.h"
#include "shapetools/shape_file.h"

namespace cli {

namespace {

const char* state_text(shape::IconState s) { return shape::state_name(s); }

struct IconDiff {
    std::int32_t number = 0;
    std::string state;  // same, same picture, changed, only in A, only in B
    std::vector<std::string> differs;
    long long pixels = -1;  // changed pixels, when both pictures have one size
    int box[4] = {0, 0, -1, -1};  // xmin ymin xmax ymax of the changed pixels
    const char* a_state = nullptr;  // null where the file has no such icon
    const char* b_state = nullptr;
};

// How a file's icons lie in it, worked out as its icons are read in turn.
class Layout {
public:
    explicit Layout(const shape::ShapeReader& icons) : size_(static_cast<std::int64_t>(icons.bytes().size())) {
        table_end_ = shape::table_entry_pos(std::max(icons.count(), 0));
    }
    // Icon r, decoded when not skipped (code_bytes then holds its line code).
    void add(const shape::IconInfo& r) {
        if (!r.has_entry) return;
        if (!seen_.insert(r.offset).second) {
            ++shared_;
            return;
        }
        if (r.offset < last_offset_) out_of_order_ = true;
        last_offset_ = r.offset;
        if (r.has_header)
            used_ += shape::kIconHeaderSize +
                     (r.state == shape::IconState::kSkipped ? 0 : static_cast<std::int64_t>(r.code_bytes));
    }
    std::string text() const {
        std::vector<std::string> parts;
        if (shared_ > 0) parts.push_back(std::to_string(shared_) + " table entries share an icon with an earlier one");
        if (out_of_order_) parts.push_back("the icons do not lie in table order");
        const std::int64_t gap = size_ - std::min(size_, table_end_) - used_;
        if (gap > 0) parts.push_back(std::to_string(gap) + " bytes lie outside the table and every icon's header and line code");
        if (gap < 0) parts.push_back("icons overlap");
        if (parts.empty()) return "the table, then the icons in order, each right after the one before";
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "; " : "") + parts[i];
        return out;
    }

private:
    std::int64_t size_;
    std::int64_t table_end_ = 0;
    std::unordered_set<std::int32_t> seen_;
    std::int64_t shared_ = 0;
    std::int64_t used_ = 0;
    std::int32_t last_offset_ = INT32_MIN;
    bool out_of_order_ = false;
};

bool equal_span(shape::ByteSpan a, shape::ByteSpan b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

IconDiff compare(const shape::ShapeReader& a, const shape::ShapeReader& b, std::int32_t n, Layout& layout_a,
                 Layout& layout_b, shape::IndexedImage& pa, shape::IndexedImage& pb) {
    IconDiff d;
    d.number = n;
    shape::IconInfo ra, rb;
    const bool in_a = n <= a.count(), in_b = n <= b.count();
    if (in_a) {
        ra = a.icon(n);
        if (ra.state != shape::IconState::kSkipped) a.decode(ra, pa);
        layout_a.add(ra);
        d.a_state = state_text(ra.state);
    }
    if (in_b) {
        rb = b.icon(n);
        if (rb.state != shape::IconState::kSkipped) b.decode(rb, pb);
        layout_b.add(rb);
        d.b_state = state_text(rb.state);
    }
    if (!in_a || !in_b) {
        d.state = in_a ? "only in A" : "only in B";
        return d;
    }
    const shape::ByteSpan ba = a.icon_bytes(ra), bb = b.icon_bytes(rb);
    // What differs, field by field.
    if (ra.has_header && rb.has_header) {
        const shape::IconHeader &ha = ra.header, &hb = rb.header;
        if (ha.width() != hb.width() || ha.height() != hb.height()) d.differs.push_back("size");
        if (ha.reserved_a != hb.reserved_a || ha.reserved_b != hb.reserved_b) d.differs.push_back("reserved words");
        if (ha.xmin != hb.xmin || ha.ymin != hb.ymin || ha.xmax != hb.xmax || ha.ymax != hb.ymax)
            d.differs.push_back("box");
        if (!equal_span(ba.subspan(shape::kIconHeaderSize), bb.subspan(shape::kIconHeaderSize)))
            d.differs.push_back("line code");
    } else if (ra.has_header != rb.has_header) {
        d.differs.push_back("header");
    } else if (ra.offset != rb.offset) {
        d.differs.push_back("offset");  // no header on either side: the entry is all there is
    }
    if (ra.table_word != rb.table_word) d.differs.push_back("table word");
    const bool both_pictures = ra.state != shape::IconState::kSkipped && rb.state != shape::IconState::kSkipped;
    if (both_pictures && pa.width == pb.width && pa.height == pb.height) {
        long long count = 0;
        for (std::int32_t y = 0; y < pa.height; ++y)
            for (std::int32_t x = 0; x < pa.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(pa.width) +
                                      static_cast<std::size_t>(x);
                if (pa.px[i] == pb.px[i]) continue;
                if (count++ == 0) {
                    d.box[0] = d.box[2] = x;
                    d.box[1] = d.box[3] = y;
                }
                d.box[0] = std::min(d.box[0], x);
                d.box[2] = std::max(d.box[2], x);
                d.box[3] = y;
            }
        if (count > 0) {
            d.pixels = count;
            d.differs.insert(d.differs.begin(), "pixels");
        }
    }
    if (ra.has_header == rb.has_header && equal_span(ba, bb) && ra.table_word == rb.table_word &&
        (ra.has_header || ra.offset == rb.offset)) {
        d.state = "same";
        d.differs.clear();
    } else if (both_pictures && d.pixels < 0 && pa.width == pb.width && pa.height == pb.height) {
        d.state = "same picture";
    } else {
        d.state = "changed";
        if (!both_pictures && ra.state != rb.state) d.differs.insert(d.differs.begin(), "state");
    }
    return d;
}

std::string magic_text(shape::ByteSpan file) {
    std::string out;
    char hex[4];
    for (std::size_t i = 0; i < 4 && i < file.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02X", file[i]);
        out += (i ? " " : "") + std::string(hex);
    }
    return out;
}

std::string json_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_string(items[i]);
    return out + "]";
}

std::string json_or_null(const char* text) { return text ? json_string(text) : "null"; }

std::string details(const IconDiff& d) {
    std::string out;
    if (d.pixels >= 0) {
        out = std::to_string(d.pixels) + (d.pixels == 1 ? " pixel" : " pixels") + " in " +
              std::to_string(d.box[0]) + " " + std::to_string(d.box[1]) + " " + std::to_string(d.box[2]) + " " +
              std::to_string(d.box[3]);
    }
    for (const std::string& what : d.differs) {
        if (what == "pixels") continue;
        out += (out.empty() ? "" : ", ") + what;
    }
    return out;
}

}  // namespace

int tool_diff(const std::vector<std::string>& args) {
    const ParsedArgs a = parse_args(args, {{"json", false}});
    std::string usage_error = a.error;
    if (usage_error.empty() && a.positional.size() != 2)
        usage_error = a.positional.size() < 2 ? "two shape files are needed" : "unexpected argument " + a.positional[2];
    if (!usage_error.empty()) {
        std::fprintf(stderr, "shapetool diff: %s\n", usage_error.c_str());
        return kToolUsage;
    }
    const std::string& name_a = a.positional[0];
    const std::string& name_b = a.positional[1];
    host::MappedFile file_a, file_b;
    shape::ShapeReader icons_a, icons_b;
    if (!tool::open_shape_file(name_a, file_a, icons_a) || !tool::open_shape_file(name_b, file_b, icons_b))
        return kToolInputFailed;
    Layout layout_a(icons_a), layout_b(icons_b);
    const bool json = a.has("json");

    const std::string magic_a = magic_text(file_a.bytes()), magic_b = magic_text(file_b.bytes());
    if (json)
        std::printf("{\"a\": %s, \"b\": %s, \"count_a\": %d, \"count_b\": %d, \"icons\": [",
                    json_string(name_a).c_str(), json_string(name_b).c_str(), icons_a.file_count(),
                    icons_b.file_count());
    else
        std::printf("A %s: %d icons\nB %s: %d icons\n%6s  %-12s  %-8s %-8s %s\n", name_a.c_str(),
                    icons_a.file_count(), name_b.c_str(), icons_b.file_count(), "icon", "state", "A", "B",
                    "what differs");
    const std::int32_t count = std::max(icons_a.count(), icons_b.count());
    shape::IndexedImage pa, pb;
    long long same = 0, same_picture = 0, changed = 0, only_a = 0, only_b = 0;
    for (std::int32_t n = 1; n <= count; ++n) {
        const IconDiff d = compare(icons_a, icons_b, n, layout_a, layout_b, pa, pb);
        if (d.state == "same") ++same;
        else if (d.state == "same picture") ++same_picture;
        else if (d.state == "changed") ++changed;
        else if (d.state == "only in A") ++only_a;
        else ++only_b;
        if (json) {
            std::string box = "null";
            if (d.pixels >= 0)
                box = "[" + std::to_string(d.box[0]) + ", " + std::to_string(d.box[1]) + ", " +
                      std::to_string(d.box[2]) + ", " + std::to_string(d.box[3]) + "]";
            std::printf("%s\n  {\"number\": %d, \"state\": %s, \"differs\": %s, \"pixels\": %s, \"box\": %s, "
                        "\"a_state\": %s, \"b_state\": %s}",
                        n > 1 ? "," : "", n, json_string(d.state).c_str(), json_list(d.differs).c_str(),
                        d.pixels >= 0 ? std::to_string(d.pixels).c_str() : "null", box.c_str(),
                        json_or_null(d.a_state).c_str(), json_or_null(d.b_state).c_str());
        } else {
            std::printf("%6d  %-12s  %-8s %-8s %s\n", n, d.state.c_str(), d.a_state ? d.a_state : "-",
                        d.b_state ? d.b_state : "-", details(d).c_str());
        }
    }
    const bool magic_differs = magic_a != magic_b;
    const std::string lay_a = layout_a.text(), lay_b = layout_b.text();
    const bool layout_differs = lay_a != lay_b;
    if (json) {
        std::printf("%s], \"magic\": %s, \"layout\": %s}\n", count > 0 ? "\n" : "",
                    magic_differs ? ("{\"a\": " + json_string(magic_a) + ", \"b\": " + json_string(magic_b) + "}").c_str()
                                  : "null",
                    layout_differs ? ("{\"a\": " + json_string(lay_a) + ", \"b\": " + json_string(lay_b) + "}").c_str()
                                   : "null");
    } else {
        if (magic_differs) std::printf("first four bytes: A %s, B %s\n", magic_a.c_str(), magic_b.c_str());
        if (layout_differs) std::printf("layout: A %s\n        B %s\n", lay_a.c_str(), lay_b.c_str());
        std::printf("%lld same, %lld same picture, %lld changed, %lld only in A, %lld only in B\n", same,
                    same_picture, changed, only_a, only_b);
    }
    for (const std::string& p : icons_a.problems()) tool::say(name_a, p);
    for (const std::string& p : icons_b.problems()) tool::say(name_b, p);
    const bool differs = same != count || magic_differs || icons_a.file_count() != icons_b.file_count();
    return differs ? kToolProblems : kToolDone;
}

}  // namespace cli
