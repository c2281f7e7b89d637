// Names as paths of the file system library, converted without exceptions.
//
// A name is UTF-8 where it is valid UTF-8. On Windows a name that is not is taken
// in the ANSI code page, as Windows programs read such names (an index file saved
// by a Windows editor); elsewhere a name is its bytes, whatever they are. The
// library's own conversion from UTF-8 throws on such a name; these never do.
#pragma once

#include <filesystem>
#include <string>

namespace host {

std::filesystem::path path_of(const std::string& name);

// The name of p: UTF-8 on Windows, its bytes elsewhere.
std::string name_of(const std::filesystem::path& p);

}  // namespace host
