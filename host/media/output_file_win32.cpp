/*
 * Does the Windows part of an output file: create() opens either a device in place or a new
 * temporary file marked for deletion, and settle() flushes it and takes the mark off so that it
 * survives closing. The small functions below wrap the system calls and turn their failures into
 * text. Paths are UTF-8 and become UTF-16 at each call.
 */
#include <windows.h>

#include <string>

#include "host/media/file_system.h"
#include "host/media/output_file.h"
#include "host/text/utf16_win32.h"

namespace {
constexpr int kAttempts = 10;

// The default argument is evaluated at the call, before anything here can change the last error.
// Trailing line ends, spaces and full stops are cut so that the text fits inside a message; a code
// without a text gives "error 1234".
std::string systemError(DWORD error = GetLastError()) {
  wchar_t text[512] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                 sizeof text / sizeof text[0], nullptr);
  std::string why = toUtf8(text);
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' || why.back() == '.'))
    why.pop_back();
  return why.empty() ? "error " + std::to_string(error) : why;
}

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Marked, the file goes when its handle closes, also when the process ends before.
bool markForDeletion(HANDLE file, bool marked) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = marked ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}
}  // namespace

std::string OutputFile::create(const std::string& path) {
  staged_ = {path, resolvedTarget(path), "", false};
  const DWORD attributes = GetFileAttributesW(toUtf16(staged_.target).c_str());
  // Read straight away, before another call can replace it.
  const DWORD missing = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  // A device (NUL, CON) is written in place; a name that is not there yet, or a file, is staged.
  const bool device = attributes == INVALID_FILE_ATTRIBUTES
                          ? missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND
                          : (attributes & FILE_ATTRIBUTE_DEVICE) != 0;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  if (device) {
    staged_.inPlace = true;
    file = CreateFileW(toUtf16(staged_.target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
  } else {
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < kAttempts; ++attempt) {
      staged_.temporary = temporaryPathFor(staged_.target, GetCurrentProcessId(), attempt);
      // CREATE_NEW refuses a name already taken, which leads to the next attempt; another error
      // ends the loop. DELETE access is what lets the deletion mark be set, and the share mode 0
      // keeps others from opening the file meanwhile.
      file = CreateFileW(toUtf16(staged_.temporary).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      error = GetLastError();
      if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    // If the mark is refused, the file is an ordinary named one and the destructor removes it by
    // name.
    unnamed_ = file != INVALID_HANDLE_VALUE && markForDeletion(file, true);
  }
  if (file == INVALID_HANDLE_VALUE) {
    staged_.temporary.clear();
    return systemError(error);
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  open_ = true;
  return "";
}

std::string writeSome(intptr_t handle, const char* data, size_t bytes, size_t& written) {
  // WriteFile takes a 32-bit count, and 4 GiB cast to it would be 0. In pieces of at most 1 GiB, 3
  // GiB takes at least three calls from the loop in OutputFile::write().
  const DWORD chunk = bytes > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes);
  DWORD done = 0;
  const BOOL ok = WriteFile(handleOf(handle), data, chunk, &done, nullptr);
  written = done;
  // Success with nothing written counts as a full disk, or the caller's loop would never end.
  return !ok ? systemError() : done == 0 ? systemError(ERROR_DISK_FULL) : "";
}

std::string seekTo(intptr_t handle, int64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = position;
  return SetFilePointerEx(handleOf(handle), to, nullptr, FILE_BEGIN) ? "" : systemError();
}

bool OutputFile::settle() {
  HANDLE file = handleOf(handle_);
  // Whole on disk before it replaces anything.
  if (!staged_.inPlace && !FlushFileBuffers(file)) return fail(systemError());
  // Unmarked only after the flush, so a crash before this point leaves no file behind. It must
  // precede closing, which would delete a marked file; on failure unnamed_ stays true and the file
  // goes with its handle.
  if (unnamed_ && !markForDeletion(file, false)) return fail(systemError());
  unnamed_ = false;
  return true;
}

std::string closeHandle(intptr_t handle) { return CloseHandle(handleOf(handle)) ? "" : systemError(); }

std::string replaceFile(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a slow copy
  // that could stop halfway.
  return MoveFileExW(toUtf16(from).c_str(), toUtf16(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? ""
             : systemError();
}

void removeFile(const std::string& path) { DeleteFileW(toUtf16(path).c_str()); }
