#include "unpack/output_file.h"

#include <sys/stat.h>

#include <cstdio>

namespace unpack {

void remove_partial(const char* name) {
    struct stat st;
    if (::lstat(name, &st) == 0 && S_ISREG(st.st_mode)) std::remove(name);
}

}  // namespace unpack
