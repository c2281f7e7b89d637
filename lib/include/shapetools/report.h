// The problems decoding finds in an icon, in the words every report uses.
#pragma once

#include <string>
#include <vector>

#include "shapetools/canvas.h"
#include "shapetools/decoder.h"
#include "shapetools/shape_file.h"

namespace unpack {

// The problems of one decoded icon: line code that ends before the last row or
// inside an operation, and opaque pixels outside the header's width and height.
std::vector<std::string> decode_problems(const Decoded& d, const shape::IconHeader& h,
                                         const shape::Canvas& canvas);

}  // namespace unpack
