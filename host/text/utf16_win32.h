#pragma once
// Windows speaks UTF-16; modhost carries every text as UTF-8, as on Linux.
#include <string>

std::wstring toUtf16(const std::string& utf8);
std::string toUtf8(const wchar_t* utf16);
inline std::string toUtf8(const std::wstring& utf16) { return toUtf8(utf16.c_str()); }
