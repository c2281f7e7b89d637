// The browser page's way into the core: a C interface over the format libraries,
// called from app.js through the WebAssembly module's exports.
//
// One session at a time, as the page has one shape file open: st_open keeps a copy
// of its bytes, the report of every icon (as `shapetool info` gives it) and each
// icon's decoded indices. A call that makes bytes or text leaves them in one result
// buffer (st_result, st_result_size) until the next such call; a call that fails
// returns a negative number and leaves "NAME: REASON" in st_error, worded as the
// programs word it. Nothing here prints or touches files.
//
// Plain C functions, not embind: the page needs a dozen calls that take and give
// bytes, which a pointer and a length carry with no glue, and embind's runtime
// would add more to the download than all of these calls together.
#include <emscripten/emscripten.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shapetools/picture.h"
#include "shapetools/encoder.h"
#include "shapetools/canvas.h"
#include "shapetools/colour_matcher.h"
#include "shapetools/palette.h"
#include "shapetools/palette_formats.h"
#include "shapetools/png.h"
#include "shapetools/shape_file.h"
#include "shapetools/text_mode.h"
#include "shapetools/sheet.h"
#include "shapetools/decoder.h"
#include "shapetools/icon_check.h"
#include "shapetools/reader.h"

namespace {

// One icon of the open file: its report and, unless it is skipped, the width x
// height indices unpack writes for it.
struct Icon {
    shape::IconInfo report;
    shape::Bytes indices;
};

struct Session {
    std::string name;  // the shape file's name, as the page was given it
    shape::Bytes bytes;
    struct {
        std::int64_t size = 0;
        std::int32_t count = 0;  // as the file gives it
        std::vector<std::string> problems;
    } report;
    std::vector<Icon> icons;
};

Session g_session;
shape::Palette g_palette = shape::default_palette();
shape::Bytes g_result;
std::string g_error;

int fail(const std::string& what, const std::string& reason) {
    g_error = what + ": " + reason;
    return -1;
}

int give(shape::Bytes bytes) {
    g_result = std::move(bytes);
    return static_cast<int>(g_result.size());
}

int give_text(const std::string& text) { return give(shape::Bytes(text.begin(), text.end())); }

std::string c_string(const char* s) { return s == nullptr ? std::string() : std::string(s); }

// Reads the page's size limits as the programs read files: nothing larger.
// moves to the library (cli/limits.h today)
constexpr std::uint64_t kMaxPaletteFile = std::uint64_t{16} << 20;

// --- text for the page ------------------------------------------------------------

// moves to the library (cli/json.cpp's json_string)
std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}


std::string json_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_string(items[i]);
    return out + "]";
}

// The report as `shapetool info --json` gives it, with has_entry besides.
// moves to the library (cli/shapetool_info.cpp's print_json)
std::string report_json(const Session& s) {
    std::string out = "{\"file\": " + json_string(s.name) + ", \"size\": " + std::to_string(s.report.size) +
                      ", \"count\": " + std::to_string(s.report.count) + ", \"icons\": [";
    for (std::size_t i = 0; i < s.icons.size(); ++i) {
        const shape::IconInfo& r = s.icons[i].report;
        const shape::IconHeader& h = r.header;
        out += (i ? ",\n" : "\n");
        out += "{\"number\": " + std::to_string(r.number) + ", \"offset\": " + std::to_string(r.offset) +
               ", \"has_entry\": " + (r.has_entry ? "true" : "false") + ", ";
        if (r.has_header)
            out += "\"width\": " + std::to_string(h.width()) + ", \"height\": " + std::to_string(h.height()) +
                   ", \"reserved\": [" + std::to_string(h.reserved_a) + ", " + std::to_string(h.reserved_b) +
                   "], \"box\": [" + std::to_string(h.xmin) + ", " + std::to_string(h.ymin) + ", " +
                   std::to_string(h.xmax) + ", " + std::to_string(h.ymax) + "], ";
        else
            out += "\"width\": null, \"height\": null, \"reserved\": null, \"box\": null, ";
        out += "\"code_bytes\": " + std::to_string(r.code_bytes) + ", \"state\": \"" + shape::state_name(r.state) +
               "\", \"problems\": " + json_list(r.problems) + "}";
    }
    out += std::string(s.icons.empty() ? "" : "\n") + "], \"problems\": " + json_list(s.report.problems) + "}";
    return out;
}

// --- what unpack writes -----------------------------------------------------------

// moves to the library (cli/shapetool_unpack.cpp's digits_for)
int digits_for(std::int64_t count) {
    int digits = 4;
    for (std::int64_t limit = 10000; count >= limit && digits < 18; limit *= 10) ++digits;
    return digits;
}

// moves to the library (cli/shapetool_unpack.cpp's numbered)
std::string numbered(const std::string& prefix, std::int64_t number, int digits, const char* extension) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", digits, static_cast<long long>(number));
    return prefix + text + extension;
}

// The icon as an indexed PNG in the palette: entry 255 is the key colour and the
// one transparent index.
// moves to the library (cli/shapetool_unpack.cpp's indexed_png)
shape::Bytes indexed_png(const Icon& icon, const shape::Palette& palette) {
    shape::Rgb colours[256];
    std::uint8_t alpha[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = i == shape::kTransparent ? palette.key : palette.pal[i];
        alpha[i] = i == shape::kTransparent ? 0 : 255;
    }
    const shape::IconHeader& h = icon.report.header;
    return shape::encode_png_indexed(h.width(), h.height(), icon.indices.data(),
                                     static_cast<std::size_t>(h.width()), colours, alpha);
}

// The index file unpack writes for the open file, its icons named from prefix.
// moves to the library (the index text of cli/shapetool_unpack.cpp)
std::string unpack_index(const Session& s, const std::string& prefix, const shape::Palette& palette,
                         std::vector<std::string>* names) {
    const int digits = digits_for(static_cast<std::int64_t>(s.icons.size()));
    std::string index = ";An index file generated by ICONDUMP\n;SHP= " + s.name + "  PALETTE= " +
                        palette.pal_name + "\n";
    for (const Icon& icon : s.icons) {
        const shape::IconInfo& r = icon.report;
        if (r.state == shape::IconState::kSkipped) {
            index += ";#" + std::to_string(r.number) + " was skipped\n";
            continue;
        }
        const std::string name = numbered(prefix, r.number, digits, ".png");
        if (names != nullptr) names->push_back(name);
        index += name + "\n";
    }
    return shape::dos_text(index);
}

// --- a zip of stored members --------------------------------------------------------

// A zip archive of stored (uncompressed) members in the order added, every one
// dated 1980-01-01 00:00, so that the same members always give the same bytes.
// Stored, not deflated: the members are PNG files, already compressed.
class ZipWriter {
public:
    void add(const std::string& name, const shape::Bytes& data) {
        const auto crc = static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
        const auto offset = static_cast<std::uint32_t>(out_.size());
        header(out_, 0x04034b50, name, crc, static_cast<std::uint32_t>(data.size()), 0, false);
        out_.insert(out_.end(), data.begin(), data.end());
        header(central_, 0x02014b50, name, crc, static_cast<std::uint32_t>(data.size()), offset, true);
        ++members_;
    }

    // The archive; fails (empty) past the 4 GiB and 65535 members a zip without
    // its 64-bit extension holds.
    bool finish(shape::Bytes& zip) {
        if (members_ > 0xFFFF || out_.size() + central_.size() > 0xFFFFFFFFu) return false;
        zip = std::move(out_);
        const auto central_at = static_cast<std::uint32_t>(zip.size());
        zip.insert(zip.end(), central_.begin(), central_.end());
        u32(zip, 0x06054b50);
        u16(zip, 0);  // this disk
        u16(zip, 0);  // the disk of the central directory
        u16(zip, static_cast<std::uint16_t>(members_));
        u16(zip, static_cast<std::uint16_t>(members_));
        u32(zip, static_cast<std::uint32_t>(central_.size()));
        u32(zip, central_at);
        u16(zip, 0);  // no comment
        return true;
    }

private:
    static void u16(shape::Bytes& b, std::uint16_t v) { shape::append_u16(b, v); }
    static void u32(shape::Bytes& b, std::uint32_t v) { shape::append_i32(b, static_cast<std::int32_t>(v)); }

    static void header(shape::Bytes& b, std::uint32_t signature, const std::string& name, std::uint32_t crc,
                       std::uint32_t size, std::uint32_t offset, bool central) {
        const bool utf8 = std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
        u32(b, signature);
        if (central) u16(b, 20);         // made by: MS-DOS attributes, version 2.0
        u16(b, 20);                      // needed to extract: 2.0
        u16(b, utf8 ? 0x0800 : 0);       // flags: names in UTF-8
        u16(b, 0);                       // stored
        u16(b, 0);                       // time 00:00:00
        u16(b, (0 << 9) | (1 << 5) | 1); // date 1980-01-01
        u32(b, crc);
        u32(b, size);
        u32(b, size);
        u16(b, static_cast<std::uint16_t>(name.size()));
        u16(b, 0);  // no extra field
        if (central) {
            u16(b, 0);  // no comment
            u16(b, 0);  // disk 0
            u16(b, 0);  // internal attributes
            u32(b, 0);  // external attributes
            u32(b, offset);
        }
        b.insert(b.end(), name.begin(), name.end());
    }

    shape::Bytes out_;
    shape::Bytes central_;
    std::size_t members_ = 0;
};

// --- pictures ---------------------------------------------------------------------

// A swatch to look at: the 256 entries as 16 x 16 squares of 16 pixels, entry 0 at
// the top left, entry 255 (the key colour) at the bottom right.
// moves to the library (cli/shapetool_palette.cpp's swatch_png)
shape::Bytes swatch_png(const shape::Palette& palette) {
    constexpr int kSquare = 16;
    constexpr int kSide = 16 * kSquare;
    std::vector<std::uint8_t> rgb(std::size_t{kSide} * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const shape::Rgb c = shape::exported_colour(palette, (y / kSquare) * 16 + x / kSquare);
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kSide + x) * 3];
            p[0] = c.R;
            p[1] = c.G;
            p[2] = c.B;
        }
    return shape::encode_png_rgb(kSide, kSide, rgb.data(), std::size_t{kSide} * 3);
}

// The largest sheet made: beyond it, fewer columns or a smaller scale are needed.
// moves to the library (cli/shapetool_sheet.cpp's kMaxSheetPixels)
constexpr std::int64_t kMaxSheetPixels = std::int64_t{100} << 20;

// --- packing ----------------------------------------------------------------------

// A packing run as `shapetool pack` makes one: every picture goes on one canvas,
// never cleared, and its icon is encoded from the canvas.
// moves to the library (the shape file writer; the loop of cli/shapetool_pack.cpp)
struct PackRun {
    std::unique_ptr<shape::Canvas> canvas = std::make_unique<shape::Canvas>();
    pack::Dimensions dims;
    std::unique_ptr<shape::ColourMatcher> matcher;
    std::vector<shape::Bytes> icons;
    std::int64_t size = 0;  // bytes of the icons so far
};
std::unique_ptr<PackRun> g_pack;

}  // namespace

extern "C" {

// The last failure, as "NAME: REASON", NUL-terminated.
EMSCRIPTEN_KEEPALIVE const char* st_error() { return g_error.c_str(); }
// The last result's bytes and their number.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* st_result() { return g_result.data(); }
EMSCRIPTEN_KEEPALIVE int st_result_size() { return static_cast<int>(g_result.size()); }
// Memory for the page to pass bytes in (given back with st_free).
EMSCRIPTEN_KEEPALIVE std::uint8_t* st_alloc(int n) {
    return static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(std::max(n, 1))));
}
EMSCRIPTEN_KEEPALIVE void st_free(std::uint8_t* p) { std::free(p); }

// Opens the n bytes at data as the shape file name: lists and decodes every icon
// as `shapetool info` does. The result is the report as JSON; returns its size, or
// -1 when the bytes are no shape file at all (the file that was open stays open).
EMSCRIPTEN_KEEPALIVE int st_open(const std::uint8_t* data, int n, const char* name_c) {
    const std::string name = c_string(name_c);
    if (n < 0) return fail(name, "cannot read the shape file: it is too large");
    const shape::ByteSpan given(data, static_cast<std::size_t>(n));
    if (std::int32_t count = 0; !shape::ShapeView(given).read_count(count))
        return fail(name, "not a shape file: it is too short to hold an icon count");
    Session s;
    s.name = name;
    s.bytes.assign(given.begin(), given.end());
    // Opened as shapetool opens it: a count below 0 or a table that cannot fit is
    // no shape file.
    shape::ShapeReader reader;
    if (const shape::Error e = reader.open(s.bytes)) return fail(name, e.detail);
    s.report.size = static_cast<std::int64_t>(s.bytes.size());
    s.report.count = reader.file_count();
    s.report.problems = reader.problems();
    s.icons.reserve(static_cast<std::size_t>(reader.count()));
    shape::IndexedImage picture;
    for (std::int32_t n = 1; n <= reader.count(); ++n) {
        Icon icon;
        icon.report = reader.icon(n);
        reader.decode(icon.report, picture);
        icon.indices = std::move(picture.px);
        s.icons.push_back(std::move(icon));
    }
    g_session = std::move(s);
    return give_text(report_json(g_session));
}

// The indices of icon i (counted from 0): width x height bytes, top row first,
// 255 transparent. -1 for a skipped icon or one that is not there.
EMSCRIPTEN_KEEPALIVE int st_icon_indices(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= g_session.icons.size())
        return fail(g_session.name, "there is no icon " + std::to_string(i + 1));
    const Icon& icon = g_session.icons[static_cast<std::size_t>(i)];
    if (icon.report.state == shape::IconState::kSkipped)
        return fail(g_session.name, "icon " + std::to_string(i + 1) + " is skipped: it has no picture");
    return give(icon.indices);
}

// Every icon that is not skipped, in order, as RGBA in the active palette (index
// 255 transparent), one after the other: what the page's grid draws, in one call.
EMSCRIPTEN_KEEPALIVE int st_all_rgba() {
    std::size_t total = 0;
    for (const Icon& icon : g_session.icons) total += icon.indices.size() * 4;
    shape::Bytes out(total);
    std::uint8_t lut[256][4];
    for (int i = 0; i < 256; ++i) {
        const shape::Rgb c = g_palette.pal[i];
        lut[i][0] = c.R;
        lut[i][1] = c.G;
        lut[i][2] = c.B;
        lut[i][3] = i == shape::kTransparent ? 0 : 255;
    }
    std::uint8_t* p = out.data();
    for (const Icon& icon : g_session.icons)
        for (const std::uint8_t v : icon.indices) {
            std::memcpy(p, lut[v], 4);
            p += 4;
        }
    return give(std::move(out));
}

// Icon i as the indexed PNG `shapetool unpack` writes.
EMSCRIPTEN_KEEPALIVE int st_icon_png(int i) {
    if (st_icon_indices(i) < 0) return -1;
    shape::Bytes png = indexed_png(g_session.icons[static_cast<std::size_t>(i)], g_palette);
    if (png.empty()) return fail(g_session.name, "icon " + std::to_string(i + 1) + ": cannot make its PNG");
    return give(std::move(png));
}

// The index file `shapetool unpack` writes, its files named from prefix.
EMSCRIPTEN_KEEPALIVE int st_unpack_index(const char* prefix) {
    return give_text(unpack_index(g_session, c_string(prefix), g_palette, nullptr));
}

// Everything `shapetool unpack --prefix PREFIX` writes, as one zip: the PNG of every
// icon it extracts, then the index file PREFIX.idx.
EMSCRIPTEN_KEEPALIVE int st_unpack_zip(const char* prefix_c) {
    const std::string prefix = c_string(prefix_c);
    std::vector<std::string> names;
    const std::string index = unpack_index(g_session, prefix, g_palette, &names);
    ZipWriter zip;
    std::size_t next = 0;
    for (const Icon& icon : g_session.icons) {
        if (icon.report.state == shape::IconState::kSkipped) continue;
        const shape::Bytes png = indexed_png(icon, g_palette);
        if (png.empty())
            return fail(names[next], "cannot make its PNG");
        zip.add(names[next++], png);
    }
    zip.add(prefix + ".idx", shape::Bytes(index.begin(), index.end()));
    shape::Bytes out;
    if (!zip.finish(out)) return fail(prefix + ".zip", "too large for a zip file");
    return give(std::move(out));
}

// The contact sheet `shapetool sheet --columns COLUMNS --scale SCALE` draws (0
// columns: about as many as rows). -1 for a sheet too large to make.
EMSCRIPTEN_KEEPALIVE int st_sheet(int columns, int scale, const char* out_name) {
    // 0 columns is the sheet's default, which the program gets by leaving them out.
    if (columns < 0 || columns > 100000) return fail("shapetool sheet", "--columns takes a number from 1 to 100000");
    if (scale < 1 || scale > 16) return fail("shapetool sheet", "--scale takes a number from 1 to 16");
    int max_width = 0, max_height = 0;
    for (const Icon& icon : g_session.icons) {
        if (icon.report.state == shape::IconState::kSkipped) continue;
        max_width = std::max(max_width, icon.report.header.width());
        max_height = std::max(max_height, icon.report.header.height());
    }
    const int cells = static_cast<int>(g_session.icons.size());
    const unpack::SheetLayout layout = unpack::sheet_layout(cells, max_width, max_height, cells, columns, scale);
    if (std::int64_t{layout.width} * layout.height > kMaxSheetPixels)
        return fail(c_string(out_name), "a sheet of " + std::to_string(layout.width) + " x " +
                                            std::to_string(layout.height) +
                                            " pixels is too large (try fewer --columns or a smaller --scale)");
    unpack::ContactSheet sheet(layout);
    auto canvas = std::make_unique<shape::Canvas>();
    for (int i = 0; i < cells; ++i) {
        const Icon& icon = g_session.icons[static_cast<std::size_t>(i)];
        if (icon.report.state == shape::IconState::kSkipped) {
            sheet.draw_skipped(i, icon.report.number);
            continue;
        }
        // The sheet draws from a canvas: the icon's cells, the rest never looked at.
        const int w = icon.report.header.width(), h = icon.report.header.height();
        for (int y = 0; y < h; ++y)
            std::memcpy(canvas->row(y), icon.indices.data() + static_cast<std::size_t>(y) * w,
                        static_cast<std::size_t>(w));
        sheet.draw_icon(i, icon.report.number, *canvas, w, h, g_palette);
    }
    return give(sheet.png());
}

// --- the palette ------------------------------------------------------------------

// Back to the built-in palette.
EMSCRIPTEN_KEEPALIVE void st_palette_default() { g_palette = shape::default_palette(); }

// Loads the palette file name from its n bytes over the built-in colours, as
// `--palette NAME` does; -1 (the active palette unchanged) when it sets no colour.
EMSCRIPTEN_KEEPALIVE int st_palette_load(const std::uint8_t* data, int n, const char* name_c) {
    const std::string name = c_string(name_c);
    if (n < 0 || static_cast<std::uint64_t>(n) > kMaxPaletteFile)
        return fail(name, "cannot read the palette file: it is larger than a palette file can be");
    shape::Palette p = shape::default_palette();
    const std::string why = shape::load_palette(p, shape::ByteSpan(data, static_cast<std::size_t>(n)));
    if (!why.empty()) return fail(name, "not a palette file: " + why);
    p.pal_name = name;
    g_palette = std::move(p);
    return 0;
}

// The active palette's name ("default" for the built-in one).
EMSCRIPTEN_KEEPALIVE int st_palette_name() { return give_text(g_palette.pal_name); }

// The 256 colours as the programs export them (255 as the key colour): 768 bytes of
// red, green, blue.
EMSCRIPTEN_KEEPALIVE int st_palette_colours() {
    shape::Bytes out;
    for (int i = 0; i < shape::MAX_COLORS; ++i) {
        const shape::Rgb c = shape::exported_colour(g_palette, i);
        out.push_back(c.R);
        out.push_back(c.G);
        out.push_back(c.B);
    }
    return give(std::move(out));
}

// The file `shapetool palette export --format FORMAT` writes: jasc, gpl, act, png.
EMSCRIPTEN_KEEPALIVE int st_palette_export(const char* format_c) {
    const std::string format = c_string(format_c);
    if (format == "jasc") return give_text(shape::jasc_palette_text(g_palette));
    if (format == "gpl") return give_text(shape::gimp_palette_text(g_palette));
    if (format == "act") return give(shape::act_palette_bytes(g_palette));
    if (format == "png") return give(swatch_png(g_palette));
    return fail("palette export", "--format takes jasc, gpl, act or png, not " + format);
}

// --- pictures and packing ---------------------------------------------------------

// Reads the picture file name (PNG or BMP) as `shapetool pack` reads it in the
// active palette. The result is its width and height as two 32-bit little-endian
// words, then its width x height indices.
EMSCRIPTEN_KEEPALIVE int st_read_picture(const std::uint8_t* data, int n, const char* name_c) {
    const std::string name = c_string(name_c);
    if (n < 0) return fail(name, "cannot read the image: it is too large");
    const shape::ColourMatcher matcher(g_palette);
    pack::IndexedImage image;
    const std::string why = pack::read_bmp(shape::ByteSpan(data, static_cast<std::size_t>(n)), matcher, image);
    if (!why.empty()) return fail(name, "not an image this reader takes: " + why);
    shape::Bytes out;
    shape::append_i32(out, image.width);
    shape::append_i32(out, image.height);
    out.insert(out.end(), image.px.begin(), image.px.end());
    return give(std::move(out));
}

// Starts a packing run in the active palette, as `shapetool pack` packs: the icons
// given by st_pack_icon and st_pack_picture, in order, then st_pack_finish.
EMSCRIPTEN_KEEPALIVE void st_pack_begin() {
    g_pack = std::make_unique<PackRun>();
    g_pack->matcher = std::make_unique<shape::ColourMatcher>(g_palette);
}

namespace {

int pack_image(const pack::IndexedImage& image, const std::string& name) {
    if (!g_pack) return fail(name, "no packing run was started");
    pack::put_on_canvas(image, *g_pack->canvas, g_pack->dims);
    // What the canvas now holds, as the packer encodes it (the shortcut
    // `shapetool pack` takes for pictures read ahead gives the same icon).
    shape::Bytes icon = pack::cvt_to_shp(*g_pack->canvas, g_pack->dims);
    g_pack->size += static_cast<std::int64_t>(icon.size());
    g_pack->icons.push_back(std::move(icon));
    return 0;
}

int pack_picture_bytes(shape::ByteSpan bytes, const std::string& name) {
    if (!g_pack) return fail(name, "no packing run was started");
    pack::IndexedImage image;
    const std::string why = pack::read_bmp(bytes, *g_pack->matcher, image);
    if (!why.empty()) return fail(name, "not an image this reader takes: " + why);
    return pack_image(image, name);
}

}  // namespace

// Packs icon i of the open file as `shapetool pack` packs the PNG unpack writes of
// it: that PNG, read back.
EMSCRIPTEN_KEEPALIVE int st_pack_icon(int i) {
    if (st_icon_indices(i) < 0) return -1;
    const Icon& icon = g_session.icons[static_cast<std::size_t>(i)];
    const shape::Bytes png = indexed_png(icon, g_palette);
    return pack_picture_bytes(png, g_session.name + " icon " + std::to_string(i + 1));
}

// Packs the picture file name (PNG or BMP) from its n bytes.
EMSCRIPTEN_KEEPALIVE int st_pack_picture(const std::uint8_t* data, int n, const char* name_c) {
    if (n < 0) return fail(c_string(name_c), "cannot read the image: it is too large");
    return pack_picture_bytes(shape::ByteSpan(data, static_cast<std::size_t>(n)), c_string(name_c));
}

// The shape file of the run's icons, as `shapetool pack OUT ...` writes it; the run
// ends either way.
EMSCRIPTEN_KEEPALIVE int st_pack_finish(const char* out_name_c) {
    const std::string out_name = c_string(out_name_c);
    if (!g_pack) return fail(out_name, "no packing run was started");
    const std::unique_ptr<PackRun> run = std::move(g_pack);
    if (run->icons.empty()) return fail(out_name, "no image given");
    const auto count = static_cast<std::int32_t>(run->icons.size());
    std::int64_t at = shape::table_entry_pos(count);
    if (at + run->size > INT32_MAX)
        return fail(out_name, "not written: its icons would lie past the 2 GiB that 32-bit offsets reach");
    std::vector<std::int32_t> offsets;
    offsets.reserve(run->icons.size());
    shape::Bytes out = shape::shape_head(count);
    for (const shape::Bytes& icon : run->icons) {
        offsets.push_back(static_cast<std::int32_t>(at));
        at += static_cast<std::int64_t>(icon.size());
        out.insert(out.end(), icon.begin(), icon.end());
    }
    const shape::Bytes table = shape::offset_table(offsets.data(), count);
    std::copy(table.begin(), table.end(), out.begin() + shape::table_entry_pos(0));
    return give(std::move(out));
}

// Designed for the edits that keep untouched icons' bytes, not in this build (the
// page says so and offers no such download):
//   int st_pack_base_begin();          // the open file is the base
//   int st_pack_base_icon(int i);      // base icon i, its bytes and table word verbatim
//   int st_pack_base_picture(const std::uint8_t* data, int n, const char* name);
//   int st_pack_base_finish(const char* out_name);  // the file; then st_pack_summary
//   int st_diff(const std::uint8_t* a, int na, const char* a_name,
//               const std::uint8_t* b, int nb, const char* b_name);  // diff --json text

}  // extern "C"
