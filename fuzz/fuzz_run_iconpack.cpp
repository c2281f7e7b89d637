// Index-file bytes through iconpack's whole run (cli::pack_index), on files in a
// scratch directory: both passes over the index file, one bitmap read and one icon
// encoded per entry, the icons appended through the working file, the offset table
// filled in and the shape file put in place.
//
// A few small bitmaps of several forms lie in the scratch directory, so that names
// can hit them. The plain model of the text mode (text_model.h) gives the entries;
// the shape file must then hold exactly the icons of the first 1000 of them, each
// as the packer's routines make it from the bitmap read for it, behind an offset
// table that points at each one; the working file holds the last icon; no other
// file is left; and the run's status says whether every entry was packed from its
// own bitmap.
//
// Names are kept inside the scratch directory: '/' and '\' become '_', and so does
// '~', so that no entry names the working file the run itself rewrites.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "iconpack.h"
#include "fuzz_files.h"
#include "shapetools/picture.h"
#include "shapetools/encoder.h"
#include "classic/packer.h"
#include "shapetools/bytes.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/palette.h"
#include "shapetools/shape_file.h"
#include "support/bmp_fixture.h"
#include "support/bmp_forms.h"
#include "text_model.h"

namespace {

namespace fs = std::filesystem;
using fuzz::check;
using Bytes = std::vector<std::uint8_t>;

// The bitmaps in the scratch directory, written on first use.
const std::set<std::string>& bitmaps() {
    static const std::set<std::string> names = [] {
        fuzz::scratch_dir();
        fuzz::put_file("a.bmp", testing_support::bmp_of_indices(3, 2, {0, 255, 15, 255, 255, 1}));
        fuzz::put_file("b.bmp", testing_support::bmp_of_indices(1, 1, {7}));
        std::vector<int> wide;
        for (int i = 0; i < 20 * 3; ++i) wide.push_back(i % 7 == 3 ? 255 : i / 9);
        fuzz::put_file("wide.bmp", testing_support::bmp_of_indices(20, 3, wide));
        Bytes bad = testing_support::bmp_of_indices(2, 2, {1, 2, 3, 4});
        shape::put_i32(bad.data() + 18, 0);  // a width the reader refuses
        fuzz::put_file("bad.bmp", bad);
        // Other forms: top-down rows, and run-length coded.
        bmp_forms::Image im{5, 4, {}};
        for (int k = 0; k < 20; ++k)
            im.px.push_back(k % 6 == 0 ? bmp_forms::Pixel{255, 225, 225} : bmp_forms::Pixel{
                                             static_cast<std::uint8_t>(40 * (k % 5)), 0, 200});
        bmp_forms::Form top;
        top.top_down = true;
        fuzz::put_file("top.bmp", bmp_forms::encode(im, top));
        bmp_forms::Form rle;
        rle.bits = 8;
        rle.compression = 1;
        fuzz::put_file("rle.bmp", bmp_forms::encode(im, rle));
        return std::set<std::string>{"a.bmp", "b.bmp", "wide.bmp", "bad.bmp", "top.bmp", "rle.bmp"};
    }();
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
    fuzz::put_file("in.idx", text);

    // The model first, while the directory holds only the input and the bitmaps.
    static fuzz::model::TextModel* reads = new fuzz::model::TextModel;
    reads->read(text.data(), text.size());
    std::vector<std::string> names;
    std::size_t entries = 0;
    for (std::size_t i = 0; i < reads->reads(); ++i) {
        if (!reads->entry(i)) continue;
        if (++entries <= static_cast<std::size_t>(pack::kMaxIcons)) names.emplace_back(reads->name(i));
    }
    // Every entry packed from its own bitmap, none left out.
    bool all_packed = entries <= static_cast<std::size_t>(pack::kMaxIcons);
    const auto total = static_cast<std::int32_t>(names.size());
    Bytes expected = {'1', '.', '1', '0'};
    shape::append_i32(expected, total);
    std::vector<Bytes> icons;
    {
        static const shape::ColourMatcher matcher{shape::default_palette()};
        // The packer's canvas, never cleared, encoded from as a whole every time.
        auto canvas = std::make_unique<shape::Canvas>();
        pack::Dimensions dims;
        for (const std::string& name : names) {
            pack::IndexedImage image;
            if (pack::read_bmp(fuzz::get_file(name.c_str()), matcher, image).ok())
                pack::put_on_canvas(image, *canvas, dims);
            else
                all_packed = false;
            icons.push_back(pack::cvt_to_shp(*canvas, dims));
        }
    }
    std::int32_t offset = static_cast<std::int32_t>(8 + 8 * total);
    for (const Bytes& icon : icons) {
        shape::append_i32(expected, offset);
        shape::append_i32(expected, 0);
        offset += static_cast<std::int32_t>(icon.size());
    }
    for (const Bytes& icon : icons) expected.insert(expected.end(), icon.begin(), icon.end());

    auto state = std::make_unique<pack::PackState>();
    const int status = cli::pack_index("out.shp", "in.idx", nullptr, *state);
    check(status == (all_packed ? cli::kIconpackPacked : cli::kIconpackNotAllPacked), "status");
    check(fuzz::get_file("out.shp") == expected, "shape file");
    if (total > 0) {
        Bytes working = {'1', '.', '1', '0'};
        shape::append_i32(working, 1);
        shape::append_i32(working, 16);
        shape::append_i32(working, 0);
        working.insert(working.end(), icons.back().begin(), icons.back().end());
        check(fuzz::get_file(pack::kWorkingFile) == working, "working file");
    } else {
        check(!fs::exists(pack::kWorkingFile), "a working file without an entry");
    }
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        const std::string name = e.path().filename().string();
        check(present.count(name) == 1 || name == "in.idx" || name == "out.shp" || name == pack::kWorkingFile,
              "a file left that should not be there");
    }
    return 0;
}
