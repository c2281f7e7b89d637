// JSON text for the machine-readable reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shape {

// text as a JSON string, quotes included. Valid UTF-8 passes through; control
// characters and any byte that is not part of valid UTF-8 are escaped (such a byte
// as the code point of the same value), so the result is always valid JSON.
std::string json_string(std::string_view text);

// The texts as a JSON array of strings: ["a", "b"].
std::string json_list(const std::vector<std::string>& items);

// text as a JSON string, or null when there is none.
std::string json_or_null(const char* text);

}  // namespace shape
