#include "pack/bmp_reader.h"

#include <cinttypes>
#include <cstring>
#include <memory>
#include <vector>

#include "host/binary_file.h"
#include "shape/shape_file.h"

namespace pack {

std::string read_bmp_fields(FILE* f, BmpFields& fields) {
    BmpFields got;
    got.file_length = host::file_length(f);
    if (got.file_length < 0) return "its length cannot be found";
    if (got.file_length < kFieldsEnd) return "it is too short to be a bitmap";
    if (!host::seek(f, kDataOffsetField) || !host::read_i32(f, got.data_offset) ||
        !host::read_i32(f, got.header_size) || !host::read_i32(f, got.width) ||
        !host::read_i32(f, got.height))
        return "its header cannot be read";
    fields = got;
    return {};
}

std::string check_bgr24(const BmpFields& fields) {
    char why[160];
    if (fields.width < 1 || fields.width > shape::kCanvasWidth) {
        std::snprintf(why, sizeof why, "width %" PRId32 " is outside 1 to %d", fields.width,
                      shape::kCanvasWidth);
        return why;
    }
    if (fields.height < 1 || fields.height > shape::kCanvasHeight) {
        std::snprintf(why, sizeof why, "height %" PRId32 " is outside 1 to %d", fields.height,
                      shape::kCanvasHeight);
        return why;
    }
    // The last row needs only its pixels, not its padding.
    const std::int64_t end = std::int64_t{fields.data_offset} +
                             (fields.height - 1) * bgr24_stride(fields.width) +
                             std::int64_t{3} * fields.width;
    if (fields.data_offset < 0) {
        std::snprintf(why, sizeof why, "pixel data offset %" PRId32 " is negative",
                      fields.data_offset);
        return why;
    }
    if (end > fields.file_length) {
        std::snprintf(why, sizeof why,
                      "pixel data at offset %" PRId32 " needs %" PRId64
                      " bytes, the file has %" PRId64,
                      fields.data_offset, end, fields.file_length);
        return why;
    }
    return {};
}

bool load_bgr24(FILE* f, const BmpFields& fields, std::uint8_t* pixels) {
    const std::int64_t stride = bgr24_stride(fields.width);
    const std::size_t row_bytes = std::size_t{3} * static_cast<std::size_t>(fields.width);
    const auto rows = static_cast<std::size_t>(fields.height);
    // The rows lie at data offset + r * stride, the last one needing only its
    // pixels (check_bgr24 made sure they are in the file). They are taken with one
    // read of that whole span; the padding between rows is dropped, never used.
    const std::size_t span = (rows - 1) * static_cast<std::size_t>(stride) + row_bytes;
    if (!host::seek(f, fields.data_offset)) return false;
    if (span == rows * row_bytes) return host::read_bytes(f, pixels, span);
    std::vector<std::uint8_t> file_rows(span);
    if (!host::read_bytes(f, file_rows.data(), span)) return false;
    for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(pixels + r * row_bytes, file_rows.data() + r * static_cast<std::size_t>(stride),
                    row_bytes);
    return true;
}

namespace {

// The one matching loop: pixels of kBytes bytes (blue, green, red, then for 4 the
// alpha flag byte), width by rows, row r of the buffer going to canvas row
// rows - 1 - r when bottom_up, else r. With kAlpha a pixel whose alpha byte is 0 is
// transparent. A one-entry colour cache, lasting across the rows, saves the
// palette scan for every pixel that repeats the colour before it.
template <int kBytes, bool kAlpha>
void match_rows(const std::uint8_t* pixels, std::int32_t width, std::int32_t rows,
                bool bottom_up, shape::Canvas& canvas, const shape::ColourMatcher& matcher) {
    // No red value is -1, so the first pixel always goes through the palette.
    int cached_r = -1, cached_g = -1, cached_b = -1;
    std::uint8_t cached_index = 0;
    const std::uint8_t* p = pixels;
    for (std::int32_t r = 0; r < rows; ++r) {
        std::uint8_t* out = canvas.row(bottom_up ? rows - 1 - r : r);
        for (std::int32_t x = 0; x < width; ++x, p += kBytes) {
            if (kAlpha && p[3] == 0) {
                out[x] = shape::kTransparent;
                continue;
            }
            const int b = p[0], g = p[1], red = p[2];
            if (red != cached_r || g != cached_g || b != cached_b) {
                cached_r = red;
                cached_g = g;
                cached_b = b;
                cached_index = static_cast<std::uint8_t>(shape::match_colour(matcher, red, g, b));
            }
            out[x] = cached_index;
        }
    }
}

}  // namespace

void store_bgr24(const BmpFields& fields, const std::uint8_t* pixels, shape::Canvas& canvas,
                 const shape::ColourMatcher& matcher) {
    match_rows<3, false>(pixels, fields.width, fields.height, true, canvas, matcher);
}

void store_bgra(const BmpFormat& format, const std::uint8_t* pixels, AlphaUse alpha,
                shape::Canvas& canvas, const shape::ColourMatcher& matcher) {
    if (alpha == AlphaUse::kTransparent)
        match_rows<4, true>(pixels, format.width, format.rows, false, canvas, matcher);
    else
        match_rows<4, false>(pixels, format.width, format.rows, false, canvas, matcher);
}

bool read_bmp(const char* name, shape::Canvas& canvas, Dimensions& dims,
              const shape::ColourMatcher& matcher) {
    host::File f = host::File::open(name, "rb");
    if (!f) {
        std::printf("Error opening %s\n", name);
        return false;
    }
    BmpFields fields;
    BmpFormat format;
    std::string why = read_bmp_fields(f.get(), fields);
    if (why.empty()) why = read_bmp_format(f.get(), fields, format);
    std::vector<std::uint8_t> pixels;
    if (why.empty() && format.coding == PixelCoding::kLegacyBgr24) {
        // As it always was: the fields at offsets 10 to 22, each row from its own place.
        why = check_bgr24(fields);
        if (why.empty()) {
            pixels.resize(std::size_t{3} * static_cast<std::size_t>(fields.width) *
                          static_cast<std::size_t>(fields.height));
            if (!load_bgr24(f.get(), fields, pixels.data())) why = "its pixel data cannot be read";
        }
        if (why.empty()) {
            store_bgr24(fields, pixels.data(), canvas, matcher);
            dims.width = fields.width;
            dims.height = fields.height;
            return true;
        }
    } else if (why.empty()) {
        // Every pixel is written by the decoder: no need to clear the buffer first.
        const auto bgra = std::make_unique_for_overwrite<std::uint8_t[]>(
            std::size_t{4} * static_cast<std::size_t>(format.width) *
            static_cast<std::size_t>(format.rows));
        AlphaUse alpha = AlphaUse::kNone;
        why = decode_bmp_pixels(f.get(), format, bgra.get(), alpha);
        if (why.empty()) {
            store_bgra(format, bgra.get(), alpha, canvas, matcher);
            dims.width = format.width;
            dims.height = format.rows;
            return true;
        }
    }
    std::printf("Could not read bitmap %s: %s\n", name, why.c_str());
    return false;
}

}  // namespace pack
