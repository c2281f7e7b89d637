#include "unpack/bmp_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/binary_file.h"
#include "unpack/output_file.h"

namespace unpack {

namespace {

using host::put_i32;
using host::put_u16;

void encode_bmp_header(std::uint8_t out[kBmpHeaderSize], std::int32_t width,
                       std::int32_t height) {
    const std::int32_t image_size = bmp_stride(width) * height;
    std::memset(out, 0, kBmpHeaderSize);
    out[0] = 'B';
    out[1] = 'M';
    put_i32(out + 2, image_size + kBmpHeaderSize);
    put_i32(out + 10, kBmpHeaderSize);  // pixel data right after the headers
    put_i32(out + 14, kBmpInfoSize);
    put_i32(out + 18, width);
    put_i32(out + 22, height);
    put_u16(out + 26, 1);   // planes
    put_u16(out + 28, 24);  // bits per pixel
    put_i32(out + 34, image_size);
    // Compression, resolutions and colour counts stay 0.
}

}  // namespace

bool write_bmp(const char* name, const shape::Canvas& canvas, const shape::IconHeader& header,
               const shape::Palette& palette) {
    const std::int32_t width = std::int32_t{header.width_m1} + 1;
    const std::int32_t height = std::int32_t{header.height_m1} + 1;
    if (width > shape::kCanvasWidth || height > shape::kCanvasHeight) {
        std::printf("Could not write bmp file %s: %d x %d is larger than %d x %d\n", name, width,
                    height, shape::kCanvasWidth, shape::kCanvasHeight);
        return false;
    }

    host::File f = host::open_overwrite(name);
    if (!f) {
        std::printf("Could not open bmp file %s", name);
        return false;
    }

    // Each palette index as the blue, green and red bytes it is written as, and a
    // fourth byte so that a pixel can be stored as one 4-byte copy.
    std::uint8_t bgr[256][4];
    for (int i = 0; i < 256; ++i) {
        const shape::Rgb c = i == shape::kTransparent ? palette.key : palette.pal[i];
        bgr[i][0] = c.B;
        bgr[i][1] = c.G;
        bgr[i][2] = c.R;
        bgr[i][3] = 0;
    }

    // The whole file is built in memory, rows bottom first with their padding zeros,
    // and written at once.
    const std::int32_t stride = bmp_stride(width);
    std::vector<std::uint8_t> file(static_cast<std::size_t>(kBmpHeaderSize + stride * height), 0);
    encode_bmp_header(file.data(), width, height);
    std::uint8_t* dst_row = file.data() + kBmpHeaderSize;
    for (int y = height - 1; y >= 0; --y, dst_row += stride) {
        const std::uint8_t* src = canvas.row(y);
        std::uint8_t* dst = dst_row;
        // Four bytes a pixel, the fourth overwritten by the next pixel; the last
        // pixel takes only its three so that the padding stays zero.
        for (int x = 0; x < width - 1; ++x, dst += 3) std::memcpy(dst, bgr[src[x]], 4);
        std::memcpy(dst, bgr[src[width - 1]], 3);
    }
    bool ok = host::write_bytes(f.get(), file.data(), file.size());
    int error = ok ? 0 : errno;
    if (ok) {
        errno = 0;
        if (!host::close_at_length(f, static_cast<std::int64_t>(file.size()))) {
            ok = false;
            error = errno;
        }
    }
    if (ok) return true;

    f.close();
    std::printf("Could not write bmp file %s: %s\n", name,
                error != 0 ? std::strerror(error) : "write error");
    remove_partial(name);
    return false;
}

}  // namespace unpack
