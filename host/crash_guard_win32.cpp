/*
 * Turns an exception that nothing handled into one line of text and exit code 1. installCrashGuard
 * chooses the form: a child writes a tab-separated protocol line to standard output, while modhost
 * itself names the step last given to setCrashStep on standard error.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/crash_guard.h"

namespace {
const char* volatile currentStep = "loading";
bool reportAsChild = false;

LONG WINAPI onException(EXCEPTION_POINTERS* info) {
  char text[256];
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (reportAsChild)
    snprintf(text, sizeof text, "@@crash\texception 0x%08lX at 0x%08lX\n", static_cast<unsigned long>(code),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress)));
  else
    snprintf(text, sizeof text, "modhost: the library crashed during %s: exception 0x%08lX\n", currentStep,
             static_cast<unsigned long>(code));
  DWORD written;
  WriteFile(GetStdHandle(reportAsChild ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), text, static_cast<DWORD>(strlen(text)),
            &written, nullptr);
  TerminateProcess(GetCurrentProcess(), 1);  // the library failed: the exit code of a failed validation
  return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

void installCrashGuard(bool asChild) {
  reportAsChild = asChild;
  // Without these flags Windows could open an error box and wait for a click, holding up an
  // unattended run.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(onException);
}

void setCrashStep(const char* step) { currentStep = step; }
