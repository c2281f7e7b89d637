// Shape-file bytes through the unpacker's whole run: offset table, header checks,
// decoding and bitmap writing, as the icondump program does it.
//
// A plain model of the same rules, written from the file format and working on the
// bytes in memory, says which icons are extracted and what every bitmap holds; the
// run must write exactly those bitmaps, byte for byte, and the index file that
// lists them. No bitmap may be larger than 54 bytes of header and 600 rows of an
// 800-pixel stride. The outputs are removed after each input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/binary_file.h"
#include "shape/palette.h"
#include "shape/shape_file.h"
#include "unpack/icondump.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kW = shape::kCanvasWidth;
constexpr int kH = shape::kCanvasHeight;
constexpr std::size_t kMaxStride = (3 * kW + 3) / 4 * 4;
constexpr std::size_t kMaxBitmap = 54 + kMaxStride * kH;

// Work allowed for one input: icons extracted, pixels written, and icons counted
// beyond the table entries the file holds (all of them at offset 0, each one like
// the next). An input beyond it is passed over, since it shows nothing a smaller
// one cannot; the limit of 5000 icons is shown by the test suite instead.
constexpr int kMaxExtracted = 64;
constexpr std::int64_t kMaxPixels = std::int64_t{kW} * kH;
constexpr std::int64_t kMaxEntriesPastEnd = 256;

std::int32_t le32(const std::uint8_t* p) { return host::get_i32(p); }

struct Header {
    int width = 0;
    int height = 0;
    std::int32_t xmin = 0, ymin = 0, ymax = 0;
};

// The header of the icon at offset, when the file holds all 24 of its bytes.
bool header_at(const std::uint8_t* data, std::size_t size, std::int64_t offset, Header& h) {
    if (offset < 0 || offset + 24 > static_cast<std::int64_t>(size)) return false;
    const std::uint8_t* p = data + offset;
    h.height = host::get_u16(p) + 1;
    h.width = host::get_u16(p + 2) + 1;
    h.xmin = le32(p + 8);
    h.ymin = le32(p + 12);
    h.ymax = le32(p + 20);
    return true;
}

bool extracted(const Header& h) {
    return h.xmin >= -99 && h.xmin <= 800 && h.ymin >= -99 && h.ymin <= 600 && h.width <= kW &&
           h.height <= kH;
}

// Plays the line code at pos onto canvas (kW x kH, cleared to 255) as the decoder
// must: rows from ymin (or from 0 for a negative ymin) to ymax, but never past row
// 599; columns from xmin (or 0); pixels right of column 799 dropped; end of file
// ends a line; a colour byte missing at the end counts as 255.
void model_decode(const std::uint8_t* data, std::size_t size, std::size_t pos, const Header& h,
                  std::vector<std::uint8_t>& canvas) {
    auto next = [&]() -> int { return pos < size ? data[pos++] : -1; };
    const std::int64_t first = h.ymin >= 0 ? h.ymin : 0;
    const std::int64_t last = h.ymin >= 0 ? std::int64_t{h.ymax} : std::int64_t{h.ymax} - h.ymin;
    const std::int64_t last_row = std::min<std::int64_t>(last, kH - 1);
    const int start = h.xmin >= 0 ? h.xmin : 0;
    std::int64_t y = first;
    int x = start;
    auto put = [&](int v) {
        if (x >= kW) return;
        if (y < kH) canvas[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>(v);
        ++x;
    };
    do {
        const int b = next();
        if (b == 1) {
            const int k = next();
            for (int i = 0; i < k; ++i) put(255);
        } else if (b <= 0) {
            x = start;
            ++y;
        } else if (b % 2 == 0) {
            int c = next();
            if (c < 0) c = 255;
            for (int i = 0; i < b / 2; ++i) put(c);
        } else {
            for (int i = 0; i < (b - 1) / 2; ++i) {
                int c = next();
                put(c < 0 ? 255 : c);
            }
        }
    } while (y <= last_row);
}

// The bitmap file of the top-left width x height cells of canvas.
Bytes model_bitmap(const std::vector<std::uint8_t>& canvas, int width, int height) {
    static const shape::Palette palette = shape::default_palette();
    const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
    const std::size_t image = stride * static_cast<std::size_t>(height);
    Bytes b(54 + image, 0);
    b[0] = 'B';
    b[1] = 'M';
    host::put_i32(b.data() + 2, static_cast<std::int32_t>(54 + image));
    host::put_i32(b.data() + 10, 54);
    host::put_i32(b.data() + 14, 40);
    host::put_i32(b.data() + 18, width);
    host::put_i32(b.data() + 22, height);
    host::put_u16(b.data() + 26, 1);
    host::put_u16(b.data() + 28, 24);
    host::put_i32(b.data() + 34, static_cast<std::int32_t>(image));
    std::uint8_t* out = b.data() + 54;
    for (int y = height - 1; y >= 0; --y, out += stride) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = canvas[static_cast<std::size_t>(y) * kW + x];
            const shape::Rgb c = v == 255 ? palette.key : palette.pal[v];
            out[3 * x] = c.B;
            out[3 * x + 1] = c.G;
            out[3 * x + 2] = c.R;
        }
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What the run must give: the count as the program uses it, the offsets, and
    // for each icon either its bitmap or a skipped line.
    std::int32_t count = size >= 8 ? le32(data + 4) : 0;
    const auto entries_held = static_cast<std::int64_t>(size >= 8 ? (size - 8) / 8 : 0);
    if (count > entries_held + kMaxEntriesPastEnd) return 0;
    if (count > unpack::kMaxIcons) count = unpack::kMaxIcons;
    std::vector<Header> headers;
    std::vector<std::int64_t> offsets;
    std::vector<bool> take;
    int taken = 0;
    std::int64_t pixels = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int64_t entry = shape::table_entry_pos(i);
        const std::int64_t offset =
            entry + 4 <= static_cast<std::int64_t>(size) ? le32(data + entry) : 0;
        Header h;
        const bool ok = header_at(data, size, offset, h) && extracted(h);
        headers.push_back(h);
        offsets.push_back(offset);
        take.push_back(ok);
        if (ok) {
            ++taken;
            pixels += std::int64_t{h.width} * h.height;
        }
    }
    if (taken > kMaxExtracted || pixels > kMaxPixels) return 0;

    fuzz::put_file("in.shp", data, size);
    const int status = unpack::icondump("in.shp", "out", nullptr);
    fuzz::check(status == unpack::kDone, "status");

    std::map<std::string, Bytes> expected;
    std::string index = ";An index file generated by ICONDUMP\r\n;SHP= in.shp  PALETTE= default\r\n";
    static std::vector<std::uint8_t> canvas(static_cast<std::size_t>(kW) * kH);
    for (std::size_t i = 0; i < take.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        char name[32];
        if (!take[i]) {
            std::snprintf(name, sizeof name, ";#%d was skipped", number);
            index += std::string(name) + "\r\n";
            continue;
        }
        std::snprintf(name, sizeof name, "out%04d.bmp", number);
        index += std::string(name) + "\r\n";
        std::fill(canvas.begin(), canvas.end(), std::uint8_t{255});
        model_decode(data, size, static_cast<std::size_t>(offsets[i]) + 24, headers[i], canvas);
        expected[name] = model_bitmap(canvas, headers[i].width, headers[i].height);
    }

    // Exactly the expected files, and nothing else left by the run.
    std::size_t seen = 0;
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        const std::string name = e.path().filename().string();
        if (name == "in.shp") continue;
        if (name == "out.idx") {
            const Bytes got = fuzz::get_file(e.path().string().c_str());
            fuzz::check(std::string(got.begin(), got.end()) == index, "index file");
            continue;
        }
        const auto it = expected.find(name);
        fuzz::check(it != expected.end(), "a file that should not be there");
        const std::uintmax_t length = fs::file_size(e.path());
        fuzz::check(length <= kMaxBitmap, "bitmap larger than the canvas");
        fuzz::check(fuzz::get_file(e.path().string().c_str()) == it->second, "bitmap bytes");
        ++seen;
    }
    fuzz::check(seen == expected.size(), "a bitmap is missing");
    fuzz::check(fs::exists("out.idx"), "no index file");

    for (const auto& [name, bytes] : expected) std::remove(name.c_str());
    std::remove("out.idx");
    return 0;
}
