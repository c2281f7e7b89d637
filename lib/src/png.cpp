// PNG decoding and encoding through libspng, on bytes in memory.
#include "shapetools/png.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace shape {

namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Limits on ancillary chunks: the data of one chunk (for compressed text and colour
// profiles, after inflating), and all chunk data libspng keeps. A colour profile or
// a page of text takes far less; a file beyond them is refused before its pixels
// are touched. The image data is bounded by the image size limit instead.
constexpr std::size_t kChunkLimit = std::size_t{4} << 20;
constexpr std::size_t kChunkCacheLimit = std::size_t{8} << 20;

// zlib level 6, zlib's own default. On sheets of icons it writes files about a tenth
// larger than level 9 in half the time, and a quarter smaller than level 3. Set here
// rather than left to libspng's default, so that the bytes written do not change
// with it.
constexpr int kCompressionLevel = 6;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

std::uint32_t get_u32be(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The size the header gives, as text. Only called once libspng has read the header,
// which lies at a fixed place after the signature.
std::string header_size(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 24) return "of unknown size";
    return std::to_string(get_u32be(bytes.data() + 16)) + " x " +
           std::to_string(get_u32be(bytes.data() + 20));
}

// A libspng error code as an error: what went wrong, the reason in plain words, and
// libspng's own code.
Error png_error(int err, std::span<const std::uint8_t> bytes) {
    switch (err) {
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT:
            return {Errc::kTooLarge,
                    "it is " + header_size(bytes) + ", larger than " + std::to_string(kPngMaxWidth) + " x " +
                        std::to_string(kPngMaxHeight),
                    err};
        case SPNG_EWIDTH:
        case SPNG_EHEIGHT:
            return {Errc::kDamaged, "its header gives an impossible size, " + header_size(bytes), err};
        case SPNG_IO_EOF:
        case SPNG_EIDAT_TOO_SHORT:
            return {Errc::kTruncated, "its data is cut short", err};
        case SPNG_ECHUNK_CRC:
            return {Errc::kDamaged, "it is damaged: the checksum of a chunk does not match", err};
        case SPNG_EZLIB:
        case SPNG_EIDAT_STREAM:
            return {Errc::kDamaged, "its compressed image data is damaged", err};
        case SPNG_EFILTER:
            return {Errc::kDamaged, "its image data is damaged: a row has an unknown filter", err};
        case SPNG_ENOPLTE:
        case SPNG_ECHUNKAVAIL:
            return {Errc::kDamaged, "it is a palette image without a palette", err};
        case SPNG_ECHUNK_LIMITS:
            return {Errc::kUnsupported, "its chunks hold more data than allowed", err};
        case SPNG_EMEM:
            return {Errc::kOutOfMemory, "there is not enough memory to read it", err};
        default:
            return {Errc::kPng, spng_strerror(err), err};
    }
}

// Unpacks rows of 1-, 2- or 4-bit samples, most significant bits first, each row
// starting on a byte, to one sample a byte.
std::vector<std::uint8_t> unpack(const std::vector<std::uint8_t>& packed, int width, int height, int depth) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t row_bytes = (w * static_cast<std::size_t>(depth) + 7) / 8;
    const unsigned mask = (1u << depth) - 1;
    std::vector<std::uint8_t> out(w * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        const std::uint8_t* row = packed.data() + y * row_bytes;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t bit = x * static_cast<std::size_t>(depth);
            const unsigned shift = 8 - static_cast<unsigned>(depth) - static_cast<unsigned>(bit % 8);
            out[y * w + x] = static_cast<std::uint8_t>((row[bit / 8] >> shift) & mask);
        }
    }
    return out;
}

// Checks the layout of an image to encode: positive dimensions, rows of
// pixel_bytes * width bytes no longer than stride, and the whole span of rows
// addressable. Sets row_bytes.
bool valid_layout(int width, int height, std::size_t pixel_bytes, std::size_t stride,
                  std::size_t& row_bytes) {
    if (width <= 0 || height <= 0) return false;
    constexpr std::size_t kMax = PTRDIFF_MAX;
    if (static_cast<std::size_t>(width) > kMax / pixel_bytes) return false;
    row_bytes = static_cast<std::size_t>(width) * pixel_bytes;
    if (stride < row_bytes) return false;
    const std::size_t gaps = static_cast<std::size_t>(height) - 1;
    return gaps == 0 || stride <= (kMax - row_bytes) / gaps;
}

// Appends what the encoder writes to the vector it is given.
int append_to(spng_ctx*, void* user, void* bytes, std::size_t length) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(user);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    try {
        out.insert(out.end(), p, p + length);
    } catch (const std::bad_alloc&) {
        return SPNG_EMEM;
    }
    return 0;
}

// Encodes height rows of row_bytes each, stride apart, with the header and the
// chunks given, into out (emptied first; its memory is used again). False, with
// out empty, on any failure.
bool encode(spng_ihdr ihdr, const std::uint8_t* rows, std::size_t row_bytes, std::size_t stride, spng_plte* plte,
            spng_trns* trns, std::vector<std::uint8_t>& out) {
    out.clear();
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx || rows == nullptr) return false;
    spng_ctx* c = ctx.get();
    if (spng_set_png_stream(c, append_to, &out) != 0 ||
        spng_set_option(c, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel) != 0 ||
        spng_set_ihdr(c, &ihdr) != 0 || (plte != nullptr && spng_set_plte(c, plte) != 0) ||
        (trns != nullptr && spng_set_trns(c, trns) != 0))
        return false;
    // Row by row, so that rows need not be contiguous; the file is finished with the
    // last row.
    bool done = spng_encode_image(c, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
    for (std::uint32_t y = 0; done && y < ihdr.height; ++y) {
        const int err = spng_encode_row(c, rows + y * stride, row_bytes);
        const bool last = y + 1 == ihdr.height;
        done = last ? err == SPNG_EOI : err == 0;
    }
    if (!done) out.clear();
    return done;
}

}  // namespace

bool is_png(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kSignature && std::equal(kSignature, kSignature + 8, bytes.begin());
}

Error decode_png(std::span<const std::uint8_t> bytes, PngImage& out) {
    out = PngImage{};
    if (!is_png(bytes)) return {Errc::kNotPicture, "it is not a PNG file"};
    Context ctx(spng_ctx_new(0));
    if (!ctx) return png_error(SPNG_EMEM, bytes);
    spng_ctx* c = ctx.get();
    int err = spng_set_image_limits(c, kPngMaxWidth, kPngMaxHeight);
    if (err == 0) err = spng_set_chunk_limits(c, kChunkLimit, kChunkCacheLimit);
    if (err == 0) err = spng_set_png_buffer(c, bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    if (err == 0) err = spng_get_ihdr(c, &ihdr);
    if (err != 0) return png_error(err, bytes);

    PngImage image;
    image.width = static_cast<int>(ihdr.width);
    image.height = static_cast<int>(ihdr.height);
    image.indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
    std::fill(std::begin(image.index_alpha), std::end(image.index_alpha), std::uint8_t{255});
    if (image.indexed) {
        spng_plte plte{};
        err = spng_get_plte(c, &plte);  // reads every chunk up to the image data
        if (err != 0) return png_error(err, bytes);
        image.palette_entries = static_cast<int>(std::min<std::uint32_t>(plte.n_entries, 256));
        for (int i = 0; i < image.palette_entries; ++i)
            image.palette[i] = Rgb{plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue};
        spng_trns trns{};
        if (spng_get_trns(c, &trns) == 0) {  // fails when the file has none
            const std::uint32_t n = std::min<std::uint32_t>(trns.n_type3_entries, 256);
            std::copy(trns.type3_alpha, trns.type3_alpha + n, image.index_alpha);
        }
    }

    // Indexed images as stored (indices, packed below 8 bits); the rest as RGBA8 with
    // tRNS applied. Gamma is left alone: no SPNG_DECODE_GAMMA.
    const int fmt = image.indexed ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
    std::size_t size = 0;
    err = spng_decoded_image_size(c, fmt, &size);
    if (err != 0) return png_error(err, bytes);
    // Zeroed: libspng ORs the samples of interlaced sub-byte images into place.
    std::vector<std::uint8_t> decoded(size);
    // A colour key with bits set above the file's depth matches no pixel: it is not
    // applied (libspng would compare only its low bits, and make pixels of another
    // colour transparent).
    int flags = image.indexed ? 0 : SPNG_DECODE_TRNS;
    if (spng_trns trns{}; !image.indexed && spng_get_trns(c, &trns) == 0) {
        const unsigned top = (1u << ihdr.bit_depth) - 1;
        const bool grey = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE;
        if (grey ? trns.gray > top : (trns.red > top || trns.green > top || trns.blue > top)) flags = 0;
    }
    err = spng_decode_image(c, decoded.data(), decoded.size(), fmt, flags);
    if (err != 0) return png_error(err, bytes);
    // The chunks after the image data: the checksum of the last IDAT, and IEND. A
    // file that simply ends there has given all its pixels and is taken.
    err = spng_decode_chunks(c);
    if (err != 0 && err != SPNG_IO_EOF) return png_error(err, bytes);

    if (image.indexed && ihdr.bit_depth < 8)
        image.pixels = unpack(decoded, image.width, image.height, ihdr.bit_depth);
    else
        image.pixels = std::move(decoded);
    out = std::move(image);
    return {};
}

std::vector<std::uint8_t> encode_png_indexed(int width, int height, const std::uint8_t* indices,
                                             std::size_t stride, const Rgb (&palette)[256],
                                             const std::uint8_t (&alpha)[256]) {
    std::vector<std::uint8_t> out;
    encode_png_indexed(width, height, indices, stride, palette, alpha, out);
    return out;
}

bool encode_png_indexed(int width, int height, const std::uint8_t* indices, std::size_t stride,
                        const Rgb (&palette)[256], const std::uint8_t (&alpha)[256], std::vector<std::uint8_t>& out) {
    out.clear();
    std::size_t row_bytes = 0;
    if (!valid_layout(width, height, 1, stride, row_bytes)) return false;
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_plte plte{};
    plte.n_entries = 256;
    for (int i = 0; i < 256; ++i) {
        plte.entries[i].red = palette[i].R;
        plte.entries[i].green = palette[i].G;
        plte.entries[i].blue = palette[i].B;
        plte.entries[i].alpha = 255;
    }
    spng_trns trns{};
    for (int i = 0; i < 256; ++i) {
        trns.type3_alpha[i] = alpha[i];
        if (alpha[i] != 255) trns.n_type3_entries = static_cast<std::uint32_t>(i) + 1;
    }
    return encode(ihdr, indices, row_bytes, stride, &plte, trns.n_type3_entries > 0 ? &trns : nullptr, out);
}

std::vector<std::uint8_t> encode_png_rgb(int width, int height, const std::uint8_t* rgb, std::size_t stride) {
    std::size_t row_bytes = 0;
    if (!valid_layout(width, height, 3, stride, row_bytes)) return {};
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    std::vector<std::uint8_t> out;
    encode(ihdr, rgb, row_bytes, stride, nullptr, nullptr, out);
    return out;
}

}  // namespace shape

namespace shape {

namespace {

// Rows of contact sheets and other pictures written a band at a time: see png.h.
constexpr int kBandLevel = 1;
// The largest IDAT chunk written: a band's data is split into chunks of this size.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;
// zlib's header for a stream of 32 KB windows at level 1 (its check bits included).
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};
constexpr std::uint8_t kNoFilter[1] = {0};

void put_u32be(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

int deflate_png_band(int width, const std::uint8_t* rgb, int rows, bool last, PngBand& out) {
    out.deflated.clear();
    out.adler = static_cast<std::uint32_t>(adler32(0L, nullptr, 0));
    out.stored = 0;
    out.rows = rows;
    out.last = last;
    std::size_t row_bytes = 0;
    if (rgb == nullptr || !valid_layout(width, rows, 3, std::size_t{3} * static_cast<std::size_t>(std::max(width, 0)),
                                        row_bytes))
        return kPngEncoderFailed;
    z_stream z{};
    // Raw deflate (no zlib header or check value): PngBandWriter writes those once
    // for the whole stream.
    // zlib's state that cannot be had is memory that cannot be had, as for the
    // buffers here.
    const int init = deflateInit2(&z, kBandLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (init == Z_MEM_ERROR) throw std::bad_alloc();
    if (init != Z_OK) return kPngEncoderFailed;
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end{z};
    // Contact sheets shrink to a tenth or less; the buffer grows when need be.
    out.deflated.resize(row_bytes / 4 * static_cast<std::size_t>(rows) / 2 + 1024);
    std::size_t used = 0;
    // Compresses n bytes at p; flush applies once all are taken.
    auto feed = [&](const std::uint8_t* p, std::size_t n, int flush) {
        constexpr std::size_t kMost = std::size_t{1} << 30;  // what one call takes or gives at most
        do {
            const std::size_t take = std::min(n, kMost);
            z.next_in = const_cast<Bytef*>(p);
            z.avail_in = static_cast<uInt>(take);
            p += take;
            n -= take;
            const int f = n == 0 ? flush : Z_NO_FLUSH;
            for (;;) {
                if (out.deflated.size() - used < 64) out.deflated.resize(out.deflated.size() * 2);
                z.next_out = out.deflated.data() + used;
                const auto room = static_cast<uInt>(std::min(out.deflated.size() - used, kMost));
                z.avail_out = room;
                const int r = deflate(&z, f);
                used += room - z.avail_out;
                if (r == Z_STREAM_ERROR) return false;
                // Done when all is taken and, for a flush, all of it given out.
                if (f == Z_FINISH ? r == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
            }
        } while (n > 0);
        return true;
    };
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* row = rgb + static_cast<std::size_t>(y) * row_bytes;
        const int flush = y + 1 < rows ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        if (!feed(kNoFilter, 1, Z_NO_FLUSH) || !feed(row, row_bytes, flush)) return kPngEncoderFailed;
        out.adler = static_cast<std::uint32_t>(adler32(out.adler, kNoFilter, 1));
        out.adler = static_cast<std::uint32_t>(adler32_z(out.adler, row, row_bytes));
    }
    out.deflated.resize(used);
    out.stored = static_cast<std::uint64_t>(rows) * (row_bytes + 1);
    return 0;
}

PngBandWriter::PngBandWriter(int width, int height, Write write)
    : write_(std::move(write)), width_(width), height_(height) {}

int PngBandWriter::fail(int error) {
    if (error_ == 0) error_ = error;
    return error_;
}

int PngBandWriter::chunk(const char* type, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                         std::span<const std::uint8_t> c) {
    const std::size_t length = a.size() + b.size() + c.size();
    if (length > 0x7FFFFFFFu) return fail(kPngEncoderFailed);
    std::uint8_t head[8];
    put_u32be(head, static_cast<std::uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    for (const std::span<const std::uint8_t> part : {a, b, c})
        if (!part.empty()) crc = crc32_z(crc, part.data(), part.size());
    std::uint8_t tail[4];
    put_u32be(tail, static_cast<std::uint32_t>(crc));
    for (const std::span<const std::uint8_t> part : {std::span<const std::uint8_t>(head), a, b, c,
                                                     std::span<const std::uint8_t>(tail)})
        if (!part.empty())
            if (const int error = write_(part); error != 0) return fail(error);
    return 0;
}

int PngBandWriter::band(const PngBand& b) {
    if (error_ != 0) return error_;
    const std::uint64_t row_stored = std::uint64_t{3} * static_cast<std::uint64_t>(std::max(width_, 0)) + 1;
    if (b.rows <= 0 || b.rows > height_ - rows_ || b.last != (rows_ + b.rows == height_) || b.deflated.empty() ||
        b.stored != row_stored * static_cast<std::uint64_t>(b.rows))
        return fail(kPngEncoderFailed);
    const bool first = rows_ == 0;
    if (first) {
        std::size_t row_bytes = 0;
        if (!valid_layout(width_, height_, 3, std::size_t{3} * static_cast<std::size_t>(width_), row_bytes))
            return fail(kPngEncoderFailed);
        if (const int error = write_(std::span<const std::uint8_t>(kSignature)); error != 0) return fail(error);
        std::uint8_t ihdr[13] = {};
        put_u32be(ihdr, static_cast<std::uint32_t>(width_));
        put_u32be(ihdr + 4, static_cast<std::uint32_t>(height_));
        ihdr[8] = 8;  // bits a sample
        ihdr[9] = 2;  // RGB; compression, filter method and interlace 0
        if (chunk("IHDR", ihdr) != 0) return error_;
        adler_ = b.adler;
    } else {
        // The check value of the rows so far followed by this band's.
        if (b.stored > 0x7FFFFFFFu) return fail(kPngEncoderFailed);
        adler_ = static_cast<std::uint32_t>(adler32_combine(adler_, b.adler, static_cast<z_off_t>(b.stored)));
    }
    std::uint8_t check[4];
    put_u32be(check, adler_);
    const std::span<const std::uint8_t> data(b.deflated);
    for (std::size_t at = 0; at < data.size(); at += kIdatBytes) {
        const std::size_t n = std::min(kIdatBytes, data.size() - at);
        const bool opens = first && at == 0, ends = b.last && at + n == data.size();
        const std::span<const std::uint8_t> none;
        if (chunk("IDAT", opens ? std::span<const std::uint8_t>(kZlibHeader) : none, data.subspan(at, n),
                  ends ? std::span<const std::uint8_t>(check) : none) != 0)
            return error_;
    }
    rows_ += b.rows;
    if (b.last && chunk("IEND", {}) != 0) return error_;
    return 0;
}

}  // namespace shape
