/*
 * Reports how a library brings this process down: by an unhandled exception, by exiting inside a
 * guarded call, or by overrunning a step's time limit. setCrashStep publishes the current step and
 * its deadline in globals, which the exception filter, the exit handler and the watcher thread
 * read. A child sends its crash or timeout to the parent over the channel, while any other process
 * writes one line to standard error. Both then end through TerminateProcess with code 1, which
 * runs no exit handlers, so no second report follows. setStepLimit has to precede the setCrashStep
 * it is to bound.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/calling/call_guard.h"
#include "host/calling/caller.h"
#include "host/isolation/crash_guard.h"
#include "host/isolation/protocol.h"

namespace {
// Only the pointer is kept, so the text given to setCrashStep must outlive the step. Null means no
// step is running, and the watcher then reports nothing.
const char* volatile currentStep = nullptr;
bool reportAsChild = false;
volatile double stepLimit = 0;  // seconds; 0: none
volatile ULONGLONG deadline = 0;  // GetTickCount64; 0: none
HANDLE watcher = nullptr;
volatile LONG stopWatching = 0;

const char* exceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
    case EXCEPTION_FLT_INVALID_OPERATION: return "invalid floating-point operation";
    case EXCEPTION_FLT_OVERFLOW: return "floating-point overflow";
    case EXCEPTION_FLT_UNDERFLOW: return "floating-point underflow";
    case EXCEPTION_FLT_INEXACT_RESULT: return "inexact floating-point result";
    case EXCEPTION_FLT_DENORMAL_OPERAND: return "denormal floating-point operand";
    case EXCEPTION_FLT_STACK_CHECK: return "x87 stack fault";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_IN_PAGE_ERROR: return "page could not be read in";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return "noncontinuable exception";
    case 0xC0000374: return "heap corruption";
    case 0xC0000409: return "stack buffer overrun";
    case 0xE06D7363: return "C++ exception";
    default: return nullptr;
  }
}

// Goes straight to the handle, past the stdio buffers, which TerminateProcess would discard
// unflushed.
void say(HANDLE to, const char* text) {
  DWORD written;
  WriteFile(to, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

const char* step() {
  const char* s = currentStep;
  return s != nullptr ? s : "?";
}

LONG WINAPI onException(EXCEPTION_POINTERS* info) {
  char text[1400];
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  const DWORD code = record->ExceptionCode;
  const char* name = exceptionName(code);
  char what[160];
  if (name != nullptr)
    snprintf(what, sizeof what, "exception 0x%08lX (%s)", static_cast<unsigned long>(code), name);
  else
    snprintf(what, sizeof what, "exception 0x%08lX", static_cast<unsigned long>(code));
  // The first parameter tells the kind of access, the second the address: a write through a null
  // pointer gives "exception 0xC0000005 (access violation), writing 0x00000000".
  if (code == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    const size_t n = strlen(what);
    const ULONG_PTR kind = record->ExceptionInformation[0];
    snprintf(what + n, sizeof what - n, ", %s 0x%08lX", kind == 0 ? "reading" : kind == 1 ? "writing" : "executing",
             static_cast<unsigned long>(record->ExceptionInformation[1]));
  }
  char path[1024] = "";
  uint32_t offset = 0;
  const bool located = locateCode(record->ExceptionAddress, path, sizeof path, offset);
  const char* entry = entryInFlight();
  if (reportAsChild && channelHandle() >= 0) {
    // The parent names the function from the file; here only the raw place.
    char place[16];
    snprintf(place, sizeof place, "0x%08lX", static_cast<unsigned long>(located ? offset : 0));
    // The order is fixed: what, file, offset, entry, step. An unknown one is sent as an empty
    // string, so the others keep their places.
    const char* fields[] = {what, located ? path : "", located ? place : "", entry != nullptr ? entry : "",
                            currentStep != nullptr ? currentStep : ""};
    sendFromHandler(Tag::Crash, fields, 5);
    TerminateProcess(GetCurrentProcess(), 1);
  } else {
    char place[1100];
    const char* base = located ? path : "";
    // Leaves what follows the last separator of either kind: "C:\mods\fx.dll" with offset 0x1A2B
    // is shown as " at fx.dll+0x1A2B".
    for (const char* p = base; *p != '\0'; ++p)
      if (*p == '\\' || *p == '/') base = p + 1;
    if (located)
      snprintf(place, sizeof place, " at %s+0x%lX", base, static_cast<unsigned long>(offset));
    else
      snprintf(place, sizeof place, " at 0x%08lX",
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record->ExceptionAddress)));
    if (currentStep != nullptr)
      snprintf(text, sizeof text, "modhost: the library crashed during %s: %s%s%s%s\n", step(), what, place,
               entry != nullptr ? ", calling " : "", entry != nullptr ? entry : "");
    else
      snprintf(text, sizeof text, "modhost: crashed: %s%s\n", what, place);
  }
  say(GetStdHandle(STD_ERROR_HANDLE), text);
  TerminateProcess(GetCurrentProcess(), 1);  // the library failed: the exit code of a failed validation
  return EXCEPTION_EXECUTE_HANDLER;
}

// The watcher ends before the process does: Wine tears a process down
// badly ("wine client error", a crash after the last output) while another
// of its threads is waiting on the server, as a sleeping watcher is.
void stopWatcher() {
  if (watcher == nullptr) return;
  stopWatching = 1;
  // The watcher looks at the flag after each 20 ms sleep, so this is normally short; the bound
  // keeps an exit from hanging on it.
  WaitForSingleObject(watcher, 1000);
  CloseHandle(watcher);
  watcher = nullptr;
}

void onExit() {
  // In a child the parent reports it; it learns the step as it was.
  if (reportAsChild) flushStep();
  if (!insideGuardedCall() || reportAsChild) {  // modhost's own exit
    stopWatcher();
    return;
  }
  // TerminateProcess below would lose whatever standard output still has buffered.
  std::fflush(stdout);
  char text[256];
  snprintf(text, sizeof text, "modhost: the library ended the process during %s\n", step());
  say(GetStdHandle(STD_ERROR_HANDLE), text);
  TerminateProcess(GetCurrentProcess(), 1);
}

DWORD WINAPI watch(void*) {
  while (stopWatching == 0) {
    Sleep(20);
    // Read once, since setCrashStep may clear it at any moment: a second read could yield 0, which
    // every tick count exceeds, and report an overrun that never was.
    const ULONGLONG until = deadline;
    if (until != 0 && GetTickCount64() > until && currentStep != nullptr) {
      char text[600];
      const char* entry = anyEntryInFlight();
      if (reportAsChild && channelHandle() >= 0) {
        const char* fields[] = {entry != nullptr ? entry : "", currentStep != nullptr ? currentStep : ""};
        sendFromHandler(Tag::Timeout, fields, 2);
      } else {
        snprintf(text, sizeof text, "modhost: the library did not finish %s within %g s%s%s\n", step(), stepLimit,
                 entry != nullptr ? ", calling " : "", entry != nullptr ? entry : "");
        say(GetStdHandle(STD_ERROR_HANDLE), text);
      }
      TerminateProcess(GetCurrentProcess(), 1);
    }
  }
  return 0;
}
}  // namespace

void installCrashGuard(bool asChild) {
  static bool installed = false;
  // In a child everything goes to the parent, whoever installs the guard.
  reportAsChild = asChild || channelHandle() >= 0;
  // A repeated call may still change where reports go, but must not register onExit twice.
  if (installed) return;
  installed = true;
  // Without these modes a crash or a failed load could open a dialog and hold the process until
  // someone answers it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // Room for the filter to run on when the stack overflows.
  ULONG reserve = 64 * 1024;
  SetThreadStackGuarantee(&reserve);
  SetUnhandledExceptionFilter(onException);
  std::atexit(onExit);
}

void setCrashStep(const char* step) {
  currentStep = step;
  if (reportAsChild && step != nullptr) noteStep(step, false);
  // With a limit of 2.5 s at tick 10000 the deadline is 12501. A null step or a limit of 0 stores
  // 0, which the watcher skips.
  deadline = step != nullptr && stepLimit > 0 ? GetTickCount64() + static_cast<ULONGLONG>(stepLimit * 1000.0) + 1 : 0;
}

// A step already running keeps its deadline; the new limit counts from the next setCrashStep.
// Setting 0 leaves a started watcher running, with no deadlines to check.
void setStepLimit(double seconds) {
  stepLimit = seconds;
  // One watcher for every visit: a second would report the same overrun again.
  if (seconds > 0 && watcher == nullptr) watcher = CreateThread(nullptr, 0, watch, nullptr, 0, nullptr);
}

// Turns a code address into its module's UTF-8 path and the offset from the module's base, which
// is what an HMODULE is: 0x10001A2B in a module loaded at 0x10000000 gives 0x1A2B. The reference
// count stays unchanged, so nothing has to be released. On false, path and offset are not to be
// used.
bool locateCode(const void* address, char* path, unsigned capacity, uint32_t& offset) {
  HMODULE module = nullptr;
  if (capacity == 0 ||
      !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return false;
  wchar_t wide[1024];
  const DWORD n = GetModuleFileNameW(module, wide, 1024);
  // A result equal to the buffer's size means the path was cut short.
  if (n == 0 || n >= 1024) return false;
  // Given an explicit length, the conversion writes no terminator, so one byte is held back for
  // it.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), path, static_cast<int>(capacity) - 1, nullptr, nullptr);
  if (bytes <= 0) return false;
  path[bytes] = '\0';
  offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module));
  return true;
}
