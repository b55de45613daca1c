/*
 * Refuses missing names and directories by their attributes, opens the rest and judges the open
 * handle by its type. handle_ is set only when every check has passed, and read() and the
 * destructor go by it. Failures of the system calls become texts in systemReason.
 */
#include "host/text/input_file.h"

#include <windows.h>

#include <cerrno>

#include <fmt/format.h>

#include "host/text/error_text.h"
#include "host/text/utf16_win32.h"

namespace {
std::string systemReason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return kNoSuchFile;
    case ERROR_ACCESS_DENIED:
      // Goes by way of the errno value, so that a denied file is reported in the same words as in
      // the POSIX build.
      return errorText(EACCES);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "in use by another process";
    default:
      return fmt::format("Windows error {}", error);
  }
}
}  // namespace

InputFile::InputFile(const std::string& path) {
  const std::wstring name = toUtf16(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A pipe or a device may have no attributes to give; opening it tells what it is.
    const DWORD error = GetLastError();
    // Any other error falls through to CreateFileW, whose own failure then gives the reason.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      refusal_ = systemReason(error);
      return;
    }
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // Must come before the opening: without backup semantics CreateFileW refuses a directory with
    // "access denied", which would hide the real reason.
    refusal_ = kIsDirectory;
    return;
  }
  // Opening reads nothing: a pipe or a device answers at once, and its type shows it.
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    refusal_ = systemReason(GetLastError());
    return;
  }
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    refusal_ = kNotRegularFile;
  } else if (!GetFileSizeEx(file, &size)) {
    refusal_ = systemReason(GetLastError());
  }
  if (!refusal_.empty()) {
    CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  size_ = static_cast<uint64_t>(size.QuadPart);
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

size_t InputFile::read(void* into, size_t most) {
  if (handle_ == -1) return 0;
  DWORD got = 0;
  // ReadFile takes a 32-bit count. Cast directly, a request of 4 GiB would become 0 and look like
  // the end of the file; at most 1 GiB is asked for, and the caller comes back for more.
  const DWORD ask = most > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(most);
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), into, ask, &got, nullptr)) {
    refusal_ = systemReason(GetLastError());
    return 0;
  }
  // At the end of a file ReadFile succeeds with no bytes, so this answers 0 while refusal() stays
  // empty.
  return got;
}
