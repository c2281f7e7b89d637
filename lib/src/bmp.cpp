#include "shapetools/bmp.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace shape {

namespace {

// The fields of the file header and the start of every information header.
constexpr std::int64_t kDataOffsetField = 10;
constexpr std::int64_t kHeaderSizeField = 14;

enum class HeaderFamily { kCore, kOs2, kWindows, kOther };

HeaderFamily family_of(std::int32_t size) {
    switch (size) {
        case kCoreHeaderSize: return HeaderFamily::kCore;
        case kOs2ShortHeaderSize:
        case kOs2HeaderSize: return HeaderFamily::kOs2;
        case kInfoHeaderSize:
        case kV2HeaderSize:
        case kV3HeaderSize:
        case kV4HeaderSize:
        case kV5HeaderSize: return HeaderFamily::kWindows;
        default: return HeaderFamily::kOther;
    }
}

std::string format_text(const char* fmt, auto... args) {
    char why[200];
    std::snprintf(why, sizeof why, fmt, args...);
    return why;
}

// The fields of the information header h (size bytes of it are there).
struct InfoFields {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bits = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t image_size = 0;
    std::uint32_t colours_used = 0;
};

InfoFields parse_info(const std::uint8_t* h, std::int32_t size) {
    InfoFields info;
    if (size == kCoreHeaderSize) {
        info.width = get_u16(h + 4);
        info.height = get_u16(h + 6);
        info.bits = get_u16(h + 10);
        return info;
    }
    info.width = get_i32(h + 4);
    info.height = get_i32(h + 8);
    info.bits = get_u16(h + 14);
    // A shortened OS/2 2.x header leaves out the fields past its end: they are 0.
    if (size >= 20) info.compression = get_u32(h + 16);
    if (size >= 24) info.image_size = get_u32(h + 20);
    if (size >= 36) info.colours_used = get_u32(h + 32);
    return info;
}

// Why a compression value of this header family is refused, or empty.
std::string check_compression(HeaderFamily family, std::uint32_t c) {
    if (family == HeaderFamily::kOs2) {
        if (c == kBiRgb || c == kBiRle8 || c == kBiRle4) return {};
        if (c == 3) return "it is OS/2 Huffman 1D compressed (compression 3), which this reader does not take";
        if (c == 4) return "it is OS/2 RLE24 compressed (compression 4), which this reader does not take";
    } else if (family == HeaderFamily::kCore) {
        return {};
    } else {
        if (c == kBiRgb || c == kBiRle8 || c == kBiRle4 || c == kBiBitfields ||
            c == kBiAlphaBitfields)
            return {};
        if (c == kBiJpeg) return "it holds a JPEG image (compression 4), which this reader does not take";
        if (c == kBiPng) return "it holds a PNG image (compression 5), which this reader does not take";
        if (c >= 11 && c <= 13)
            return format_text("it is a CMYK bitmap (compression %" PRIu32
                               "), which this reader does not take",
                               c);
    }
    return format_text("compression %" PRIu32 " is not one this reader knows", c);
}

// Why a bit count is refused for this compression, or empty.
std::string check_bits(HeaderFamily family, std::uint32_t c, int bits) {
    switch (c) {
        case kBiRle8:
            if (bits == 8) return {};
            return format_text("run-length compression of 8 bits (compression 1) with %d bits a pixel", bits);
        case kBiRle4:
            if (bits == 4) return {};
            return format_text("run-length compression of 4 bits (compression 2) with %d bits a pixel", bits);
        case kBiBitfields:
        case kBiAlphaBitfields:
            if (bits == 16 || bits == 32) return {};
            return format_text("bit-field masks (compression %" PRIu32
                               ") with %d bits a pixel, not 16 or 32",
                               c, bits);
        default: break;
    }
    const bool taken = bits == 1 || bits == 4 || bits == 8 || bits == 24 ||
                       (family != HeaderFamily::kCore && (bits == 16 || bits == 32));
    if (taken) return {};
    return format_text("%d bits a pixel is not a depth this reader takes", bits);
}

const char* const kChannelNames[4] = {"red", "green", "blue", "alpha"};

// The bit-field masks of a 16- or 32-bit bitmap into got: the default channels for
// uncompressed pixels, else the masks in the header from 52 bytes on (alpha from
// 56) or right after it, where headers_end then moves on past them.
std::string read_masks(ByteSpan file, const std::uint8_t* h, std::int32_t size,
                       const InfoFields& info, std::int64_t& headers_end, BmpFormat& got) {
    std::uint32_t masks[4] = {};
    if (info.compression == kBiRgb) {
        masks[0] = info.bits == 16 ? 0x7C00 : 0xFF0000;
        masks[1] = info.bits == 16 ? 0x03E0 : 0x00FF00;
        masks[2] = info.bits == 16 ? 0x001F : 0x0000FF;
    } else {
        const int wanted = info.compression == kBiAlphaBitfields ? 4 : 3;
        const int in_header = size >= kV3HeaderSize ? 4 : size >= kV2HeaderSize ? 3 : 0;
        for (int k = 0; k < std::min(wanted, in_header); ++k) masks[k] = get_u32(h + 40 + 4 * k);
        if (info.compression == kBiBitfields && in_header == 4) masks[3] = get_u32(h + 52);
        if (wanted > in_header) {
            const int extra = wanted - in_header;
            if (!holds(file.size(), headers_end, 4 * extra))
                return "its bit-field masks are cut short by the end of the file";
            for (int k = 0; k < extra; ++k)
                masks[in_header + k] = get_u32(file.data() + headers_end + 4 * k);
            headers_end += 4 * extra;
        }
    }
    ChannelMask* channels[4] = {&got.red, &got.green, &got.blue, &got.alpha};
    const std::uint64_t pixel_bits = (std::uint64_t{1} << info.bits) - 1;
    for (int k = 0; k < 4; ++k) {
        if (!channel_of(masks[k], *channels[k]))
            return format_text("its %s mask %08" PRIX32 " is not contiguous", kChannelNames[k], masks[k]);
        if ((masks[k] & ~pixel_bits) != 0)
            return format_text("its %s mask %08" PRIX32 " reaches past the %d bits of a pixel",
                               kChannelNames[k], masks[k], info.bits);
        for (int j = 0; j < k; ++j)
            if ((masks[j] & masks[k]) != 0)
                return format_text("its %s and %s masks overlap (%08" PRIX32 ", %08" PRIX32 ")",
                                   kChannelNames[j], kChannelNames[k], masks[j], masks[k]);
    }
    if ((masks[0] | masks[1] | masks[2]) == 0) return "its red, green and blue masks are all 0";
    return {};
}

// The colour table of a bitmap of 8 bits a pixel or fewer: as many entries as its
// colour count says, at most 2 to the bits, none past the start of the pixel data.
void read_table(ByteSpan file, HeaderFamily family, const InfoFields& info,
                std::int64_t headers_end, BmpFormat& got) {
    const int entry_size = family == HeaderFamily::kCore ? 3 : 4;
    std::int64_t entries = std::int64_t{1} << info.bits;
    if (info.colours_used > 0) entries = std::min<std::int64_t>(entries, info.colours_used);
    entries = std::min(entries, (got.data_offset - headers_end) / entry_size);
    for (auto& e : got.table) e[3] = 255;
    for (std::int64_t i = 0; i < entries; ++i)
        std::memcpy(got.table[i], file.data() + headers_end + i * entry_size, 3);
    got.table_entries = static_cast<int>(std::max<std::int64_t>(entries, 0));
}

}  // namespace

bool channel_of(std::uint32_t m, ChannelMask& c) {
    c = ChannelMask{m, 0, 0};
    if (m == 0) return true;
    while ((m & 1) == 0) {
        m >>= 1;
        ++c.shift;
    }
    while ((m & 1) != 0) {
        m >>= 1;
        ++c.bits;
    }
    return m == 0;
}

std::uint8_t widen_channel(std::uint32_t value, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
    std::uint32_t out = 0;
    int shift = 8 - bits;
    for (; shift > 0; shift -= bits) out |= value << shift;
    out |= value >> -shift;
    return static_cast<std::uint8_t>(out);
}

namespace {
constexpr const char* kNotAPicture = "not a BMP or PNG file";
}  // namespace

Error read_bmp_format(ByteSpan file, BmpFormat& format) {
    const auto length = static_cast<std::int64_t>(file.size());
    if (length < kBmpFieldsEnd) return {Errc::kTruncated, "it is too short to be a bitmap"};
    BmpFormat got;
    got.data_offset = get_i32(file.data() + kDataOffsetField);
    got.header_size = get_i32(file.data() + kHeaderSizeField);
    const HeaderFamily family = family_of(got.header_size);
    // Bytes 14 to 17 are the one thing every bitmap form has in common: a file
    // without a header size known here is no bitmap (nor a PNG, tried first).
    if (family == HeaderFamily::kOther && got.header_size < kInfoHeaderSize) return {Errc::kNotPicture, kNotAPicture};
    // A header of another size from 40 bytes up starts with the 40-byte one.
    const std::int32_t size = family == HeaderFamily::kOther ? kInfoHeaderSize : got.header_size;
    const std::uint8_t* h = file.data() + kBmpFileHeaderSize;

    // The tools' own form needs only the first 40 bytes of its header.
    const bool plain = size >= kInfoHeaderSize && length >= kBmpFileHeaderSize + kInfoHeaderSize &&
                       get_u16(h + 14) == 24 && get_u32(h + 16) == kBiRgb && get_i32(h + 8) >= 0;
    if (!plain && length < kBmpFileHeaderSize + size)
        return {Errc::kTruncated, format_text("its information header of %" PRId32
                           " bytes is cut short by the end of the file at %" PRId64,
                           got.header_size, length)};
    const InfoFields info = parse_info(h, plain ? kInfoHeaderSize : size);
    got.bits = info.bits;
    got.compression = info.compression;
    if (!plain && family == HeaderFamily::kOther) return {Errc::kNotPicture, kNotAPicture};
    std::string why = check_compression(family, info.compression);
    if (why.empty()) why = check_bits(family, info.compression, info.bits);
    if (!why.empty()) return {Errc::kUnsupported, why};
    const bool run_length = info.compression == kBiRle8 || info.compression == kBiRle4;

    if (info.width < 1 || info.width > kCanvasWidth)
        return {Errc::kTooLarge, format_text("width %" PRId32 " is outside 1 to %d", info.width, kCanvasWidth)};
    if (info.height < 0 && run_length)
        return {Errc::kUnsupported,
                format_text("a run-length compressed bitmap cannot be top-down (height %" PRId32 ")", info.height)};
    const std::int64_t rows = info.height < 0 ? -std::int64_t{info.height} : info.height;
    if (rows < 1 || rows > kCanvasHeight)
        return {Errc::kTooLarge, format_text(info.height < 0 ? "top-down height %" PRId64 " is outside 1 to %d"
                                                             : "height %" PRId64 " is outside 1 to %d",
                                             rows, kCanvasHeight)};
    got.width = info.width;
    got.rows = static_cast<std::int32_t>(rows);
    got.top_down = info.height < 0;

    std::int64_t headers_end = kBmpFileHeaderSize + size;
    if (plain) {
        got.coding = PixelCoding::kPlainBgr24;
    } else if (info.bits == 16 || info.bits == 32) {
        why = read_masks(file, h, size, info, headers_end, got);
        if (!why.empty()) return {Errc::kDamaged, why};
        got.coding = PixelCoding::kBitFields;
    } else if (info.bits == 24) {
        got.coding = PixelCoding::kBgr24;
    } else {
        got.coding = info.compression == kBiRle8   ? PixelCoding::kRle8
                     : info.compression == kBiRle4 ? PixelCoding::kRle4
                                                   : PixelCoding::kIndexed;
    }

    if (got.data_offset < 0)
        return {Errc::kDamaged, format_text("pixel data offset %" PRId64 " is negative", got.data_offset)};
    // The tools' own form takes its rows from wherever the offset says.
    if (!plain && got.data_offset < headers_end)
        return {Errc::kDamaged, format_text("pixel data offset %" PRId64 " lies inside the headers, which end at %" PRId64,
                                            got.data_offset, headers_end)};
    if (run_length) {
        if (got.data_offset >= length)
            return {Errc::kTruncated, format_text("pixel data offset %" PRId64
                                                 " lies at or past the end of the file (%" PRId64 " bytes)",
                                                 got.data_offset, length)};
        std::int64_t end = length;
        if (info.image_size > 0) end = std::min(end, got.data_offset + info.image_size);
        got.data_end = std::min(end, got.data_offset + kMaxRunLengthData);
    } else {
        // The last row needs only its pixels, not its padding.
        const std::int64_t end = got.data_offset + (rows - 1) * bmp_stride(got.width, got.bits) +
                                 bmp_row_bytes(got.width, got.bits);
        if (end > length)
            return {Errc::kTruncated, format_text("pixel data at offset %" PRId64 " needs %" PRId64
                                                 " bytes, the file has %" PRId64,
                                                 got.data_offset, end, length)};
        got.data_end = end;
    }
    if (info.bits <= 8) read_table(file, family, info, headers_end, got);
    format = got;
    return {};
}

Bytes encode_bmp(const Canvas& canvas, std::int32_t width, std::int32_t height,
                 const Palette& palette) {
    Bytes file;
    encode_bmp(canvas, width, height, palette, file);
    return file;
}

void encode_bmp(const Canvas& canvas, std::int32_t width, std::int32_t height, const Palette& palette,
                Bytes& file) {
    encode_bmp(canvas.px, Canvas::kStride, width, height, palette, file);
}

void encode_bmp(const std::uint8_t* indices, std::size_t index_stride, std::int32_t width, std::int32_t height,
                const Palette& palette, Bytes& file) {
    const auto stride = static_cast<std::size_t>(bmp_stride(width, 24));
    const std::size_t image = stride * static_cast<std::size_t>(height);
    file.resize(kBmpHeaderSize + image);
    std::uint8_t* out = file.data();
    std::memset(out, 0, kBmpHeaderSize);
    out[0] = 'B';
    out[1] = 'M';
    put_i32(out + 2, static_cast<std::int32_t>(image + kBmpHeaderSize));
    put_i32(out + 10, kBmpHeaderSize);  // pixel data right after the headers
    put_i32(out + 14, kInfoHeaderSize);
    put_i32(out + 18, width);
    put_i32(out + 22, height);
    put_u16(out + 26, 1);   // planes
    put_u16(out + 28, 24);  // bits per pixel
    put_i32(out + 34, static_cast<std::int32_t>(image));
    // Compression, resolutions and colour counts stay 0.

    // Each palette index as the blue, green and red bytes it is written as, and a
    // fourth byte so that a pixel can be stored as one 4-byte copy.
    std::uint8_t bgr[256][4];
    for (int i = 0; i < 256; ++i) {
        const Rgb c = i == kTransparent ? palette.key : palette.pal[i];
        bgr[i][0] = c.B;
        bgr[i][1] = c.G;
        bgr[i][2] = c.R;
        bgr[i][3] = 0;
    }
    std::uint8_t* dst_row = out + kBmpHeaderSize;
    for (std::int32_t y = height - 1; y >= 0; --y, dst_row += stride) {
        const std::uint8_t* src = indices + index_stride * static_cast<std::size_t>(y);
        std::uint8_t* dst = dst_row;
        // Four bytes a pixel, the fourth overwritten by the next pixel; the last
        // pixel takes only its three, and the padding is zeros.
        for (std::int32_t x = 0; x < width - 1; ++x, dst += 3) std::memcpy(dst, bgr[src[x]], 4);
        std::memcpy(dst, bgr[src[width - 1]], 3);
        dst += 3;
        std::memset(dst, 0, static_cast<std::size_t>(dst_row + stride - dst));
    }
}

}  // namespace shape
