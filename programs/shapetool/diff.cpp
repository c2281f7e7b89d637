// shapetool diff: two shape files compared icon by icon, by number (the
// comparison is the library's, shapetools/diff.h), shown as a table or as JSON.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "drivers/limits.h"
#include "host/file.h"
#include "json.h"
#include "options.h"
#include "shapetool.h"
#include "shapetools/diff.h"
#include "shapetools/reader.h"

namespace cli {

namespace {

std::string json_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_string(items[i]);
    return out + "]";
}

std::string json_or_null(const char* text) { return text ? json_string(text) : "null"; }

}  // namespace

int tool_diff(const std::vector<std::string>& args) {
    const ParsedArgs a = parse_args(args, {{"json", false}});
    std::string usage_error = a.error;
    if (usage_error.empty() && a.positional.size() != 2)
        usage_error = a.positional.size() < 2 ? "two shape files are needed" : "unexpected argument " + a.positional[2];
    if (!usage_error.empty()) {
        std::fprintf(stderr, "shapetool diff: %s\n", usage_error.c_str());
        return kToolUsage;
    }
    const std::string& name_a = a.positional[0];
    const std::string& name_b = a.positional[1];
    host::MappedFile file_a, file_b;
    shape::ShapeReader icons_a, icons_b;
    if (!tool::open_shape_file(name_a, file_a, icons_a) || !tool::open_shape_file(name_b, file_b, icons_b))
        return kToolInputFailed;
    shape::ShapeDiff diff(icons_a, icons_b);
    const bool json = a.has("json");

    const std::string& magic_a = diff.magic_a();
    const std::string& magic_b = diff.magic_b();
    if (json)
        std::printf("{\"a\": %s, \"b\": %s, \"count_a\": %d, \"count_b\": %d, \"icons\": [",
                    json_string(name_a).c_str(), json_string(name_b).c_str(), icons_a.file_count(),
                    icons_b.file_count());
    else
        std::printf("A %s: %d icons\nB %s: %d icons\n%6s  %-12s  %-8s %-8s %s\n", name_a.c_str(),
                    icons_a.file_count(), name_b.c_str(), icons_b.file_count(), "icon", "state", "A", "B",
                    "what differs");
    const std::int32_t count = diff.count();
    for (std::int32_t n = 1; n <= count; ++n) {
        const shape::IconDiff d = diff.next();
        if (json) {
            std::string box = "null";
            if (d.pixels >= 0)
                box = "[" + std::to_string(d.box[0]) + ", " + std::to_string(d.box[1]) + ", " +
                      std::to_string(d.box[2]) + ", " + std::to_string(d.box[3]) + "]";
            std::printf("%s\n  {\"number\": %d, \"state\": %s, \"differs\": %s, \"pixels\": %s, \"box\": %s, "
                        "\"a_state\": %s, \"b_state\": %s}",
                        n > 1 ? "," : "", n, json_string(d.state).c_str(), json_list(d.differs).c_str(),
                        d.pixels >= 0 ? std::to_string(d.pixels).c_str() : "null", box.c_str(),
                        json_or_null(d.a_state).c_str(), json_or_null(d.b_state).c_str());
        } else {
            std::printf("%6d  %-12s  %-8s %-8s %s\n", n, d.state.c_str(), d.a_state ? d.a_state : "-",
                        d.b_state ? d.b_state : "-", d.details().c_str());
        }
    }
    const bool magic_differs = magic_a != magic_b;
    const std::string lay_a = diff.layout_a(), lay_b = diff.layout_b();
    const bool layout_differs = lay_a != lay_b;
    if (json) {
        std::printf("%s], \"magic\": %s, \"layout\": %s}\n", count > 0 ? "\n" : "",
                    magic_differs ? ("{\"a\": " + json_string(magic_a) + ", \"b\": " + json_string(magic_b) + "}").c_str()
                                  : "null",
                    layout_differs ? ("{\"a\": " + json_string(lay_a) + ", \"b\": " + json_string(lay_b) + "}").c_str()
                                   : "null");
    } else {
        if (magic_differs) std::printf("first four bytes: A %s, B %s\n", magic_a.c_str(), magic_b.c_str());
        if (layout_differs) std::printf("layout: A %s\n        B %s\n", lay_a.c_str(), lay_b.c_str());
        std::printf("%s\n", diff.counts().text().c_str());
    }
    for (const std::string& p : icons_a.problems()) tool::say(name_a, p);
    for (const std::string& p : icons_b.problems()) tool::say(name_b, p);
    return diff.differs() ? kToolProblems : kToolDone;
}

}  // namespace cli
