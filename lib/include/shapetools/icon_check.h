// The unpacker's rules for a shape file: which icons are extracted, and the names
// of the files they become.
#pragma once

#include <cstdint>
#include <string>

#include "shapetools/shape_file.h"

namespace unpack {

// Bounds check on an icon's header: xmin and ymin within these limits.
constexpr std::int32_t kMinOrigin = -99;
constexpr std::int32_t kMaxXmin = 800;
constexpr std::int32_t kMaxYmin = 600;

// Why an icon is not extracted.
enum class Skip {
    kNone,
    kNoHeader,    // its 24-byte header does not lie wholly inside the file
    kBadOrigin,   // xmin or ymin outside the limits
    kTooLarge,    // its width or height exceeds the canvas
};

// The check an icon whose header is h must pass to be extracted: its origin within
// the limits and its bitmap no larger than the canvas.
Skip check_header(const shape::IconHeader& h);

// The icon at offset: its header read into h when it is all there, and why it is
// skipped, if it is.
Skip check_icon(const shape::ShapeView& view, std::int64_t offset, shape::IconHeader& h);

// A short description of why an icon is skipped.
const char* skip_reason(Skip why);


}  // namespace unpack
