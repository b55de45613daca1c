#include <dlfcn.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/calling/call_guard.h"
#include "host/isolation/crash_guard.h"

namespace {
const char* volatile currentStep = nullptr;
volatile double stepLimit = 0;  // seconds; 0: none
int savedStdout = -1;

void say(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
  (void)ignored;
}

void sayStep() {
  const char* step = currentStep;
  say(step != nullptr ? step : "?");
}

void onSignal(int signal) {
  if (currentStep != nullptr) {
    say("modhost: the library crashed during ");
    sayStep();
    say(": ");
  } else {
    say("modhost: crashed: ");
  }
  say(strsignal(signal));
  say("\n");
  _exit(1);  // the library failed: the exit code of a failed validation
}

void onAlarm(int) {
  char limit[32];
  snprintf(limit, sizeof limit, "%g", stepLimit);
  say("modhost: the library did not finish ");
  sayStep();
  say(" within ");
  say(limit);
  say(" s\n");
  _exit(1);
}

void onExit() {
  if (!insideGuardedCall()) return;  // modhost's own exit
  std::fflush(stdout);
  say("modhost: the library ended the process during ");
  sayStep();
  say("\n");
  _exit(1);
}

void arm() {
  itimerval timer{};
  if (currentStep != nullptr && stepLimit > 0) {
    const double whole = std::floor(stepLimit);
    timer.it_value.tv_sec = static_cast<time_t>(whole);
    timer.it_value.tv_usec = static_cast<suseconds_t>((stepLimit - whole) * 1e6);
    if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
  }
  setitimer(ITIMER_REAL, &timer, nullptr);
}
}  // namespace

void installCrashGuard(bool asChild) {
  // A child reports through its exit status, which the parent reads.
  if (asChild) return;
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A stack overflow leaves no stack for the handler: it runs on one of its own.
  static char alternate[1 << 16];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(s, &action, nullptr);
  action.sa_handler = onAlarm;
  sigaction(SIGALRM, &action, nullptr);
  std::atexit(onExit);
}

void setCrashStep(const char* step) {
  currentStep = step;
  arm();
}

void divertLibraryStdout() {
  if (savedStdout >= 0) return;
  std::fflush(stdout);
  savedStdout = dup(STDOUT_FILENO);
  if (savedStdout >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
}

void restoreStdout() {
  if (savedStdout < 0) return;
  std::fflush(stdout);
  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdout);
  savedStdout = -1;
}

void guardLibraryVisit(double secondsPerStep) {
  installCrashGuard(false);
  stepLimit = secondsPerStep;
  divertLibraryStdout();
  setCrashStep("loading");
}

void endLibraryVisit() {
  setCrashStep(nullptr);
  restoreStdout();
}

void setCrashChannel(long long) {}

bool locateCode(const void* address, char* path, unsigned capacity, uint32_t& offset) {
  Dl_info info{};
  if (capacity == 0 || dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fbase == nullptr)
    return false;
  offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase));
  const size_t n = strnlen(info.dli_fname, capacity - 1);
  memcpy(path, info.dli_fname, n);
  path[n] = '\0';
  return true;
}
