// The classic programs' name arguments, which must fit their buffers whole: a name
// cut to fit would open or change a file other than the one named.
#pragma once

#include <cstddef>

namespace cli {

// Whether arg has at most limit characters; otherwise prints, on standard output,
// "%s %s is too long: at most %d characters\n" with what (the argument's name in
// the usage text), the whole name and the limit.
bool fits(const char* what, const char* arg, std::size_t limit);

}  // namespace cli
