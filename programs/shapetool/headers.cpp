// shapetool headers copy: icon headers from one shape file into another, in place,
// all of them or one, after a plan that is shown and checked whole first.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "drivers/limits.h"
#include "options.h"
#include "shapetool.h"
#include "shapetools/header_copy.h"
#include "console.h"
#include "host/file.h"
#include "host/program.h"

namespace cli {

namespace {

const char* left_alone_reason(headcopy::LeftAlone why) {
    switch (why) {
        case headcopy::LeftAlone::kNoSourceHeader: return "no whole header can be read from the source for it";
        case headcopy::LeftAlone::kNoLastSourceHeader: return "the source's last header, which it would get, cannot be read";
        case headcopy::LeftAlone::kNoDestHeader: return "the destination holds no whole header at its offset";
    }
    return "";
}

// Reads the offset table of a shape file, reporting why when it cannot be read.
bool read_table(const std::string& name, host::MappedFile& file, headcopy::OffsetTable& table) {
    // A count below 0 or a table that cannot fit: no shape file, said as every
    // subcommand says it.
    if (shape::ShapeReader reader; !tool::open_shape_file(name, file, reader)) return false;
    // The reader above lives just for its check; the table is then read from the mapping, which
    // stays open in file for the caller. A result of 0 is refused here, before any plan is made
    // from the table.
    if (headcopy::read_offsets(file.bytes(), table, INT32_MAX) == 0) {
        tool::say(name, "holds no icons (its count is missing, 0 or below 0)");
        return false;
    }
    return true;
}

// Asks on the terminal whether to go on; true for y or yes.
bool confirmed(const std::string& question) {
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    // No line to read counts as no, and so does an empty answer: only y and yes, in capitals or
    // not, go on.
    if (!read_input_line(answer)) return false;
    for (char& c : answer) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return answer == "y" || answer == "yes";
}

}  // namespace

// Runs in stages, each able to end the run: arguments, both tables, the plan with its lines, the
// question, the patching. The destination is opened for writing only in the last, so the returns
// before that leave it as it was.
int tool_headers(const std::vector<std::string>& args) {
    const ParsedArgs a = parse_args(args, {{"icon", true}, {"yes", false}, {"dry-run", false}, {"unsafe", false}});
    std::string usage_error = a.error;
    if (usage_error.empty() && (a.positional.empty() || a.positional[0] != "copy"))
        usage_error = a.positional.empty() ? "copy is needed" : "unknown action " + a.positional[0];
    if (usage_error.empty() && a.positional.size() != 3)
        usage_error = a.positional.size() < 3 ? "SRC and DEST are needed" : "unexpected argument " + a.positional[3];
    // The whole 32-bit range is let through here, so that --icon 0 or -5 parses and is refused
    // further down with the icon numbers the destination has.
    long long icon = 0;
    if (usage_error.empty() && a.has("icon") && !parse_number(a.value("icon"), INT32_MIN, INT32_MAX, icon))
        usage_error = "--icon takes an icon number";
    if (!usage_error.empty()) {
        std::fprintf(stderr, "shapetool headers: %s\n", usage_error.c_str());
        return kToolUsage;
    }
    const std::string& src = a.positional[1];
    const std::string& dest = a.positional[2];

    auto src_table = std::make_unique<headcopy::OffsetTable>();
    auto dest_table = std::make_unique<headcopy::OffsetTable>();
    host::MappedFile src_file, dest_file;
    if (!read_table(src, src_file, *src_table) || !read_table(dest, dest_file, *dest_table))
        return kToolInputFailed;
    if (a.has("icon") && (icon < 1 || icon > dest_table->count)) {
        std::fprintf(stderr, "shapetool headers: --icon %lld: %s has icons 1 to %d\n", icon, dest.c_str(),
                     dest_table->count);
        return kToolUsage;
    }

    // The whole plan first, from the files as they are: which headers change, which
    // are the same already, which are left alone and why.
    const std::vector<headcopy::Step> plan = headcopy::plan_copy(
        src_file.bytes(), *src_table, dest_file.bytes(), *dest_table, a.has("icon") ? static_cast<std::int32_t>(icon - 1) : -1, true);
    // These point into plan, which must therefore stay as it is until the patching is done.
    std::vector<const headcopy::Step*> changes;
    int same = 0, left_alone = 0;
    // A header is checked against the line code it would head.
    headcopy::CopyCheck check(dest_file.bytes(), *dest_table);
    for (const headcopy::Step& step : plan) {
        const int number = step.icon + 1;
        // Past the source's end its last header is used: with 3 source icons, step.icon 4 gives
        // min(4, 2) + 1, so icon 5 is reported as taking icon 3's header.
        const int from = std::min(step.icon, src_table->count - 1) + 1;
        // One step can stand for a run of icons: icon 4 with last 9 is printed as icons 5 to 10
        // and counts as 6 left alone.
        if (!step.write && step.last > step.icon) {
            left_alone += step.last - step.icon + 1;
            std::printf("icons %d to %d: left alone: %s\n", number, step.last + 1, left_alone_reason(step.why));
            continue;
        }
        if (!step.write) {
            ++left_alone;
            std::printf("icon %d: left alone: %s\n", number, left_alone_reason(step.why));
            continue;
        }
        // The destination's own bytes at that offset are compared first, so a header that is the
        // same already is neither checked, written nor counted as left alone.
        const shape::ByteSpan now = shape::ShapeView(dest_file.bytes()).header_bytes(step.offset);
        if (std::equal(now.begin(), now.end(), step.header.begin())) {
            ++same;
            std::printf("icon %d: the same as %s icon %d already\n", number, src.c_str(), from);
            continue;
        }
        // Without --unsafe a header that fails this check is kept out of the changes and makes the
        // run end with kToolProblems; with it the change stays and its line says so.
        const bool keeps = check.keeps_picture(step);
        if (!keeps && !a.has("unsafe")) {
            ++left_alone;
            std::printf("icon %d: left alone: it would change the picture its code draws\n", number);
            continue;
        }
        changes.push_back(&step);
        std::printf("icon %d: %s icon %d's header, at offset %lld%s\n", number, src.c_str(), from,
                    static_cast<long long>(step.offset),
                    keeps ? "" : " (--unsafe: it changes the picture its code draws)");
    }
    // The planning is over: check was built on dest_file's bytes and must not be used once the
    // file is closed.
    src_file.close();
    dest_file.close();
    // A plan that cannot be shown is not carried out.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        tool::say("standard output", std::string("cannot write the plan: ") + host::reason(errno));
        tool::say(dest, "not changed");
        return kToolOutputFailed;
    }
    // Headers that are the same already do not count against the run, but one left alone is enough
    // for kToolProblems, even when all the changes are then written.
    const int status = left_alone > 0 ? kToolProblems : kToolDone;
    // Comes before the question and the opening for writing, so a dry run neither asks nor touches
    // the destination.
    if (a.has("dry-run")) {
        std::printf("%s: %s would change (dry run: nothing written)\n", dest.c_str(),
                    tool::count_of(static_cast<long long>(changes.size()), "header").c_str());
        return status;
    }
    if (changes.empty()) {
        std::printf("%s: nothing to change\n", dest.c_str());
        return status;
    }
    if (!a.has("yes")) {
        if (!input_is_terminal()) {
            tool::say(dest, "not changed: without a terminal to ask on, --yes is needed");
            return kToolDeclined;
        }
        if (!confirmed("Change " + tool::count_of(static_cast<long long>(changes.size()), "header") + " of " + dest + "?")) {
            tool::say(dest, "not changed");
            return kToolDeclined;
        }
    }

    // The file gets all of its new headers or none: an interruption waits for the
    // end of the patching.
    const host::HoldInterruptions hold;
    // An interruption that has already come ends the run here, before the file is opened.
    if (hold.interrupted()) return kToolOutputFailed;
    host::report_phase("patching");
    host::PatchFile out;
    if (const int error = out.open(dest.c_str()); error != 0) {
        tool::say(dest, std::string("cannot open it for writing: ") + host::reason(error));
        return kToolOutputFailed;
    }
    // k is also the number of headers already written, so the message can split the changes: a
    // failure at k = 2 of 5 says 2 headers written and names the other three icons, the failing
    // one included.
    for (std::size_t k = 0; k < changes.size(); ++k) {
        if (const int error = out.write_at(changes[k]->offset, changes[k]->header); error != 0) {
            std::string rest;
            for (std::size_t j = k; j < changes.size(); ++j) rest += (j > k ? ", " : "") + std::to_string(changes[j]->icon + 1);
            tool::say(dest, std::string("cannot write: ") + host::reason(error) + "; " +
                                tool::count_of(static_cast<long long>(k), "header") + " written, not those of " +
                                (changes.size() - k == 1 ? "icon " : "icons ") + rest);
            return kToolOutputFailed;
        }
    }
    // Closing can report a failure too, so the success line waits for it.
    if (const int error = out.close(); error != 0) {
        tool::say(dest, std::string("cannot write: ") + host::reason(error));
        return kToolOutputFailed;
    }
    std::printf("%s: %s changed\n", dest.c_str(), tool::count_of(static_cast<long long>(changes.size()), "header").c_str());
    return status;
}

}  // namespace cli
