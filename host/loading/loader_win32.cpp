#include <windows.h>

#include "host/loading/loader.h"
#include "host/text/utf16_win32.h"

Library::~Library() { close(); }

std::string Library::open(const std::string& path) {
  close();
  path_ = path;
  // No dialog box for a library that cannot be loaded.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The path is UTF-8; the A entry would read it in the ANSI code page.
  handle_ = LoadLibraryExW(toUtf16(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const DWORD error = GetLastError();
  SetErrorMode(oldMode);
  if (handle_ != nullptr) return "";
  wchar_t text[256] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                 sizeof text / sizeof text[0], nullptr);
  std::string why = toUtf8(text);
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ')) why.pop_back();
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

std::string Library::readExports(ExportTable& table) const {
  table = ExportTable{};
  table.hasOrdinals = true;
  if (handle_ == nullptr) return "not loaded";
  const auto* base = static_cast<const unsigned char*>(handle_);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return "not a PE image";
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return "not a PE image";
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (entry.VirtualAddress == 0 || entry.Size == 0) return "";
  const auto* dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  if (dir->Name != 0) table.directoryName = reinterpret_cast<const char*>(base + dir->Name);
  const auto* functions = reinterpret_cast<const DWORD*>(base + dir->AddressOfFunctions);
  const auto* names = reinterpret_cast<const DWORD*>(base + dir->AddressOfNames);
  const auto* nameOrdinals = reinterpret_cast<const WORD*>(base + dir->AddressOfNameOrdinals);
  for (DWORD i = 0; i < dir->NumberOfFunctions; ++i) {
    if (functions[i] == 0) continue;
    ExportEntry e;
    e.ordinal = static_cast<int>(dir->Base + i);
    for (DWORD n = 0; n < dir->NumberOfNames; ++n)
      if (nameOrdinals[n] == i) e.name = reinterpret_cast<const char*>(base + names[n]);
    table.entries.push_back(e);
  }
  return "";
}
