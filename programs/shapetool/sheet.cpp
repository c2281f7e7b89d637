// shapetool sheet: a contact sheet of a shape file's icons, as one PNG.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "drivers/limits.h"
#include "options.h"
#include "output_set.h"
#include "shapetool.h"
#include "host/file.h"
#include "shapetools/sheet.h"
#include "shapetools/report.h"

namespace cli {

namespace {

// The largest sheet made: beyond it, fewer columns or a smaller scale are needed.
constexpr std::int64_t kMaxSheetPixels = std::int64_t{100} << 20;

}  // namespace

int tool_sheet(const std::vector<std::string>& args) {
    const ParsedArgs a = parse_args(args, {{"o", true}, {"columns", true}, {"scale", true}, {"palette", true}});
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

    shape::Palette palette = shape::default_palette();
    if (!tool::load_palette(a.value("palette"), palette)) return kToolInputFailed;
    host::MappedFile file;
    if (!tool::open_shape_file(shp_name, file)) return kToolInputFailed;
    const shape::ShapeView view(file.bytes());
    unpack::ShapeReport report = unpack::list_icons(file.bytes());
    int max_width = 0, max_height = 0;
    for (const unpack::IconReport& r : report.icons) {
        if (r.state == unpack::IconState::kSkipped) continue;
        max_width = std::max(max_width, r.header.width());
        max_height = std::max(max_height, r.header.height());
    }
    const int cells = static_cast<int>(report.icons.size());
    const unpack::SheetLayout layout = unpack::sheet_layout(
        cells, max_width, max_height, cells, static_cast<int>(columns), static_cast<int>(scale));
    if (std::int64_t{layout.width} * layout.height > kMaxSheetPixels) {
        tool::say(out_name, "a sheet of " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                                " pixels is too large (try fewer --columns or a smaller --scale)");
        return kToolOutputFailed;
    }

    unpack::ContactSheet sheet(layout);
    auto canvas = std::make_unique<shape::Canvas>();
    unpack::Area touched = unpack::kWholeCanvas;
    for (int i = 0; i < cells; ++i) {
        unpack::IconReport& r = report.icons[static_cast<std::size_t>(i)];
        if (r.state == unpack::IconState::kSkipped) {
            sheet.draw_skipped(i, r.number);
        } else {
            unpack::decode_listed(view, r, *canvas, touched);
            sheet.draw_icon(i, r.number, *canvas, r.header.width(), r.header.height(), palette);
        }
        for (const std::string& p : r.problems)
            tool::say(shp_name, "icon " + std::to_string(r.number) + " " +
                                    (r.state == unpack::IconState::kSkipped ? "skipped: " : "damaged: ") + p);
    }
    for (const std::string& p : report.problems) tool::say(shp_name, p);

    OutputSet outputs;
    std::string failed = out_name;
    int error = outputs.write(out_name, sheet.png());
    if (error == 0) error = outputs.commit(failed);
    if (error != 0) {
        tool::say(failed, std::string("cannot write: ") + host::reason(error));
        return kToolOutputFailed;
    }
    std::printf("%s: %d icons in %d columns, %d x %d pixels\n", out_name.c_str(), cells, layout.columns,
                layout.width, layout.height);
    return report.all_ok() ? kToolDone : kToolProblems;
}

}  // namespace cli
