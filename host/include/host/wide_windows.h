// UTF-8 names and text to and from the wide characters of Windows' own calls.
//
// widen takes text that is not valid UTF-8 in the ANSI code page (GetACP), as
// Windows programs read such text: a name in an index file saved in that code
// page, say. narrow always gives UTF-8.
#pragma once
#ifdef _WIN32

#include <string>

namespace host {

std::wstring widen(const char* utf8);
std::string narrow(const wchar_t* wide);

}  // namespace host

#endif
