/*
 * Decides whether an icon can be used and words the reason when it cannot. The header is read
 * first, then its origin is tested before its size, so an icon failing both is reported as
 * kBadOrigin.
 */
#include "shapetools/icon_check.h"

#include <cstdio>

namespace unpack {

Skip check_header(const shape::IconHeader& h) {
    // Both limits are inclusive: only values beyond them are refused.
    if (h.xmin > kMaxXmin || h.xmin < kMinOrigin || h.ymin > kMaxYmin || h.ymin < kMinOrigin)
        return Skip::kBadOrigin;
    if (h.width() > shape::kCanvasWidth || h.height() > shape::kCanvasHeight) return Skip::kTooLarge;
    return Skip::kNone;
}

Skip check_icon(const shape::ShapeView& view, std::int64_t offset, shape::IconHeader& h) {
    if (!view.read_header(offset, h)) return Skip::kNoHeader;
    return check_header(h);
}

const char* skip_reason(Skip why) {
    switch (why) {
        case Skip::kNone: return "";
        case Skip::kNoHeader: return "its 24-byte header does not lie wholly inside the file";
        case Skip::kBadOrigin: return "its xmin or ymin lies outside -99 to 800 or -99 to 600";
        case Skip::kTooLarge: return "its width or height is larger than 800 x 600";
    }
    return "";
}

}  // namespace unpack
