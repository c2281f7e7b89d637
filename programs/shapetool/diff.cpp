// shapetool diff: two shape files compared icon by icon, by number (the
// comparison is the library's, shapetools/diff.h), shown as a table or as JSON.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "drivers/limits.h"
#include "host/file.h"
#include "options.h"
#include "shapetool.h"
#include "shapetools/diff.h"
#include "shapetools/reader.h"

namespace cli {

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

    // The report as it goes: nothing of the icons before is held.
    std::fputs(shape::diff_report_head(name_a, name_b, icons_a, icons_b, json).c_str(), stdout);
    for (std::int32_t n = 1; n <= diff.count(); ++n)
        std::fputs(shape::diff_report_row(diff.next(), json).c_str(), stdout);
    std::fputs(shape::diff_report_tail(diff, json).c_str(), stdout);
    for (const std::string& p : icons_a.problems()) tool::say(name_a, p);
    for (const std::string& p : icons_b.problems()) tool::say(name_b, p);
    return diff.differs() ? kToolProblems : kToolDone;
}

}  // namespace cli
