/*
 * Builds the program's argument list as strings of its own, with a null-terminated pointer array
 * over them like argv; on Windows they are UTF-8 from the wide command line.
 */
#include "host/arguments.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "host/wide_windows.h"
#endif

namespace host {

Arguments::Arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) strings_.push_back(narrow(wide[i]));
        LocalFree(wide);
    } else {
        strings_.assign(argv, argv + argc);
    }
#else
    strings_.assign(argv, argv + argc);
#endif
    // Only now is strings_ complete: growing it could move the characters pointed to.
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
}

}  // namespace host
