#include "shapetools/report.h"

#include <algorithm>

namespace unpack {

namespace {

// Whether any opaque pixel of the area lies outside columns 0 to width - 1 and rows
// 0 to height - 1.
bool draws_outside(const Area& area, std::int32_t width, std::int32_t height, const shape::Canvas& canvas) {
    for (int y = area.top; y <= area.bottom; ++y) {
        const std::uint8_t* row = canvas.row(y);
        const int from = y >= height ? 0 : std::min<int>(width, area.right);
        for (int x = from; x < area.right; ++x)
            if (row[x] != shape::kTransparent) return true;
    }
    return false;
}

}  // namespace

bool ShapeReport::all_ok() const {
    if (!problems.empty()) return false;
    return std::all_of(icons.begin(), icons.end(), [](const IconReport& r) { return r.state == IconState::kOk; });
}

std::vector<std::string> decode_problems(const Decoded& d, const shape::IconHeader& h,
                                         const shape::Canvas& canvas) {
    std::vector<std::string> problems;
    if (d.end == CodeEnd::kEarly) problems.push_back("its line code ends before its last row");
    if (d.end == CodeEnd::kCutShort) problems.push_back("its line code runs past the end of the file");
    if (draws_outside(d.touched, h.width(), h.height(), canvas))
        problems.push_back("it draws outside its " + std::to_string(h.width()) + " x " +
                           std::to_string(h.height()) + " bitmap");
    return problems;
}

ShapeReport list_icons(shape::ByteSpan file) {
    const shape::ShapeView view(file);
    ShapeReport report;
    report.size = view.size();
    if (!view.read_count(report.count)) {
        report.count = 0;
        report.problems.push_back("it is too short to hold an icon count");
        return report;
    }
    for (std::int64_t i = 0; i < report.count; ++i) {
        IconReport r;
        r.number = static_cast<std::int32_t>(i + 1);
        r.has_entry = view.read_offset(i, r.offset);
        if (!r.has_entry && i >= kMaxIcons) {
            // Every icon past the table is alike; the unpacker takes no more than its
            // limit of them.
            report.problems.push_back("icons " + std::to_string(i + 1) + " to " + std::to_string(report.count) +
                                      " have no offset table entry in the file either; they are left out");
            break;
        }
        const Skip skip = check_icon(view, r.offset, r.header);
        r.has_header = skip != Skip::kNoHeader;
        if (!r.has_entry) r.problems.push_back("its offset table entry lies past the end of the file: taken as 0");
        if (skip != Skip::kNone) {
            r.state = IconState::kSkipped;
            r.problems.push_back(skip_reason(skip));
        }
        report.icons.push_back(std::move(r));
    }
    return report;
}

void decode_listed(const shape::ShapeView& view, IconReport& r, shape::Canvas& canvas, Area& touched) {
    clear_area(canvas, touched);
    const Decoded d = decode_icon(view.line_code(r.offset), r.header, canvas);
    touched = d.touched;
    r.code_bytes = d.code_bytes;
    const std::vector<std::string> found = decode_problems(d, r.header, canvas);
    r.problems.insert(r.problems.end(), found.begin(), found.end());
    r.state = r.problems.empty() ? IconState::kOk : IconState::kDamaged;
}

ShapeReport inspect_shape(shape::ByteSpan file, shape::Canvas& canvas) {
    const shape::ShapeView view(file);
    ShapeReport report = list_icons(file);
    Area touched = kWholeCanvas;
    for (IconReport& r : report.icons)
        if (r.state != IconState::kSkipped) decode_listed(view, r, canvas, touched);
    return report;
}

}  // namespace unpack
