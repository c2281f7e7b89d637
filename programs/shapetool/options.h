// Command-line options of the form the modern command takes: --name, --name VALUE,
// --name=VALUE and one-letter -x VALUE, anywhere among the other arguments, with
// "--" ending the options.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace cli {

// An option a subcommand knows.
struct Option {
    const char* name;   // without dashes: "force", "o"
    bool takes_value;
};

struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // options given, by name ("" for a flag)
    std::string error;                          // why the arguments are wrong, or empty

    bool has(const std::string& name) const { return values.count(name) != 0; }
    std::string value(const std::string& name, const std::string& fallback = "") const;
};

// Parses args against the known options. An option not among them, or one that
// wants a value and has none, sets error.
ParsedArgs parse_args(const std::vector<std::string>& args, const std::vector<Option>& known);

// A whole decimal number from low to high; false when text is not one.
bool parse_number(const std::string& text, long long low, long long high, long long& value);

}  // namespace cli
