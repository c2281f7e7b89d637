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
#include "host/program.h"
#include "shapetools/sheet.h"
#include "shapetools/reader.h"

namespace cli {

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

    // Cells do not overlap, so each is drawn on the thread that decodes its icon;
    // the messages come here in icon order.
    unpack::ContactSheet sheet(layout);
    bool all_ok = reader.problems().empty();
    auto draw = [&](const shape::IconInfo& r, const shape::IndexedImage& picture, int) {
        sheet.draw_icon(r.number - 1, r.number, picture.px.data(), static_cast<std::size_t>(picture.width),
                        picture.width, picture.height, palette);
        return true;
    };
    auto report = [&](const shape::IconInfo& r, bool) {
        all_ok = all_ok && r.state == shape::IconState::kOk;
        if (r.state == shape::IconState::kSkipped) sheet.draw_skipped(r.number - 1, r.number);
        for (const std::string& p : r.problems)
            tool::say(shp_name, "icon " + std::to_string(r.number) + " " +
                                    (r.state == shape::IconState::kSkipped ? "skipped: " : "damaged: ") + p);
        return true;
    };
    shape::decode_in_order<bool>(reader, {host::processors(), host::leave_interruptions_to_the_main_thread}, 0,
                                 draw, report);
    for (const std::string& p : reader.problems()) tool::say(shp_name, p);

    OutputSet outputs;
    std::string failed = out_name;
    int error = outputs.write(out_name, sheet.png());
    if (error == 0) error = outputs.commit(failed);
    if (error != 0) {
        tool::say(failed, std::string("cannot write: ") + host::reason(error));
        return kToolOutputFailed;
    }
    std::printf("%s: %s in %s, %d x %d pixels\n", out_name.c_str(), tool::count_of(cells, "icon").c_str(),
                tool::count_of(layout.columns, "column").c_str(), layout.width, layout.height);
    return all_ok ? kToolDone : kToolProblems;
}

}  // namespace cli
