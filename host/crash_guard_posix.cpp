#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "host/crash_guard.h"

namespace {
const char* volatile currentStep = "loading";

void say(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
  (void)ignored;
}

void onSignal(int signal) {
  say("modhost: the library crashed during ");
  say(currentStep);
  say(": ");
  say(strsignal(signal));
  say("\n");
  _exit(1);  // the library failed: the exit code of a failed validation
}
}  // namespace

void installCrashGuard(bool asChild) {
  // A child reports through its exit status, which the parent reads.
  if (asChild) return;
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(s, onSignal);
}

void setCrashStep(const char* step) { currentStep = step; }
