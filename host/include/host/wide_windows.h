// UTF-8 names and text to and from the wide characters of Windows' own calls.
#pragma once
#ifdef _WIN32

#include <string>

namespace host {

std::wstring widen(const char* utf8);
std::string narrow(const wchar_t* wide);

}  // namespace host

#endif
