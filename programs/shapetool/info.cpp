// shapetool info: the icons of a shape file, as a table or as JSON.
#include <cstdio>
#include <memory>
#include <string>

#include "json.h"
#include "drivers/limits.h"
#include "options.h"
#include "shapetool.h"
#include "host/file.h"
#include "shapetools/report.h"

namespace cli {

namespace {

const char* state_name(unpack::IconState s) {
    switch (s) {
        case unpack::IconState::kOk: return "ok";
        case unpack::IconState::kSkipped: return "skipped";
        case unpack::IconState::kDamaged: return "damaged";
    }
    return "";
}

std::string json_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_string(items[i]);
    return out + "]";
}

void print_json(const std::string& name, const unpack::ShapeReport& report) {
    std::printf("{\"file\": %s, \"size\": %lld, \"count\": %d, \"icons\": [", json_string(name).c_str(),
                static_cast<long long>(report.size), report.count);
    for (std::size_t i = 0; i < report.icons.size(); ++i) {
        const unpack::IconReport& r = report.icons[i];
        const shape::IconHeader& h = r.header;
        std::printf("%s\n  {\"number\": %d, \"offset\": %d, ", i ? "," : "", r.number, r.offset);
        if (r.has_header)
            std::printf("\"width\": %d, \"height\": %d, \"reserved\": [%u, %u], \"box\": [%d, %d, %d, %d], ",
                        h.width(), h.height(), unsigned{h.reserved_a}, unsigned{h.reserved_b}, h.xmin,
                        h.ymin, h.xmax, h.ymax);
        else
            std::printf("\"width\": null, \"height\": null, \"reserved\": null, \"box\": null, ");
        std::printf("\"code_bytes\": %zu, \"state\": \"%s\", \"problems\": %s}", r.code_bytes,
                    state_name(r.state), json_list(r.problems).c_str());
    }
    std::printf("%s], \"problems\": %s}\n", report.icons.empty() ? "" : "\n",
                json_list(report.problems).c_str());
}

void print_table(const std::string& name, const unpack::ShapeReport& report) {
    std::printf("%s: %lld bytes, %d icons\n", name.c_str(), static_cast<long long>(report.size), report.count);
    if (!report.icons.empty())
        std::printf("%6s %10s %6s %6s %13s %6s %6s %6s %6s %8s  %s\n", "icon", "offset", "width", "height",
                    "reserved", "xmin", "ymin", "xmax", "ymax", "code", "state");
    for (const unpack::IconReport& r : report.icons) {
        const shape::IconHeader& h = r.header;
        std::string state = state_name(r.state);
        for (std::size_t k = 0; k < r.problems.size(); ++k) state += (k ? "; " : ": ") + r.problems[k];
        if (r.has_header)
            std::printf("%6d %10d %6d %6d %6u %6u %6d %6d %6d %6d %8zu  %s\n", r.number, r.offset, h.width(),
                        h.height(), unsigned{h.reserved_a}, unsigned{h.reserved_b}, h.xmin, h.ymin, h.xmax,
                        h.ymax, r.code_bytes, state.c_str());
        else
            std::printf("%6d %10d %6s %6s %6s %6s %6s %6s %6s %6s %8s  %s\n", r.number, r.offset, "-", "-", "-",
                        "-", "-", "-", "-", "-", "-", state.c_str());
    }
    for (const std::string& p : report.problems) std::printf("%s: %s\n", name.c_str(), p.c_str());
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
    if (!tool::open_shape_file(name, file)) return kToolInputFailed;
    auto canvas = std::make_unique<shape::Canvas>();
    const unpack::ShapeReport report = unpack::inspect_shape(file.bytes(), *canvas);
    if (a.has("json"))
        print_json(name, report);
    else
        print_table(name, report);
    return report.all_ok() ? kToolDone : kToolProblems;
}

}  // namespace cli
