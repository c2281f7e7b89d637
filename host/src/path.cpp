/*
 * Converts names to filesystem paths and back, through widen and narrow on Windows and with the
 * bytes unchanged elsewhere, where paths are already narrow.
 */
#include "host/path.h"

#ifdef _WIN32
#include "host/wide_windows.h"
#endif

namespace host {

#ifdef _WIN32
std::filesystem::path path_of(const std::string& name) { return std::filesystem::path(widen(name.c_str())); }
std::string name_of(const std::filesystem::path& p) { return narrow(p.c_str()); }
#else
std::filesystem::path path_of(const std::string& name) { return std::filesystem::path(name); }
std::string name_of(const std::filesystem::path& p) { return p.native(); }
#endif

}  // namespace host
