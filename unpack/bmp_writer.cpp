#include "unpack/bmp_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/binary_file.h"
#include "unpack/output_file.h"

namespace unpack {

namespace {

using host::put_i32;
using host::put_u16;

constexpr std::int32_t kMaxStride = bmp_stride(shape::kCanvasWidth);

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

    host::File f = host::File::open(name, "wb");
    if (!f) {
        std::printf("Could not open bmp file %s", name);
        return false;
    }

    // Each palette index as the blue, green and red bytes it is written as.
    std::uint8_t bgr[256][3];
    for (int i = 0; i < 256; ++i) {
        const shape::Rgb c = i == shape::kTransparent ? palette.key : palette.pal[i];
        bgr[i][0] = c.B;
        bgr[i][1] = c.G;
        bgr[i][2] = c.R;
    }

    std::uint8_t head[kBmpHeaderSize];
    encode_bmp_header(head, width, height);
    bool ok = host::write_bytes(f.get(), head, sizeof head);
    int error = ok ? 0 : errno;

    // Rows bottom first, each built whole (padding zeros included) and written at once.
    const std::int32_t stride = bmp_stride(width);
    std::uint8_t row[kMaxStride] = {};
    for (int y = height - 1; ok && y >= 0; --y) {
        const std::uint8_t* src = canvas.row(y);
        std::uint8_t* dst = row;
        for (int x = 0; x < width; ++x, dst += 3) std::memcpy(dst, bgr[src[x]], 3);
        if (!host::write_bytes(f.get(), row, static_cast<std::size_t>(stride))) {
            ok = false;
            error = errno;
        }
    }
    if (ok) {
        errno = 0;
        if (!f.close()) {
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
