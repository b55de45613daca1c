// The library's IAT: the entries its import directory names, each bound by
// the loader to the function it imports, found from its image in memory.
#include <windows.h>

#include <cstring>

#include "host/loading/byte_view.h"
#include "host/loading/import_hooks.h"

using import_hooks::Hook;
using import_hooks::note;
using import_hooks::real;
using import_hooks::address;

namespace {

void* realAlignedMalloc = nullptr;
void* realAlignedRealloc = nullptr;
void* realAlignedFree = nullptr;
void* realBeginThreadEx = nullptr;
void* realBeginThread = nullptr;
void* realWfopen = nullptr;
void* realOpen = nullptr;
void* realRead = nullptr;
void* realWrite = nullptr;
void* realHeapAlloc = nullptr;
void* realHeapReAlloc = nullptr;
void* realHeapFree = nullptr;
void* realEnterCriticalSection = nullptr;
void* realWaitForSingleObject = nullptr;
void* realWaitForSingleObjectEx = nullptr;
void* realWaitForMultipleObjects = nullptr;
void* realWaitForMultipleObjectsEx = nullptr;
void* realAcquireSrwExclusive = nullptr;
void* realAcquireSrwShared = nullptr;
void* realSleepConditionCs = nullptr;
void* realSleepConditionSrw = nullptr;
void* realSleep = nullptr;
void* realSleepEx = nullptr;
void* realCreateFileA = nullptr;
void* realCreateFileW = nullptr;
void* realReadFile = nullptr;
void* realWriteFile = nullptr;
void* realWriteConsoleA = nullptr;
void* realWriteConsoleW = nullptr;
void* realCreateThread = nullptr;

// The C runtime's: caller cleans up.
void* hookAlignedMalloc(size_t bytes, size_t alignment) {
  void* block = real<void* (*)(size_t, size_t)>(realAlignedMalloc)(bytes, alignment);
  import_hooks::took(block, bytes);
  note("_aligned_malloc", static_cast<int64_t>(bytes));
  return block;
}
void* hookAlignedRealloc(void* old, size_t bytes, size_t alignment) {
  void* block = real<void* (*)(void*, size_t, size_t)>(realAlignedRealloc)(old, bytes, alignment);
  if (block != nullptr || bytes == 0) import_hooks::gave(old);
  import_hooks::took(block, bytes);
  note("_aligned_realloc", static_cast<int64_t>(bytes));
  return block;
}
void hookAlignedFree(void* block) {
  if (block != nullptr) {
    import_hooks::gave(block);
    note("_aligned_free");
  }
  real<void (*)(void*)>(realAlignedFree)(block);
}

template <class Result, class... Args>
Result passed(const char* name, void* original, Args... args) {
  note(name);
  return real<Result (*)(Args...)>(original)(args...);
}
// The system's: the callee cleans up.
template <class Result, class... Args>
Result passedWinapi(const char* name, void* original, Args... args) {
  note(name);
  return real<Result(WINAPI*)(Args...)>(original)(args...);
}

uintptr_t hookBeginThreadEx(void* security, unsigned stack, unsigned(__stdcall* start)(void*), void* arg,
                            unsigned flags, unsigned* id) {
  return passed<uintptr_t>("_beginthreadex", realBeginThreadEx, security, stack, start, arg, flags, id);
}
uintptr_t hookBeginThread(void(__cdecl* start)(void*), unsigned stack, void* arg) {
  return passed<uintptr_t>("_beginthread", realBeginThread, start, stack, arg);
}
FILE* hookWfopen(const wchar_t* path, const wchar_t* mode) {
  return passed<FILE*>("_wfopen", realWfopen, path, mode);
}
int hookOpen(const char* path, int flags, int mode) { return passed<int>("_open", realOpen, path, flags, mode); }
int hookRead(int fd, void* into, unsigned bytes) { return passed<int>("_read", realRead, fd, into, bytes); }
int hookWrite(int fd, const void* from, unsigned bytes) { return passed<int>("_write", realWrite, fd, from, bytes); }

LPVOID WINAPI hookHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  void* block = real<LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T)>(realHeapAlloc)(heap, flags, bytes);
  import_hooks::took(block, bytes);
  note("HeapAlloc", static_cast<int64_t>(bytes));
  return block;
}
LPVOID WINAPI hookHeapReAlloc(HANDLE heap, DWORD flags, LPVOID old, SIZE_T bytes) {
  void* block = real<LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T)>(realHeapReAlloc)(heap, flags, old, bytes);
  if (block != nullptr) {
    import_hooks::gave(old);
    import_hooks::took(block, bytes);
  }
  note("HeapReAlloc", static_cast<int64_t>(bytes));
  return block;
}
BOOL WINAPI hookHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
  if (block != nullptr) {
    import_hooks::gave(block);
    note("HeapFree");
  }
  return real<BOOL(WINAPI*)(HANDLE, DWORD, LPVOID)>(realHeapFree)(heap, flags, block);
}
void WINAPI hookEnterCriticalSection(LPCRITICAL_SECTION section) {
  passedWinapi<void>("EnterCriticalSection", realEnterCriticalSection, section);
}
DWORD WINAPI hookWaitForSingleObject(HANDLE h, DWORD ms) {
  return passedWinapi<DWORD>("WaitForSingleObject", realWaitForSingleObject, h, ms);
}
DWORD WINAPI hookWaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL alertable) {
  return passedWinapi<DWORD>("WaitForSingleObjectEx", realWaitForSingleObjectEx, h, ms, alertable);
}
DWORD WINAPI hookWaitForMultipleObjects(DWORD count, const HANDLE* h, BOOL all, DWORD ms) {
  return passedWinapi<DWORD>("WaitForMultipleObjects", realWaitForMultipleObjects, count, h, all, ms);
}
DWORD WINAPI hookWaitForMultipleObjectsEx(DWORD count, const HANDLE* h, BOOL all, DWORD ms, BOOL alertable) {
  return passedWinapi<DWORD>("WaitForMultipleObjectsEx", realWaitForMultipleObjectsEx, count, h, all, ms, alertable);
}
void WINAPI hookAcquireSrwExclusive(PSRWLOCK lock) {
  passedWinapi<void>("AcquireSRWLockExclusive", realAcquireSrwExclusive, lock);
}
void WINAPI hookAcquireSrwShared(PSRWLOCK lock) { passedWinapi<void>("AcquireSRWLockShared", realAcquireSrwShared, lock); }
BOOL WINAPI hookSleepConditionCs(PCONDITION_VARIABLE c, PCRITICAL_SECTION s, DWORD ms) {
  return passedWinapi<BOOL>("SleepConditionVariableCS", realSleepConditionCs, c, s, ms);
}
BOOL WINAPI hookSleepConditionSrw(PCONDITION_VARIABLE c, PSRWLOCK l, DWORD ms, ULONG flags) {
  return passedWinapi<BOOL>("SleepConditionVariableSRW", realSleepConditionSrw, c, l, ms, flags);
}
void WINAPI hookSleep(DWORD ms) { passedWinapi<void>("Sleep", realSleep, ms); }
DWORD WINAPI hookSleepEx(DWORD ms, BOOL alertable) { return passedWinapi<DWORD>("SleepEx", realSleepEx, ms, alertable); }
HANDLE WINAPI hookCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                              DWORD flags, HANDLE model) {
  return passedWinapi<HANDLE>("CreateFileA", realCreateFileA, path, access, share, security, how, flags, model);
}
HANDLE WINAPI hookCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                              DWORD flags, HANDLE model) {
  return passedWinapi<HANDLE>("CreateFileW", realCreateFileW, path, access, share, security, how, flags, model);
}
BOOL WINAPI hookReadFile(HANDLE file, LPVOID into, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped) {
  return passedWinapi<BOOL>("ReadFile", realReadFile, file, into, bytes, read, overlapped);
}
BOOL WINAPI hookWriteFile(HANDLE file, LPCVOID from, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
  return passedWinapi<BOOL>("WriteFile", realWriteFile, file, from, bytes, written, overlapped);
}
BOOL WINAPI hookWriteConsoleA(HANDLE console, const VOID* from, DWORD chars, LPDWORD written, LPVOID reserved) {
  return passedWinapi<BOOL>("WriteConsoleA", realWriteConsoleA, console, from, chars, written, reserved);
}
BOOL WINAPI hookWriteConsoleW(HANDLE console, const VOID* from, DWORD chars, LPDWORD written, LPVOID reserved) {
  return passedWinapi<BOOL>("WriteConsoleW", realWriteConsoleW, console, from, chars, written, reserved);
}
HANDLE WINAPI hookCreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID arg,
                               DWORD flags, LPDWORD id) {
  return passedWinapi<HANDLE>("CreateThread", realCreateThread, security, stack, start, arg, flags, id);
}

constexpr uint64_t kImportDirectory = 1, kDescriptorSize = 20;
constexpr uint32_t kOrdinalFlag = 0x80000000u;
}  // namespace

std::vector<Hook> import_hooks::platformHooks() {
  return {
      {"_aligned_malloc", address(&hookAlignedMalloc), &realAlignedMalloc},
      {"_aligned_realloc", address(&hookAlignedRealloc), &realAlignedRealloc},
      {"_aligned_free", address(&hookAlignedFree), &realAlignedFree},
      {"_beginthreadex", address(&hookBeginThreadEx), &realBeginThreadEx},
      {"_beginthread", address(&hookBeginThread), &realBeginThread},
      {"_wfopen", address(&hookWfopen), &realWfopen},
      {"_open", address(&hookOpen), &realOpen},
      {"_read", address(&hookRead), &realRead},
      {"_write", address(&hookWrite), &realWrite},
      {"HeapAlloc", address(&hookHeapAlloc), &realHeapAlloc},
      {"HeapReAlloc", address(&hookHeapReAlloc), &realHeapReAlloc},
      {"HeapFree", address(&hookHeapFree), &realHeapFree},
      {"EnterCriticalSection", address(&hookEnterCriticalSection), &realEnterCriticalSection},
      {"WaitForSingleObject", address(&hookWaitForSingleObject), &realWaitForSingleObject},
      {"WaitForSingleObjectEx", address(&hookWaitForSingleObjectEx), &realWaitForSingleObjectEx},
      {"WaitForMultipleObjects", address(&hookWaitForMultipleObjects), &realWaitForMultipleObjects},
      {"WaitForMultipleObjectsEx", address(&hookWaitForMultipleObjectsEx), &realWaitForMultipleObjectsEx},
      {"AcquireSRWLockExclusive", address(&hookAcquireSrwExclusive), &realAcquireSrwExclusive},
      {"AcquireSRWLockShared", address(&hookAcquireSrwShared), &realAcquireSrwShared},
      {"SleepConditionVariableCS", address(&hookSleepConditionCs), &realSleepConditionCs},
      {"SleepConditionVariableSRW", address(&hookSleepConditionSrw), &realSleepConditionSrw},
      {"Sleep", address(&hookSleep), &realSleep},
      {"SleepEx", address(&hookSleepEx), &realSleepEx},
      {"CreateFileA", address(&hookCreateFileA), &realCreateFileA},
      {"CreateFileW", address(&hookCreateFileW), &realCreateFileW},
      {"ReadFile", address(&hookReadFile), &realReadFile},
      {"WriteFile", address(&hookWriteFile), &realWriteFile},
      {"WriteConsoleA", address(&hookWriteConsoleA), &realWriteConsoleA},
      {"WriteConsoleW", address(&hookWriteConsoleW), &realWriteConsoleW},
      {"CreateThread", address(&hookCreateThread), &realCreateThread},
  };
}

bool import_hooks::writeSlot(void** slot, void* value, bool) {
  DWORD was = 0;
  if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &was)) return false;
  InterlockedExchangePointer(slot, value);
  DWORD ignored = 0;
  VirtualProtect(slot, sizeof(void*), was, &ignored);
  return true;
}

std::string ImportHooks::install(const Library& library) {
  const auto* base = static_cast<const uint8_t*>(library.handle());
  if (base == nullptr) return "the library is not loaded";
  // The headers first, to learn the image's size; then every RVA is checked against it.
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(base, &region, sizeof region) == 0) return "its image cannot be queried";
  const ByteView headers(base, region.RegionSize);
  if (!headers.has(0, 0x40) || headers.u16(0) != 0x5A4D) return "its image has no DOS header";
  const uint64_t pe = headers.u32(0x3C);
  // The signature, the file header, and the optional header up to the import directory.
  constexpr uint64_t kOptional = 24, kSizeOfImage = 56, kDirectoryCount = 92, kDirectories = 96;
  if (!headers.has(pe, kOptional + kDirectories + 8 * (kImportDirectory + 1)) || headers.u32(pe) != 0x00004550)
    return "its image has no PE header";
  const uint64_t optional = pe + kOptional;
  const ByteView image(base, headers.u32(optional + kSizeOfImage));
  if (headers.u32(optional + kDirectoryCount) <= kImportDirectory) return "";
  const uint64_t imports = headers.u32(optional + kDirectories + 8 * kImportDirectory);
  if (imports == 0) return "";
  for (uint64_t d = imports;; d += kDescriptorSize) {
    if (!image.has(d, kDescriptorSize)) return "its import directory runs past its image";
    const uint64_t names = image.u32(d), iat = image.u32(d + 16);
    if (names == 0 && iat == 0) break;
    // Without its name table an entry's name is lost once the loader bound it.
    if (names == 0) continue;
    for (uint64_t i = 0;; i += 4) {
      if (names > image.size() || i > image.size() - names || !image.has(names + i, 4) || !image.has(iat + i, 4))
        return "an import table runs past its image";
      const uint32_t entry = image.u32(names + i);
      if (entry == 0) break;
      if ((entry & kOrdinalFlag) != 0) continue;
      // A hint, then the name.
      if (!image.has(entry, 3)) return "an import's name lies outside its image";
      const int64_t length = image.textLength(entry + 2, image.size());
      if (length < 0) return "an import's name runs past its image";
      Hook* hook = import_hooks::find(image.text(entry + 2));
      if (hook == nullptr) continue;
      patch(reinterpret_cast<void**>(const_cast<uint8_t*>(base) + iat + i), *hook, true);
    }
  }
  return "";
}
