/*
 * Sorts arguments into positional ones and option values, and reads whole numbers strictly.
 * parse_args stops at the first wrong argument and returns what it has with error set, so a caller
 * has to look at error before the rest. Option values stay text until a caller hands them to
 * parse_number.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>

namespace cli {

std::string ParsedArgs::value(const std::string& name, const std::string& fallback) const {
    const auto it = values.find(name);
    return it != values.end() ? it->second : fallback;
}

ParsedArgs parse_args(const std::vector<std::string>& args, const std::vector<Option>& known) {
    ParsedArgs out;
    auto find = [&known](const std::string& name) -> const Option* {
        for (const Option& o : known)
            if (name == o.name) return &o;
        return nullptr;
    };
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty argument are positional.
        if (options_ended || a.size() < 2 || a[0] != '-') {
            out.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            options_ended = true;
            continue;
        }
        std::string name;
        std::string inline_value;
        bool has_inline = false;
        if (a[1] == '-') {
            name = a.substr(2);
            if (const std::size_t eq = name.find('='); eq != std::string::npos) {
                inline_value = name.substr(eq + 1);
                name.resize(eq);
                has_inline = true;
            }
        } else {
            // One letter is the name and the rest its value: -ofile gives o the value file.
            name = a.substr(1, 1);
            if (a.size() > 2) {
                inline_value = a.substr(2);
                has_inline = true;
            }
        }
        const Option* option = find(name);
        const std::string shown = a[1] == '-' ? "--" + name : "-" + name;
        if (option == nullptr) {
            out.error = "unknown option " + shown;
            return out;
        }
        if (!option->takes_value) {
            if (has_inline) {
                out.error = "option " + shown + " takes no value";
                return out;
            }
            out.values[name] = "";
            continue;
        }
        if (!has_inline) {
            if (i + 1 >= args.size()) {
                out.error = "option " + shown + " needs a value";
                return out;
            }
            // The next argument is taken whatever it looks like, so --icon -5 gives the value -5.
            inline_value = args[++i];
        }
        // An option given twice keeps its last value.
        out.values[name] = inline_value;
    }
    return out;
}

bool parse_number(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) return false;
    // strtoll would skip leading spaces, so each character is checked first; a sign may only stand
    // in front.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && (text[i] == '-' || text[i] == '+')))
            return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // errno catches overflow, and *end a lone sign, which passes the loop. On failure value is not
    // touched.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

}  // namespace cli
