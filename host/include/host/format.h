// printf-style formatting into a string, for output that is turned or routed
// before it is written (text-mode line ends, the Windows console).
#pragma once

#include <cstdarg>
#include <string>

namespace host {

// Formats fmt with ap into out. False, with out empty, when the format fails.
bool vformat(std::string& out, const char* fmt, std::va_list ap);

}  // namespace host
