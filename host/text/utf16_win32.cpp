/*
 * Each direction converts twice: the first call measures, the second fills a string of exactly
 * that size.
 */
#include "host/text/utf16_win32.h"

#include <windows.h>

std::wstring toUtf16(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The length is passed without a terminator, so n counts none and the string needs no trimming.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string toUtf8(const wchar_t* utf16) {
  if (utf16 == nullptr || *utf16 == L'\0') return {};
  // With -1 the terminator is counted: "ab" gives 3, and dropping the last character leaves 2.
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();  // the terminator
  return out;
}
