// What other programs make of PNG files, for the tests that compare with them:
// Pillow's reading of a file, written beside it, and the form a file's header
// gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace testing_support {

// The first python3 on PATH that has Pillow, or empty; looked for once.
inline const std::string& pillow_python() {
    static const std::string python = python_with_pillow();
    return python;
}

// The header's bit depth, colour type and interlace method, as "16/6/1".
inline std::string png_form(const Bytes& png) {
    if (png.size() < 29) return "none";
    return std::to_string(png[24]) + "/" + std::to_string(png[25]) + "/" + std::to_string(png[28]);
}

// Python that writes Pillow's reading of each file named on its command line: NAME.ref
// holds "width height n\n", the n indices of a palette image and the RGBA pixels.
// 16-bit grey, which Pillow keeps at 16 bits, is cut to its top byte here, with
// alpha 0 for exactly the tRNS value.
inline const char* const kPillowReference = R"(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    im.load()
    if im.mode in ('I', 'I;16', 'I;16B'):
        key = im.info.get('transparency')
        rgba = b''.join(bytes((v >> 8,) * 3 + (0 if v == key else 255,)) for v in im.getdata())
    else:
        rgba = im.convert('RGBA').tobytes()
    idx = im.tobytes() if im.mode == 'P' else b''
    open(path + '.ref', 'wb').write(b'%d %d %d\n' % (im.width, im.height, len(idx)) + idx + rgba)
)";

struct PngReference {
    int width = 0, height = 0;
    Bytes indices;  // of a palette image, where the reader gives them
    Bytes rgba;
};

// Reads a NAME.ref file kPillowReference wrote.
inline PngReference read_png_reference(const std::filesystem::path& file) {
    const Bytes b = read_file(file);
    const std::string text(b.begin(), b.end());
    PngReference r;
    std::size_t n = 0;
    std::istringstream(text) >> r.width >> r.height >> n;
    const auto at = static_cast<std::ptrdiff_t>(text.find('\n') + 1);
    r.indices.assign(b.begin() + at, b.begin() + at + static_cast<std::ptrdiff_t>(n));
    r.rgba.assign(b.begin() + at + static_cast<std::ptrdiff_t>(n), b.end());
    return r;
}

}  // namespace testing_support
