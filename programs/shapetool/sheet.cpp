// shapetool sheet: a contact sheet of a shape file's icons, as one PNG.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/limits.h"
#include "options.h"
#include "output_set.h"
#include "shapetool.h"
#include "host/file.h"
#include "host/program.h"
#include "host/replacing_file.h"
#include "shapetools/ordered_work.h"
#include "shapetools/png.h"
#include "shapetools/sheet.h"
#include "shapetools/reader.h"

namespace cli {

namespace {

// Bytes of pixels a band of the sheet holds at least (unless the sheet is smaller),
// so that a band is worth handing to another thread, and the bytes of the bands in
// hand at most.
constexpr std::int64_t kBandBytes = std::int64_t{1} << 20;
constexpr std::int64_t kBandsInHand = std::int64_t{24} << 20;

}  // namespace

int tool_sheet(const std::vector<std::string>& args) {
    const ParsedArgs a = parse_args(args, {{"o", true}, {"columns", true}, {"scale", true}, {"palette", true}, {"force", false}});
    std::string usage_error = a.error;
    if (usage_error.empty() && a.positional.size() != 1)
        usage_error = a.positional.empty() ? "a shape file is needed" : "only one shape file is taken";
    if (usage_error.empty() && !a.has("o")) usage_error = "-o SHEET.png is needed";
    long long columns = 0, scale = 1;
    if (usage_error.empty() && a.has("columns") && !parse_number(a.value("columns"), 1, 100000, columns))
        usage_error = "--columns takes a number from 1 to 100000";
    if (usage_error.empty() && a.has("scale") && !parse_number(a.value("scale"), 1, 16, scale))
        usage_error = "--scale takes a number from 1 to 16";
    if (!usage_error.empty()) {
        std::fprintf(stderr, "shapetool sheet: %s\n", usage_error.c_str());
        return kToolUsage;
    }
    const std::string& shp_name = a.positional[0];
    const std::string out_name = a.value("o");
    // An existing sheet is kept unless --force: seen before any input is read.
    if (!a.has("force") && !none_taken({out_name})) return kToolOutputFailed;

    shape::Palette palette = shape::default_palette();
    if (!tool::load_palette(a.value("palette"), palette)) return kToolInputFailed;
    host::MappedFile file;
    shape::ShapeReader reader;
    if (!tool::open_shape_file(shp_name, file, reader)) return kToolInputFailed;
    int max_width = 0, max_height = 0;
    for (std::int32_t n = 1; n <= reader.count(); ++n) {
        shape::IconHeader h;
        if (reader.icon_check(n, h)) continue;
        max_width = std::max(max_width, h.width());
        max_height = std::max(max_height, h.height());
    }
    const int cells = reader.count();
    const unpack::SheetLayout layout = unpack::sheet_layout(
        cells, max_width, max_height, cells, static_cast<int>(columns), static_cast<int>(scale));
    if (const shape::Error e = unpack::check_sheet_size(layout)) {
        tool::say(out_name, e.detail);
        return kToolOutputFailed;
    }

    // The sheet is made a band of whole rows of cells at a time: each band is drawn
    // on any thread (its icons decoded there) and compressed in pieces of its rows
    // on any threads, and the compressed pieces are written into the file here, in
    // order, with the messages of their band's icons. So only the bands in hand
    // are in memory, never the whole sheet.
    const std::int64_t cell_row_bytes = std::int64_t{layout.width} * 3 *
                                        (layout.cell_height + layout.label_height + layout.gap);
    const int cell_rows = static_cast<int>(
        std::clamp<std::int64_t>(kBandBytes / std::max<std::int64_t>(cell_row_bytes, 1), 1, std::max(layout.rows, 1)));
    const int bands = unpack::sheet_band_count(layout, cell_rows);
    const std::int64_t band_bytes = cell_row_bytes * cell_rows;
    // A band of more than kBandBytes (one row of large cells) is compressed in
    // pieces of about that size, on several threads; a piece past a band's rows
    // is empty. How a band is cut depends on the sheet alone, not on the number of
    // processors, so that the file's bytes do not either.
    const int pieces = static_cast<int>(std::clamp<std::int64_t>((band_bytes + kBandBytes - 1) / kBandBytes, 1, 16));
    // Bands in hand at most, beside the one being compressed; a band larger than
    // all of them is drawn here, when the one before is written.
    const int threads = band_bytes > kBandsInHand ? 1 : host::processors();
    const auto window = static_cast<std::size_t>(std::clamp<std::int64_t>(
        kBandsInHand / std::max<std::int64_t>(band_bytes, 1) * pieces, 1, 2 * std::int64_t{threads}));
    // A band, made by the first of its pieces' jobs that comes to it and drawn by
    // all of them: each job draws the cells not yet taken, one at a time, then
    // waits for the cells others took and compresses its piece; the last one done
    // gives the pixels back for a band to come.
    struct Drawn {
        // Guards the making of the band's pixels (a lock rather than
        // std::call_once: an exception out of call_once passes through the C
        // library's once-routine, and unwinding through that loads a library
        // first; with no memory left to load it, the program aborts instead of
        // reporting that the memory ran out).
        std::mutex making;
        std::unique_ptr<unpack::ContactSheet> pixels;
        std::vector<shape::IconInfo> icons;  // of its cells, for their messages
        std::atomic<int> taken{0};           // cells a job has taken to draw
        std::atomic<int> drawn{0};           // and those it has done with
        std::atomic<int> left{0};            // pieces not yet compressed
    };
    std::vector<std::unique_ptr<Drawn>> drawn(static_cast<std::size_t>(bands));
    for (auto& d : drawn) d = std::make_unique<Drawn>();
    // The pixels of bands done with, for the bands to come: the bands in hand take
    // their memory once. Let go instead, each band's memory went back to the heap
    // of the thread that made it, and every thread's heap kept its own high mark
    // (a sheet of 20,000 icons held 100 to 114 MB on 15 threads against 44 on one).
    std::mutex spare_lock;
    std::vector<std::unique_ptr<unpack::ContactSheet>> spare;
    spare.reserve(static_cast<std::size_t>(bands));
    struct Piece {
        shape::PngBand png;                  // its rows, compressed (none past the band's rows)
        int error = 0;                       // of compressing them
        std::vector<shape::IconInfo> icons;  // with a band's first piece
    };
    // Each thread's decoder and picture, used again for its next cell.
    std::vector<shape::IconDecoder> decoders(static_cast<std::size_t>(threads));
    std::vector<shape::IndexedImage> pictures(static_cast<std::size_t>(threads));
    auto draw_cell = [&](const unpack::SheetBand& band, Drawn& d, int k, int slot) {
        const int i = band.first_cell + k;
        shape::IconInfo r = reader.icon(i + 1);
        if (r.state == shape::IconState::kSkipped) {
            d.pixels->draw_skipped(i, r.number);
        } else {
            shape::IndexedImage& picture = pictures[static_cast<std::size_t>(slot)];
            decoders[static_cast<std::size_t>(slot)].decode(reader, r, picture);
            d.pixels->draw_icon(i, r.number, picture.px.data(), static_cast<std::size_t>(picture.width),
                                picture.width, picture.height, palette);
        }
        // Only what the messages need is kept.
        r.header = {};
        if (r.problems.empty()) r.problems.shrink_to_fit();
        d.icons[static_cast<std::size_t>(k)] = std::move(r);
    };
    // Draws the band's cells no other job has taken, then waits for those that
    // others are drawing. A cell whose drawing throws counts as done, so that no
    // job waits for it; the exception reaches the run with its piece, before the
    // band's file is kept.
    auto draw = [&](const unpack::SheetBand& band, Drawn& d, int slot) {
        for (int k; (k = d.taken.fetch_add(1)) < band.cells;) {
            struct Done {
                Drawn& d;
                int cells;
                ~Done() {
                    if (d.drawn.fetch_add(1) + 1 == cells) d.drawn.notify_all();
                }
            } done{d, band.cells};
            draw_cell(band, d, k, slot);
        }
        for (int n = d.drawn.load(); n < band.cells; n = d.drawn.load()) d.drawn.wait(n);
    };
    auto compress = [&](std::size_t job, int slot) {
        const int b = static_cast<int>(job / static_cast<std::size_t>(pieces));
        const int k = static_cast<int>(job % static_cast<std::size_t>(pieces));
        const unpack::SheetBand band = unpack::sheet_band(layout, cells, cell_rows, b);
        const int used = std::min(pieces, band.rows);  // pieces of the band that have rows
        Piece out;
        if (k >= used) return out;
        Drawn& d = *drawn[static_cast<std::size_t>(b)];
        {
            const std::lock_guard<std::mutex> lock(d.making);
            if (!d.pixels) {
                std::unique_ptr<unpack::ContactSheet> pixels;
                {
                    const std::lock_guard<std::mutex> taking(spare_lock);
                    if (!spare.empty()) {
                        pixels = std::move(spare.back());
                        spare.pop_back();
                    }
                }
                if (pixels)
                    pixels->start_band(band);
                else
                    pixels = std::make_unique<unpack::ContactSheet>(layout, band);
                d.icons.resize(static_cast<std::size_t>(band.cells));
                d.left.store(used);
                d.pixels = std::move(pixels);
            }
        }
        draw(band, d, slot);
        const int first = static_cast<int>(std::int64_t{k} * band.rows / used);
        const int end = static_cast<int>(std::int64_t{k + 1} * band.rows / used);
        const std::size_t row_bytes = static_cast<std::size_t>(layout.width) * 3;
        out.error = shape::deflate_png_band(layout.width, d.pixels->pixels().data() + first * row_bytes, end - first,
                                            b + 1 == bands && k + 1 == used, out.png);
        if (k == 0) out.icons = std::move(d.icons);
        if (d.left.fetch_sub(1) == 1) {
            const std::lock_guard<std::mutex> giving(spare_lock);
            spare.push_back(std::move(d.pixels));
        }
        return out;
    };

    host::ReplacingFile out;
    int error = out.open(out_name.c_str(), host::ReplacingFile::Sync::kNo);
    shape::PngBandWriter png(layout.width, layout.height,
                             [&out](shape::ByteSpan bytes) { return out.write(bytes); });
    bool all_ok = reader.problems().empty();
    if (error == 0) {
        const std::size_t jobs = static_cast<std::size_t>(bands) * static_cast<std::size_t>(pieces);
        shape::OrderedWork<Piece> work(jobs, compress, threads, window, {},
                                       host::leave_interruptions_to_the_main_thread);
        for (std::size_t j = 0; j < jobs && error == 0; ++j) {
            const Piece piece = work.next();
            for (const shape::IconInfo& r : piece.icons) {
                all_ok = all_ok && r.state == shape::IconState::kOk;
                for (const std::string& p : r.problems)
                    tool::say(shp_name, "icon " + std::to_string(r.number) + " " +
                                            (r.state == shape::IconState::kSkipped ? "skipped: " : "damaged: ") + p);
            }
            if (piece.error != 0)
                error = piece.error;
            else if (piece.png.rows > 0)
                error = png.band(piece.png);
        }
    }
    if (error == 0) {
        for (const std::string& p : reader.problems()) tool::say(shp_name, p);
        error = out.commit();
    }
    if (error != 0) {
        tool::say(out_name, error == shape::kPngEncoderFailed ? std::string("cannot write: the PNG encoder failed")
                                                              : std::string("cannot write: ") + host::reason(error));
        return kToolOutputFailed;
    }
    std::printf("%s: %s in %s, %d x %d pixels\n", out_name.c_str(), tool::count_of(cells, "icon").c_str(),
                tool::count_of(layout.columns, "column").c_str(), layout.width, layout.height);
    return all_ok ? kToolDone : kToolProblems;
}

}  // namespace cli
