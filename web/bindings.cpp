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
#include "shapetools/json.h"
#include "shapetools/reader.h"
#include "shapetools/base_pack.h"
#include "shapetools/diff.h"
#include "shapetools/unpack_files.h"
#include "shapetools/writer.h"

namespace {

// One icon of the open file: its report and, unless it is skipped, the width x
// height indices unpack writes for it.
struct Icon {
    shape::IconInfo report;
    shape::IndexedImage picture;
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
    shape::ShapeReader reader;  // over bytes, for packing over the file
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

// --- text for the page ------------------------------------------------------------


// The report as `shapetool info --json` prints it, with has_entry besides.
std::string report_json(const Session& s) {
    std::string out = "{\"file\": " + shape::json_string(s.name) + ", \"size\": " + std::to_string(s.report.size) +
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
               "\", \"problems\": " + shape::json_list(r.problems) + "}";
    }
    out += std::string(s.icons.empty() ? "" : "\n") + "], \"problems\": " + shape::json_list(s.report.problems) + "}";
    return out;
}

// --- what unpack writes -----------------------------------------------------------

// The index file unpack writes for the open file, its icons named from prefix.
std::string unpack_index(const Session& s, const std::string& prefix, const shape::Palette& palette,
                         std::vector<std::string>* names) {
    const int digits = shape::icon_name_digits(static_cast<std::int64_t>(s.icons.size()));
    shape::UnpackIndex index(s.name, palette.pal_name);
    for (const Icon& icon : s.icons) {
        const shape::IconInfo& r = icon.report;
        if (r.state == shape::IconState::kSkipped) {
            index.add_skipped(r.number);
            continue;
        }
        const std::string name = shape::icon_file_name(prefix, r.number, digits, ".png");
        if (names != nullptr) names->push_back(name);
        index.add_file(name);
    }
    return index.text();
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

// --- packing ----------------------------------------------------------------------

// A packing run over the open file as `shapetool pack --base` makes one: the
// writer in memory with the file's first four bytes, and the library's decisions.
struct BaseRun {
    explicit BaseRun(std::int32_t count, const char (&magic)[4], const shape::Palette& palette)
        : writer(count, nullptr, magic), matcher(palette), pack(g_session.reader, palette, writer) {}
    shape::ShapeWriter writer;
    shape::ColourMatcher matcher;
    shape::BasePack pack;
    std::string out_name;     // the file it makes, as messages name it
    std::int32_t places = 0;  // entries given so far
    std::string failed;       // the first failure, which ends the run
};
std::unique_ptr<BaseRun> g_base;
std::string g_pack_summary;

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
    for (std::int32_t number = 1; number <= reader.count(); ++number) {
        Icon icon;
        icon.report = reader.icon(number);
        reader.decode(icon.report, icon.picture);
        s.icons.push_back(std::move(icon));
    }
    g_base.reset();  // a run over the file that was open ends with it
    g_session = std::move(s);
    // Opened again where its bytes now lie; it opened above, so it opens here.
    (void)g_session.reader.open(g_session.bytes);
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
    return give(icon.picture.px);
}

// Every icon that is not skipped, in order, as RGBA in the active palette (index
// 255 transparent), one after the other: what the page's grid draws, in one call.
EMSCRIPTEN_KEEPALIVE int st_all_rgba() {
    std::size_t total = 0;
    for (const Icon& icon : g_session.icons) total += icon.picture.px.size() * 4;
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
        for (const std::uint8_t v : icon.picture.px) {
            std::memcpy(p, lut[v], 4);
            p += 4;
        }
    return give(std::move(out));
}

// Icon i as the indexed PNG `shapetool unpack` writes.
EMSCRIPTEN_KEEPALIVE int st_icon_png(int i) {
    if (st_icon_indices(i) < 0) return -1;
    shape::Bytes png = shape::icon_png(g_session.icons[static_cast<std::size_t>(i)].picture, g_palette);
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
        const shape::Bytes png = shape::icon_png(icon.picture, g_palette);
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
    if (const shape::Error e = unpack::check_sheet_size(layout)) return fail(c_string(out_name), e.detail);
    unpack::ContactSheet sheet(layout);
    for (int i = 0; i < cells; ++i) {
        const Icon& icon = g_session.icons[static_cast<std::size_t>(i)];
        if (icon.report.state == shape::IconState::kSkipped) {
            sheet.draw_skipped(i, icon.report.number);
            continue;
        }
        const shape::IndexedImage& p = icon.picture;
        sheet.draw_icon(i, icon.report.number, p.px.data(), static_cast<std::size_t>(p.width), p.width, p.height,
                        g_palette);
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
    if (n < 0 || static_cast<std::uint64_t>(n) > shape::kMaxPaletteFile)
        return fail(name, "cannot read the palette file: it is larger than a palette file can be");
    shape::Palette p = shape::default_palette();
    if (const shape::Error e = shape::load_palette(p, shape::ByteSpan(data, static_cast<std::size_t>(n))))
        return fail(name, "not a palette file: " + e.detail);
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
    if (format == "png") return give(shape::swatch_png(g_palette));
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
    if (const shape::Error e = pack::read_bmp(shape::ByteSpan(data, static_cast<std::size_t>(n)), matcher, image))
        return fail(name, "not an image this reader takes: " + e.detail);
    shape::Bytes out;
    shape::append_i32(out, image.width);
    shape::append_i32(out, image.height);
    out.insert(out.end(), image.px.begin(), image.px.end());
    return give(std::move(out));
}

// Starts a packing run over the open file in the active palette, as `shapetool
// pack --base OPEN OUT` packs count entries: st_pack_base_icon and
// st_pack_base_picture give them in order, then st_pack_base_finish.
EMSCRIPTEN_KEEPALIVE int st_pack_base_begin(int count, const char* out_name_c) {
    g_base.reset();
    const std::string out_name = c_string(out_name_c);
    if (g_session.bytes.size() < 8) return fail(out_name, "no shape file is open to pack over");
    if (count < 1) return fail("shapetool pack", "no image given");
    if (static_cast<std::size_t>(count) > static_cast<std::size_t>(INT32_MAX / shape::kTableEntrySize))
        return fail(out_name, "too many images for one shape file");
    char magic[4];
    std::memcpy(magic, g_session.bytes.data(), sizeof magic);  // it holds a count: 8 bytes at least
    g_base = std::make_unique<BaseRun>(count, magic, g_palette);
    g_base->out_name = out_name;
    if (const shape::Error& e = g_base->writer.error()) g_base->failed = "not written: " + e.detail;
    return 0;
}

}  // extern "C"

namespace {

// Ends the run with the writer's failure, worded as pack words it.
int base_failed(const shape::Error& e) {
    g_base->failed = "not written: " + e.detail;
    return fail(g_base->out_name, g_base->failed);
}

int base_picture(shape::ByteSpan bytes, const std::string& name) {
    if (!g_base) return fail(name, "no packing run was started");
    if (!g_base->failed.empty()) return fail(g_base->out_name, g_base->failed);
    shape::IndexedImage image;
    if (const shape::Error e = pack::read_bmp(bytes, g_base->matcher, image))
        return fail(name, "not an image this reader takes: " + e.detail);
    const std::int32_t place = ++g_base->places;
    if (const shape::Error e = g_base->pack.add_picture(place, image)) return base_failed(e);
    return 0;
}

}  // namespace

extern "C" {

// Entry next: icon i (counted from 0) of the open file as it stands, untouched.
// As `pack --base` takes what unpack wrote of it: the PNG unpack writes, read back
// as pack reads it; for a skipped icon, the ";#N was skipped" line that stands for
// it, its bytes verbatim.
EMSCRIPTEN_KEEPALIVE int st_pack_base_icon(int i) {
    if (!g_base) return fail(g_session.name, "no packing run was started");
    if (i < 0 || static_cast<std::size_t>(i) >= g_session.icons.size())
        return fail(g_session.name, "there is no icon " + std::to_string(i + 1));
    const Icon& icon = g_session.icons[static_cast<std::size_t>(i)];
    if (icon.report.state == shape::IconState::kSkipped) {
        if (!g_base->failed.empty()) return fail(g_base->out_name, g_base->failed);
        ++g_base->places;
        if (const shape::Error e = g_base->pack.keep(icon.report.number)) return base_failed(e);
        return 0;
    }
    const shape::Bytes png = shape::icon_png(icon.picture, g_palette);
    if (png.empty()) return fail(g_session.name, "icon " + std::to_string(i + 1) + ": cannot make its PNG");
    return base_picture(png, g_session.name + " icon " + std::to_string(i + 1));
}

// Entry next: the picture file name (PNG or BMP) from its n bytes.
EMSCRIPTEN_KEEPALIVE int st_pack_base_picture(const std::uint8_t* data, int n, const char* name_c) {
    if (n < 0) return fail(c_string(name_c), "cannot read the image: it is too large");
    return base_picture(shape::ByteSpan(data, static_cast<std::size_t>(n)), c_string(name_c));
}

// The shape file of the run, as `shapetool pack --base OPEN OUT ...` writes it; the
// run ends either way. st_pack_summary then gives the line pack prints.
EMSCRIPTEN_KEEPALIVE int st_pack_base_finish() {
    if (!g_base) return fail("shapetool pack", "no packing run was started");
    const std::unique_ptr<BaseRun> run = std::move(g_base);
    const std::string& out_name = run->out_name;
    if (!run->failed.empty()) return fail(out_name, run->failed);
    if (run->places != run->writer.count())
        return fail(out_name, "not written: " + std::to_string(run->places) + " of its " +
                                  std::to_string(run->writer.count()) + " entries were given");
    if (const shape::Error e = run->writer.finish()) return fail(out_name, "not written: " + e.detail);
    const std::int32_t count = run->writer.count();
    g_pack_summary = out_name + ": " + std::to_string(count) + (count == 1 ? " icon" : " icons") + " (" +
                     std::to_string(run->pack.kept()) + " kept from " + g_session.name + ", " +
                     std::to_string(run->pack.encoded()) + " encoded), " + std::to_string(run->writer.size()) +
                     " bytes";
    return give(run->writer.take_bytes());
}

// The line `shapetool pack --base` prints for the last file st_pack_base_finish made.
EMSCRIPTEN_KEEPALIVE int st_pack_summary() { return give_text(g_pack_summary); }

}  // extern "C"

namespace {

// What `shapetool diff A B` prints (json: with --json), of a and b.
std::string diff_text(const shape::ShapeReader& a, const shape::ShapeReader& b, const std::string& name_a,
                      const std::string& name_b, bool json) {
    shape::ShapeDiff diff(a, b);
    std::string out = shape::diff_report_head(name_a, name_b, a, b, json);
    for (std::int32_t n = 1; n <= diff.count(); ++n) out += shape::diff_report_row(diff.next(), json);
    return out + shape::diff_report_tail(diff, json);
}

}  // namespace

extern "C" {

// What `shapetool diff OPEN B` prints (json non-zero: `--json`), B being the n
// bytes at data named name: the open file against B, icon by icon.
EMSCRIPTEN_KEEPALIVE int st_diff(const std::uint8_t* data, int n, const char* name_c, int json) {
    const std::string name = c_string(name_c);
    if (n < 0) return fail(name, "cannot read the shape file: it is too large");
    if (g_session.bytes.size() < 8) return fail(name, "no shape file is open to compare it with");
    const shape::ByteSpan given(data, static_cast<std::size_t>(n));
    if (std::int32_t count = 0; !shape::ShapeView(given).read_count(count))
        return fail(name, "not a shape file: it is too short to hold an icon count");
    shape::ShapeReader b;
    if (const shape::Error e = b.open(given)) return fail(name, e.detail);
    return give_text(diff_text(g_session.reader, b, g_session.name, name, json != 0));
}

}  // extern "C"
