#include <windows.h>

#include <string>

#include <fmt/format.h>

#include "host/isolation/held_handles.h"

namespace {
// The sentinel pipe's buffer size, odd enough that another pipe given its
// handle value is seen to be another.
constexpr DWORD kSentinelPipeSize = 12289;

HANDLE asHandle(long long handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }
long long asNumber(HANDLE handle) { return static_cast<long long>(reinterpret_cast<intptr_t>(handle)); }

void keep(std::vector<long long>& into, HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) into.push_back(asNumber(handle));
}
}  // namespace

const char* const kHandleNoun = "handle";

HandleState handleState(long long number) {
  HandleState state;
  if (number < 0) return state;  // -1 would be the process itself
  const HANDLE handle = asHandle(number);
  DWORD flags = 0;
  if (!GetHandleInformation(handle, &flags)) return state;
  state.open = true;
  state.flags[0] = flags;
  // A pipe first, in one call: the channel is one, and is looked at before every message.
  // Which end and its sizes tell one from another: a pipe has no number of its own here.
  DWORD end = 0, out = 0, in = 0;
  if (GetNamedPipeInfo(handle, &end, &out, &in, nullptr)) {
    state.kind = FILE_TYPE_PIPE;
    state.object[0] = end;
    state.object[1] = static_cast<uint64_t>(out) << 32 | in;
    return state;
  }
  state.kind = GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  // A file is its index alone: Wine was seen to give the same open file a
  // volume serial of 0 now and then, which would pass for another file.
  if (state.kind == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info))
    state.object[1] = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return state;
}

std::vector<long long> openSentinels() {
  std::vector<long long> sentinels;
  HANDLE read = nullptr, write = nullptr;
  if (CreatePipe(&read, &write, nullptr, kSentinelPipeSize)) {
    // Never blocking: a library that writes to it is not stopped for ever.
    DWORD mode = PIPE_NOWAIT;
    SetNamedPipeHandleState(write, &mode, nullptr, nullptr);
    keep(sentinels, read);
    keep(sentinels, write);
  }
  keep(sentinels, CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  keep(sentinels, CreateFileW(self.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  return sentinels;
}

void closeSentinel(long long handle) { CloseHandle(asHandle(handle)); }

long long standardHandle(int stream) {
  static const DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  const HANDLE handle = GetStdHandle(kStreams[stream]);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE ? -1 : asNumber(handle);
}

std::string handleNumber(long long handle) { return fmt::format("0x{:X}", static_cast<unsigned long long>(handle)); }
