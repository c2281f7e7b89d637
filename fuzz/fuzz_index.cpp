// Index-file bytes through the packer's whole run: both passes over the index file,
// one bitmap read and one icon encoded per entry, the icons appended through the
// working file and the offset table filled in, as the iconpack program does it.
//
// A few small bitmaps lie in the scratch directory, so that names can hit them.
// A plain model of the index file's text mode (CR dropped, Ctrl-Z ends the file,
// reads of at most 126 characters, ';' comments, the newline cut, a name ending at
// a NUL byte) gives the entries; the shape file must then hold exactly the icons of
// the first 1000 of them, each as the encoder makes it from the bitmap read for it,
// behind an offset table that points at each one.
//
// Names are kept inside the scratch directory: '/' and '\' become '_', and so does
// '~', so that no entry names the working file the run itself rewrites.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/binary_file.h"
#include "host/console.h"
#include "pack/packer.h"
#include "shape/colour_matcher.h"
#include "shape/shape_file.h"

namespace host {

// The running names go to the console, which would flood the fuzzer's output: they
// are formatted and dropped.
void console_printf(const char* fmt, ...) {
    char buf[256];
    std::va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
}

}  // namespace host

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void put_le(Bytes& b, std::int32_t v) {
    std::uint8_t le[4];
    host::put_i32(le, v);
    b.insert(b.end(), le, le + 4);
}

// An uncompressed 24-bit bitmap of palette indices (row by row, top first).
Bytes bitmap(int width, int height, const std::vector<int>& idx) {
    const shape::Palette p = shape::default_palette();
    const int stride = (3 * width + 3) / 4 * 4;
    Bytes b = {'B', 'M'};
    put_le(b, 54 + stride * height);
    put_le(b, 0);
    put_le(b, 54);
    put_le(b, 40);
    put_le(b, width);
    put_le(b, height);
    b.insert(b.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i) put_le(b, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const int v = idx[static_cast<std::size_t>(y * width + x)];
            const shape::Rgb c = v == 255 ? p.key : p.pal[v];
            b.insert(b.end(), {c.B, c.G, c.R});
        }
        b.resize(b.size() + static_cast<std::size_t>(stride - 3 * width), 0);
    }
    return b;
}

const std::set<std::string>& bitmaps() {
    static const std::set<std::string> names = [] {
        fuzz::scratch_dir();
        auto put = [](const char* name, const Bytes& b) { fuzz::put_file(name, b.data(), b.size()); };
        put("a.bmp", bitmap(3, 2, {0, 255, 15, 255, 255, 1}));
        put("b.bmp", bitmap(1, 1, {7}));
        std::vector<int> wide;
        for (int i = 0; i < 20 * 3; ++i) wide.push_back(i % 7 == 3 ? 255 : i / 9);
        put("wide.bmp", bitmap(20, 3, wide));
        Bytes bad = bitmap(2, 2, {1, 2, 3, 4});
        host::put_i32(bad.data() + 22, -2);  // a height the reader refuses
        put("bad.bmp", bad);
        return std::set<std::string>{"a.bmp", "b.bmp", "wide.bmp", "bad.bmp"};
    }();
    return names;
}

// The entry names of an index file, in order, read the way the packer reads it.
std::vector<std::string> entries_of(const Bytes& text) {
    std::string chars;
    for (std::uint8_t c : text) {
        if (c == 0x1A) break;
        if (c != '\r') chars.push_back(static_cast<char>(c));
    }
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < chars.size()) {
        std::size_t end = pos;
        while (end < chars.size() && end - pos < pack::kIndexLineSize - 1) {
            if (chars[end++] == '\n') break;
        }
        std::string piece = chars.substr(pos, end - pos);
        pos = end;
        if (piece[0] == ';') continue;
        std::string name = piece.substr(0, piece.find('\0'));
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(name);
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::set<std::string>& present = bitmaps();
    Bytes text(data, data + size);
    for (std::uint8_t& c : text)
        if (c == '/' || c == '\\' || c == '~') c = '_';
    std::remove("out.shp");
    std::remove(pack::kWorkingFile);
    fuzz::put_file("in.idx", text.data(), text.size());

    // The model first, while the directory holds only the input and the bitmaps.
    std::vector<std::string> names = entries_of(text);
    if (names.size() > static_cast<std::size_t>(pack::kMaxIcons)) names.resize(pack::kMaxIcons);
    const auto total = static_cast<std::int32_t>(names.size());
    Bytes expected = {'1', '.', '1', '0'};
    put_le(expected, total);
    std::vector<Bytes> icons;
    {
        static const shape::ColourMatcher matcher{shape::default_palette()};
        auto model = std::make_unique<pack::PackState>();
        for (const std::string& name : names) {
            pack::read_bmp(name.c_str(), model->canvas, model->dims, matcher);
            icons.push_back(pack::encode_icon(model->canvas, model->dims));
        }
    }
    std::int32_t offset = shape::kTableOffset + shape::kTableEntrySize * total;
    for (const Bytes& icon : icons) {
        put_le(expected, offset);
        put_le(expected, 0);
        offset += static_cast<std::int32_t>(icon.size());
    }
    for (const Bytes& icon : icons) expected.insert(expected.end(), icon.begin(), icon.end());

    auto state = std::make_unique<pack::PackState>();
    const int status = pack::pack_index("out.shp", "in.idx", nullptr, *state);
    fuzz::check(status == pack::kPacked, "status");
    fuzz::check(fuzz::get_file("out.shp") == expected, "shape file");
    if (total > 0) {
        Bytes working = {'1', '.', '1', '0'};
        put_le(working, 1);
        put_le(working, pack::kWorkingHeadSize);
        put_le(working, 0);
        working.insert(working.end(), icons.back().begin(), icons.back().end());
        fuzz::check(fuzz::get_file(pack::kWorkingFile) == working, "working file");
    }
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        const std::string name = e.path().filename().string();
        fuzz::check(present.count(name) == 1 || name == "in.idx" || name == "out.shp" ||
                        name == pack::kWorkingFile,
                    "a file left that should not be there");
    }
    return 0;
}
