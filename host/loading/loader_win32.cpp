#include <windows.h>

#include "host/loading/loader.h"
#include "host/text/utf16_win32.h"

namespace {
// The system's text for an error. Its inserts are not filled in; "%1" (the
// file, in the loader's messages) reads as "the file" instead.
std::string systemMessage(DWORD error) {
  wchar_t text[512] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                 sizeof text / sizeof text[0], nullptr);
  std::string why = toUtf8(text);
  for (size_t at = why.find('%'); at != std::string::npos; at = why.find('%', at)) {
    size_t end = at + 1;
    while (end < why.size() && why[end] >= '0' && why[end] <= '9') ++end;
    if (end == at + 1) {
      ++at;
      continue;
    }
    const std::string insert = why.compare(at, end - at, "%1") == 0 ? "the file" : "";
    why.replace(at, end - at, insert);
    at += insert.size();
  }
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' || why.back() == '.'))
    why.pop_back();
  return why;
}
}  // namespace

std::string Library::load(const std::string& path) {
  // No dialog box for a library that cannot be loaded.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The path is UTF-8; the A entry would read it in the ANSI code page.
  handle_ = LoadLibraryExW(toUtf16(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const DWORD error = GetLastError();
  SetErrorMode(oldMode);
  if (handle_ != nullptr) return "";
  const std::string why = systemMessage(error);
  return why.empty() ? "cannot load (error " + std::to_string(error) + ")" : why;
}

void Library::close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

const void* Library::symbol(const char* name) const {
  return handle_ != nullptr
             ? reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(handle_), name))
             : nullptr;
}
