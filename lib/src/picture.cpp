#include "shapetools/picture.h"

#include <cstring>
#include <memory>

#include "shapetools/bmp.h"
#include "shapetools/png.h"

namespace pack {

namespace {

// The pixels matched by colour to an entry whose colour other entries share: how
// many each such entry took, and the picture of preferred indices that resolves
// them.
class Tally {
public:
    Tally(const shape::ColourMatcher& matcher, const IndexedImage* preferred, std::int32_t width,
          std::int32_t height)
        : palette_(matcher.palette()) {
        if (preferred != nullptr && preferred->width == width && preferred->height == height &&
            preferred->px.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            preferred_ = preferred->px.data();
    }

    // The index of the pixel at place at (counted from the top left, row by row), of
    // exactly the colour of entry taken, which other entries share.
    std::uint8_t take(std::uint8_t taken, std::size_t at) {
        if (preferred_ != nullptr) {
            const std::uint8_t p = preferred_[at];
            if (p != shape::kTransparent && palette_.pal[p] == palette_.pal[taken]) return p;
        }
        ++pixels_[taken];
        return taken;
    }

    // The colours taken, by the entry taken.
    std::vector<SharedColour> colours() const {
        std::vector<SharedColour> out;
        for (int m = 0; m < shape::kTransparent; ++m) {
            if (pixels_[m] == 0) continue;
            SharedColour c;
            c.colour = palette_.pal[m];
            c.pixels = pixels_[m];
            c.taken = static_cast<std::uint8_t>(m);
            for (int k = 0; k < shape::kTransparent; ++k)
                if (k != m && palette_.pal[k] == c.colour) c.others.push_back(static_cast<std::uint8_t>(k));
            out.push_back(std::move(c));
        }
        return out;
    }

private:
    const shape::Palette& palette_;
    const std::uint8_t* preferred_ = nullptr;
    std::uint32_t pixels_[shape::MAX_COLORS] = {};
};

// Whether the colour matched to index is exactly that entry's colour, which other
// entries share (for the entries of an indexed picture's palette).
bool is_shared(const shape::ColourMatcher& matcher, int index, int red, int green, int blue) {
    if (index == shape::kTransparent || !matcher.shared(index)) return false;
    const shape::Rgb c = matcher.palette().pal[index];
    return c.R == red && c.G == green && c.B == blue;
}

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

// After match_rows over the same pixels: finds those matched to an entry that
// other entries share whose colour is exactly that entry's, and hands them to the
// tally. Kept out of the matching loop, which it would slow; most pixels cost a
// look-up of their index.
template <int kBytes, bool kRgb = false>
void tally_rows(const std::uint8_t* first, std::ptrdiff_t step, std::int32_t width, std::int32_t rows,
                bool bottom_up, std::uint8_t* out, const shape::ColourMatcher& matcher, Tally& tally) {
    bool shared[shape::MAX_COLORS];
    bool any = false;
    for (int k = 0; k < shape::MAX_COLORS; ++k) {
        shared[k] = k != shape::kTransparent && matcher.shared(k);
        any = any || shared[k];
    }
    if (!any) return;
    const shape::Palette& palette = matcher.palette();
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* p = first + r * step;
        const std::ptrdiff_t row_start = std::ptrdiff_t{bottom_up ? rows - 1 - r : r} * width;
        std::uint8_t* dst = out + row_start;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t m = dst[x];
            if (!shared[m]) continue;
            const std::uint8_t* q = p + std::ptrdiff_t{x} * kBytes;
            const shape::Rgb c = palette.pal[m];
            if (c.R == q[kRgb ? 0 : 2] && c.G == q[1] && c.B == q[kRgb ? 2 : 0])
                dst[x] = tally.take(m, static_cast<std::size_t>(row_start + x));
        }
    }
}

// What each entry of an indexed picture's palette gives, decided once for all its
// pixels.
struct EntryTable {
    std::uint8_t to[shape::MAX_COLORS] = {};
    // Matched by colour to a colour other entries share.
    bool shared[shape::MAX_COLORS] = {};
    bool any_shared = false;
};

// The entries of a picture's palette: colours (black past entries), alpha (0 for
// transparent, anything else opaque).
EntryTable entry_table(const shape::Rgb (&colours)[shape::MAX_COLORS],
                       const std::uint8_t (&alpha)[shape::MAX_COLORS], int entries,
                       const shape::ColourMatcher& matcher) {
    const shape::Palette& palette = matcher.palette();
    EntryTable t;
    for (int k = 0; k < shape::MAX_COLORS; ++k) {
        const shape::Rgb c = colours[k];
        if (k < entries && alpha[k] != 0 && c == palette.pal[k]) {
            t.to[k] = static_cast<std::uint8_t>(k);
        } else if (alpha[k] == 0 || c == palette.key) {
            t.to[k] = shape::kTransparent;
        } else {
            const int m = shape::match_colour(matcher, c.R, c.G, c.B);
            t.to[k] = static_cast<std::uint8_t>(m);
            t.shared[k] = is_shared(matcher, m, c.R, c.G, c.B);
            t.any_shared = t.any_shared || t.shared[k];
        }
    }
    return t;
}

// The n pixels of entries src through the table into out; with written (run-length
// data), a pixel of written 0 is transparent.
void map_entries(const std::uint8_t* src, const std::uint8_t* written, std::size_t n,
                 const EntryTable& t, Tally& tally, std::uint8_t* out) {
    if (!t.any_shared && written == nullptr) {
        for (std::size_t i = 0; i < n; ++i) out[i] = t.to[src[i]];
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t v = src[i];
        if (written != nullptr && written[i] == 0)
            out[i] = shape::kTransparent;
        else
            out[i] = t.shared[v] ? tally.take(t.to[v], i) : t.to[v];
    }
}

// Makes image a picture of width x height, its pixels to be written; returns how many.
std::size_t start_image(IndexedImage& image, std::int32_t width, std::int32_t height) {
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    image.width = width;
    image.height = height;
    image.px.resize(pixels);
    image.shared.clear();
    return pixels;
}

shape::Error read_png(shape::ByteSpan file, const shape::ColourMatcher& matcher, IndexedImage& image,
                      const IndexedImage* preferred) {
    shape::PngImage png;
    if (shape::Error e = shape::decode_png(file, png)) return e;
    Tally tally(matcher, preferred, png.width, png.height);
    const std::size_t pixels = start_image(image, png.width, png.height);
    if (png.indexed) {
        const EntryTable t = entry_table(png.palette, png.index_alpha, png.palette_entries, matcher);
        map_entries(png.pixels.data(), nullptr, pixels, t, tally, image.px.data());
    } else {
        // A PNG's alpha is always in use: alpha 0 is transparent, any other opaque.
        match_rows<4, true, true>(png.pixels.data(), std::ptrdiff_t{4} * png.width, png.width,
                                  png.height, false, image.px.data(), matcher);
        tally_rows<4, true>(png.pixels.data(), std::ptrdiff_t{4} * png.width, png.width, png.height, false,
                            image.px.data(), matcher, tally);
    }
    image.shared = tally.colours();
    return {};
}

}  // namespace

shape::Error read_bmp(shape::ByteSpan file, const shape::ColourMatcher& matcher, IndexedImage& image,
                      const IndexedImage* preferred) {
    if (shape::is_png(file)) return read_png(file, matcher, image, preferred);
    shape::BmpFormat format;
    if (shape::Error e = shape::read_bmp_format(file, format)) return e;
    Tally tally(matcher, preferred, format.width, format.rows);
    const std::size_t pixels = start_image(image, format.width, format.rows);
    const std::ptrdiff_t step = std::ptrdiff_t{4} * format.width;
    switch (format.coding) {
        case shape::PixelCoding::kPlainBgr24:
            // Matched where the rows lie in the file, bottom row first.
            match_rows<3, false>(file.data() + format.data_offset,
                                 static_cast<std::ptrdiff_t>(shape::bmp_stride(format.width, 24)),
                                 format.width, format.rows, true, image.px.data(), matcher);
            tally_rows<3>(file.data() + format.data_offset,
                                 static_cast<std::ptrdiff_t>(shape::bmp_stride(format.width, 24)), format.width,
                          format.rows, true, image.px.data(), matcher, tally);
            break;
        case shape::PixelCoding::kIndexed:
        case shape::PixelCoding::kRle8:
        case shape::PixelCoding::kRle4: {
            // A colour table has no alpha: every entry is opaque.
            shape::Rgb colours[shape::MAX_COLORS];
            std::uint8_t alpha[shape::MAX_COLORS];
            for (int k = 0; k < shape::MAX_COLORS; ++k) {
                colours[k] = {format.table[k][2], format.table[k][1], format.table[k][0]};
                alpha[k] = 255;
            }
            const EntryTable t = entry_table(colours, alpha, format.table_entries, matcher);
            const bool run_length = format.coding != shape::PixelCoding::kIndexed;
            // Every index (and for run-length data every flag) is written by the
            // decoder: no need to clear the buffers first.
            const auto indices = std::make_unique_for_overwrite<std::uint8_t[]>(pixels);
            const auto written = run_length ? std::make_unique_for_overwrite<std::uint8_t[]>(pixels) : nullptr;
            shape::decode_bmp_indices(file, format, indices.get(), written.get());
            map_entries(indices.get(), written.get(), pixels, t, tally, image.px.data());
            break;
        }
        default: {
            // Every pixel is written by the decoder: no need to clear the buffer first.
            const auto bgra = std::make_unique_for_overwrite<std::uint8_t[]>(4 * pixels);
            shape::AlphaUse alpha = shape::AlphaUse::kNone;
            shape::decode_bmp_pixels(file, format, bgra.get(), alpha);
            if (alpha == shape::AlphaUse::kZeroIsTransparent)
                match_rows<4, true>(bgra.get(), step, format.width, format.rows, false, image.px.data(),
                                    matcher);
            else
                match_rows<4, false>(bgra.get(), step, format.width, format.rows, false, image.px.data(),
                                     matcher);
            tally_rows<4>(bgra.get(), step, format.width, format.rows, false, image.px.data(), matcher, tally);
            break;
        }
    }
    image.shared = tally.colours();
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
