// PNG images in memory: the signature test, a decoder for every PNG colour type and
// bit depth, and encoders for 8-bit indexed and 8-bit RGB images. No file access and
// no printing: callers read and write the bytes and report the reasons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shapetools/error.h"
#include "shapetools/palette.h"
#include "shapetools/shape_file.h"

namespace shape {

// The largest image decode_png accepts: one canvas.
constexpr int kPngMaxWidth = kCanvasWidth;
constexpr int kPngMaxHeight = kCanvasHeight;

// True when the bytes start with the 8-byte PNG signature.
bool is_png(std::span<const std::uint8_t> bytes);

struct PngImage {
    int width = 0, height = 0;
    bool indexed = false;     // colour type 3: pixels are palette indices
    int palette_entries = 0;  // PLTE entries, 1 to 256 (indexed only, else 0)
    Rgb palette[256];         // PLTE colours, black past palette_entries (indexed only)
    // tRNS alpha per index, 255 where tRNS says nothing (all 255 when not indexed).
    std::uint8_t index_alpha[256] = {};
    // Top row first, no padding. Indexed: width * height indices, one a byte, as
    // stored (possibly >= palette_entries). Otherwise width * height * 4 bytes of
    // red, green, blue, alpha.
    std::vector<std::uint8_t> pixels;
};

// Decodes a PNG into out. Images larger than kPngMaxWidth x kPngMaxHeight are
// refused from their header, and ancillary chunks are held to a few megabytes, so a
// huge or hostile file costs little. Every colour type and bit depth, interlaced or
// not. Indexed images keep their indices (1-, 2- and 4-bit ones unpacked to a byte
// each) with the palette and tRNS alongside. Other images become 8-bit RGBA: grey
// of 1, 2 or 4 bits is scaled to 0..255, 16-bit samples keep their top 8 bits, and
// alpha comes from the alpha channel or from a colour-key tRNS (alpha 0 for exactly
// the stored key colour, compared at the file's bit depth). Gamma and colour
// profiles (gAMA, iCCP, sRGB, cHRM) are not applied. The file may end early after
// the last image data (its IEND missing); a damaged chunk after the image data is
// still refused.
//
// On failure the error gives what went wrong (kNotPicture, kTooLarge, kTruncated,
// kDamaged, ...; libspng's own code in system) and a short reason in plain English
// ("it is not a PNG file", "it is 1024 x 768, larger than 800 x 600", "its data is
// cut short", ...), and out is reset to an empty image.
Error decode_png(std::span<const std::uint8_t> bytes, PngImage& out);

// An 8-bit indexed PNG of width x height indices, row y starting at
// indices + y * stride, with a 256-entry PLTE and a tRNS giving each index the alpha
// in alpha (written as given, cut after the last entry below 255; no tRNS when all
// are 255). Callers usually pass 0 for index 255 and 255 for the rest.
// Returns the file's bytes, or nothing when width or height is not positive, stride
// is shorter than a row, or the image's bytes could not be addressed.
std::vector<std::uint8_t> encode_png_indexed(int width, int height, const std::uint8_t* indices,
                                             std::size_t stride, const Rgb (&palette)[256],
                                             const std::uint8_t (&alpha)[256]);
// The same into out, emptied first and its memory used again (for a thread that
// encodes one picture after another); false, with out empty, when it is refused.
bool encode_png_indexed(int width, int height, const std::uint8_t* indices, std::size_t stride,
                        const Rgb (&palette)[256], const std::uint8_t (&alpha)[256], std::vector<std::uint8_t>& out);

// An 8-bit RGB PNG (colour type 2) of width x height pixels of 3 bytes (red, green,
// blue), row y starting at rgb + y * stride. Refuses the same way as
// encode_png_indexed. Neither encoder applies the decoder's size limit.
std::vector<std::uint8_t> encode_png_rgb(int width, int height, const std::uint8_t* rgb, std::size_t stride);

// An 8-bit RGB PNG written a band of rows at a time, so that a picture far larger
// than the memory it may take can be written, its bands compressed on several
// threads at once. Each band's rows are stored unfiltered and compressed with
// zlib at level 1 on their own (deflate_png_band, on any thread), ending on a
// byte boundary (a sync flush), the last one ending the stream; PngBandWriter then
// writes them in order as one zlib stream, its check value combined from the
// bands'. For pictures of flat colours from a palette, as contact sheets are,
// that is both the fastest and about the smallest choice (adaptive filters cost
// several times the compression and make larger files of such pictures); a band
// compressed on its own loses only the matches across its first rows.
//
//   PngBand band;   // on any thread:
//   if (int e = deflate_png_band(width, rgb, rows, is_last, band)) fail(e);
//   PngBandWriter png(width, height, [&](ByteSpan b) { return file.write(b); });
//   if (int e = png.band(band)) fail(e);   // in order; the last ends the file
//
// Each call returns 0, the errno value that write returned (which stops the
// writing), or kPngEncoderFailed when the picture or a band cannot be encoded.
constexpr int kPngEncoderFailed = -1;

struct PngBand {
    std::vector<std::uint8_t> deflated;  // raw deflate data, no zlib header or check value
    std::uint32_t adler = 1;             // zlib's adler32 of the rows as stored
    std::uint64_t stored = 0;            // bytes of those rows, a filter byte each included
    int rows = 0;
    bool last = false;
};

// Compresses rows rows of width pixels of 3 bytes, row y at rgb + y * width * 3, as
// one band; last: the picture's last band. Returns 0 or kPngEncoderFailed; throws
// std::bad_alloc when memory cannot be had (for zlib's state too).
int deflate_png_band(int width, const std::uint8_t* rgb, int rows, bool last, PngBand& out);

class PngBandWriter {
public:
    // write takes the next bytes of the file; returns 0 or an errno value.
    using Write = std::function<int(std::span<const std::uint8_t>)>;
    PngBandWriter(int width, int height, Write write);

    // The next band, compressed by deflate_png_band for this width. The signature
    // and header go out with the first band, the end of the file with the last,
    // which must bring the rows to height (and only it may).
    int band(const PngBand& band);
    // Rows written so far.
    int rows() const { return rows_; }

private:
    int fail(int error);
    int chunk(const char* type, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b = {},
              std::span<const std::uint8_t> c = {});

    Write write_;
    int width_, height_;
    int rows_ = 0;
    std::uint32_t adler_ = 1;
    int error_ = 0;
};

}  // namespace shape
