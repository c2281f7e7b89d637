/*
 * Turns the outcome of one decode into readable complaints about how the line code ended and
 * whether opaque pixels landed beyond the header's size. An empty list means neither check found
 * anything.
 */
#include "shapetools/report.h"

#include <algorithm>

namespace unpack {

namespace {

// Whether any opaque pixel of the area lies outside columns 0 to width - 1 and rows
// 0 to height - 1.
bool draws_outside(const Area& area, std::int32_t width, std::int32_t height, const shape::Canvas& canvas) {
    for (int y = area.top; y <= area.bottom; ++y) {
        const std::uint8_t* row = canvas.row(y);
        // Rows within the height matter only from column width on, rows below it from column 0.
        // Since right is exclusive, width 32 and right 40 check columns 32 to 39.
        const int from = y >= height ? 0 : std::min<int>(width, area.right);
        for (int x = from; x < area.right; ++x)
            if (row[x] != shape::kTransparent) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> decode_problems(const Decoded& d, const shape::IconHeader& h,
                                         const shape::Canvas& canvas) {
    std::vector<std::string> problems;
    if (d.end == CodeEnd::kEarly) problems.push_back("its line code ends before its last row");
    if (d.end == CodeEnd::kCutShort) problems.push_back("its line code runs past the end of the file");
    // Needs the canvas as this decode left it, before clear_area wipes it.
    if (draws_outside(d.touched, h.width(), h.height(), canvas))
        problems.push_back("it draws outside its " + std::to_string(h.width()) + " x " +
                           std::to_string(h.height()) + " bitmap");
    return problems;
}

}  // namespace unpack
