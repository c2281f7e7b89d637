// shapetool info: the icons of a shape file, as a table or as JSON.
#include <cstdio>
#include <memory>
#include <string>

#include "shapetools/json.h"
#include "drivers/limits.h"
#include "options.h"
#include "shapetool.h"
#include "host/file.h"
#include "shapetools/reader.h"

namespace cli {

namespace {

void print_json_icon(const shape::IconInfo& r, bool first) {
    const shape::IconHeader& h = r.header;
    // The comma goes before each icon but the first, so an icon can be printed without knowing
    // whether another follows.
    std::printf("%s\n  {\"number\": %d, \"offset\": %d, ", first ? "" : ",", r.number, r.offset);
    // An icon without a header keeps the same keys with null values, so a script finds them in
    // each object.
    if (r.has_header)
        std::printf("\"width\": %d, \"height\": %d, \"reserved\": [%u, %u], \"box\": [%d, %d, %d, %d], ", h.width(),
                    h.height(), unsigned{h.reserved_a}, unsigned{h.reserved_b}, h.xmin, h.ymin, h.xmax, h.ymax);
    else
        std::printf("\"width\": null, \"height\": null, \"reserved\": null, \"box\": null, ");
    std::printf("\"code_bytes\": %zu, \"state\": \"%s\", \"problems\": %s}", r.code_bytes, shape::state_name(r.state),
                shape::json_list(r.problems).c_str());
}

void print_table_icon(const shape::IconInfo& r) {
    const shape::IconHeader& h = r.header;
    std::string state = shape::state_name(r.state);
    // Problems follow the state in one column: two of them read as "state: first; second".
    for (std::size_t k = 0; k < r.problems.size(); ++k) state += (k ? "; " : ": ") + r.problems[k];
    if (r.has_header)
        std::printf("%6d %10d %6d %6d %6u %6u %6d %6d %6d %6d %8zu  %s\n", r.number, r.offset, h.width(), h.height(),
                    unsigned{h.reserved_a}, unsigned{h.reserved_b}, h.xmin, h.ymin, h.xmax, h.ymax, r.code_bytes,
                    state.c_str());
    else
        std::printf("%6d %10d %6s %6s %6s %6s %6s %6s %6s %6s %8s  %s\n", r.number, r.offset, "-", "-", "-", "-", "-",
                    "-", "-", "-", "-", state.c_str());
}

}  // namespace

int tool_info(const std::vector<std::string>& args) {
    const ParsedArgs a = parse_args(args, {{"json", false}});
    if (!a.error.empty()) {
        std::fprintf(stderr, "shapetool info: %s\n", a.error.c_str());
        return kToolUsage;
    }
    if (a.positional.size() != 1) {
        std::fprintf(stderr, "shapetool info: %s\n",
                     a.positional.empty() ? "a shape file is needed" : "only one shape file is taken");
        return kToolUsage;
    }
    const std::string& name = a.positional[0];
    host::MappedFile file;
    shape::ShapeReader reader;
    if (!tool::open_shape_file(name, file, reader)) return kToolInputFailed;
    const bool json = a.has("json");
    const auto size = static_cast<long long>(reader.bytes().size());
    // The JSON object is left open inside its icons array; the last branch on json closes both, so
    // no return may come between.
    if (json) {
        std::printf("{\"file\": %s, \"size\": %lld, \"count\": %d, \"icons\": [", shape::json_string(name).c_str(), size,
                    reader.file_count());
    } else {
        std::printf("%s: %lld bytes, %s\n", name.c_str(), size, tool::count_of(reader.file_count(), "icon").c_str());
        // The 13-wide heading for reserved spans that pair's two 6-wide columns and the space
        // between them; these widths must match print_table_icon's.
        if (reader.count() > 0)
            std::printf("%6s %10s %6s %6s %13s %6s %6s %6s %6s %8s  %s\n", "icon", "offset", "width", "height",
                        "reserved", "xmin", "ymin", "xmax", "ymax", "code", "state");
    }
    // Icon by icon as they are decoded, holding nothing of the ones before.
    bool all_ok = reader.problems().empty();
    // One picture serves all icons as decode's output; nothing here shows its pixels.
    shape::IndexedImage picture;
    for (std::int32_t n = 1; n <= reader.count(); ++n) {
        shape::IconInfo r = reader.icon(n);
        // r is handed to decode before its state is read or its row printed; keep that order, as
        // the row is to report the icon as decoded.
        reader.decode(r, picture);
        // One icon in another state, or a problem of the file as a whole, settles the exit status,
        // yet the remaining icons are still listed.
        all_ok = all_ok && r.state == shape::IconState::kOk;
        if (json)
            print_json_icon(r, n == 1);
        else
            print_table_icon(r);
    }
    // With no icons the array closes on the same line as []; otherwise a line break comes after
    // the last object.
    if (json)
        std::printf("%s], \"problems\": %s}\n", reader.count() == 0 ? "" : "\n", shape::json_list(reader.problems()).c_str());
    else
        for (const std::string& p : reader.problems()) std::printf("%s: %s\n", name.c_str(), p.c_str());
    return all_ok ? kToolDone : kToolProblems;
}

}  // namespace cli
