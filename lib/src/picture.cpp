#include "shapetools/picture.h"

#include <cstring>
#include <memory>

#include "shapetools/bmp.h"
#include "shapetools/png.h"

namespace pack {

namespace {

// The one matching loop: pixels of kBytes bytes (blue, green, red, or with kRgb
// red, green, blue; then for 4 the alpha byte), width by rows, the file's row r
// (from first, step bytes apart) going to image row rows - 1 - r when bottom_up,
// else r. With kAlpha a pixel whose alpha byte is 0 is transparent. A one-entry
// colour cache, lasting across the rows, saves the look-up for every pixel that
// repeats the colour before it.
template <int kBytes, bool kAlpha, bool kRgb = false>
void match_rows(const std::uint8_t* first, std::ptrdiff_t step, std::int32_t width,
                std::int32_t rows, bool bottom_up, std::uint8_t* out,
                const shape::ColourMatcher& matcher) {
    // No red value is -1, so the first pixel always goes through the palette.
    int cached_r = -1, cached_g = -1, cached_b = -1;
    std::uint8_t cached_index = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* p = first + r * step;
        std::uint8_t* dst = out + std::ptrdiff_t{bottom_up ? rows - 1 - r : r} * width;
        for (std::int32_t x = 0; x < width; ++x, p += kBytes) {
            if (kAlpha && p[3] == 0) {
                dst[x] = shape::kTransparent;
                continue;
            }
            const int b = p[kRgb ? 2 : 0], g = p[1], red = p[kRgb ? 0 : 2];
            if (red != cached_r || g != cached_g || b != cached_b) {
                cached_r = red;
                cached_g = g;
                cached_b = b;
                cached_index = static_cast<std::uint8_t>(shape::match_colour(matcher, red, g, b));
            }
            dst[x] = cached_index;
        }
    }
}

// Makes image a picture of width x height, its pixels to be written; returns how many.
std::size_t start_image(IndexedImage& image, std::int32_t width, std::int32_t height) {
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    image.width = width;
    image.height = height;
    image.px.resize(pixels);
    return pixels;
}

// Whether an indexed picture is painted in the palette: its first 255 entries are
// the palette's own colours.
bool in_palette(const shape::PngImage& png, const shape::Palette& palette) {
    if (png.palette_entries < shape::kTransparent) return false;
    for (int i = 0; i < shape::kTransparent; ++i)
        if (!(png.palette[i] == palette.pal[i])) return false;
    return true;
}

std::string read_png(shape::ByteSpan file, const shape::ColourMatcher& matcher, IndexedImage& image) {
    shape::PngImage png;
    std::string why = shape::decode_png(file, png);
    if (!why.empty()) return why;
    const std::size_t pixels = start_image(image, png.width, png.height);
    if (png.indexed && in_palette(png, matcher.palette())) {
        // Painted in the palette: every index stays as it is, so that a colour the
        // palette holds twice keeps the entry it was painted with. Index 255 and an
        // index made fully transparent are transparent.
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t v = png.pixels[i];
            image.px[i] = png.index_alpha[v] == 0 ? shape::kTransparent : v;
        }
        return {};
    }
    const std::uint8_t* rgba = png.pixels.data();
    std::vector<std::uint8_t> expanded;
    if (png.indexed) {
        expanded.resize(4 * pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t v = png.pixels[i];
            const shape::Rgb c = png.palette[v];
            std::uint8_t* out = &expanded[4 * i];
            out[0] = c.R;
            out[1] = c.G;
            out[2] = c.B;
            out[3] = png.index_alpha[v];
        }
        rgba = expanded.data();
    }
    // A PNG's alpha is always in use: alpha 0 is transparent, any other opaque.
    match_rows<4, true, true>(rgba, std::ptrdiff_t{4} * png.width, png.width, png.height, false,
                              image.px.data(), matcher);
    return {};
}

}  // namespace

std::string read_bmp(shape::ByteSpan file, const shape::ColourMatcher& matcher,
                     IndexedImage& image) {
    if (shape::is_png(file)) return read_png(file, matcher, image);
    shape::BmpFormat format;
    std::string why = shape::read_bmp_format(file, format);
    if (!why.empty()) return why;
    const std::size_t pixels = start_image(image, format.width, format.rows);
    if (format.coding == shape::PixelCoding::kPlainBgr24) {
        // Matched where the rows lie in the file, bottom row first. The format was
        // read whole, so the width is the canvas's at most and its stride small.
        match_rows<3, false>(file.data() + format.data_offset,
                             static_cast<std::ptrdiff_t>(shape::bmp_stride(format.width, 24)),
                             format.width, format.rows, true, image.px.data(), matcher);
        return {};
    }
    // Every pixel is written by the decoder: no need to clear the buffer first.
    const auto bgra = std::make_unique_for_overwrite<std::uint8_t[]>(4 * pixels);
    shape::AlphaUse alpha = shape::AlphaUse::kNone;
    shape::decode_bmp_pixels(file, format, bgra.get(), alpha);
    const std::ptrdiff_t step = std::ptrdiff_t{4} * format.width;
    if (alpha == shape::AlphaUse::kZeroIsTransparent)
        match_rows<4, true>(bgra.get(), step, format.width, format.rows, false, image.px.data(), matcher);
    else
        match_rows<4, false>(bgra.get(), step, format.width, format.rows, false, image.px.data(), matcher);
    return {};
}

void put_on_canvas(const IndexedImage& image, shape::Canvas& canvas, Dimensions& dims) {
    for (std::int32_t y = 0; y < image.height; ++y)
        std::memcpy(canvas.row(y), image.px.data() + std::ptrdiff_t{y} * image.width,
                    static_cast<std::size_t>(image.width));
    dims.width = image.width;
    dims.height = image.height;
}

}  // namespace pack
