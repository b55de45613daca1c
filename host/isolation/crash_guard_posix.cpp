/*
 * Turns fatal signals, a step that overruns its time and an exit from inside a guarded call into a
 * report naming the step that was running. installCrashGuard() comes first: it picks the mode and
 * installs the handlers, and without them an expiring timer would simply kill the process.
 * setStepLimit() then stores the limit, and each setCrashStep() records the step and restarts the
 * timer. The signal handlers read that shared state, send one message on the channel in a child or
 * write one line to stderr otherwise, and end the process themselves.
 */
#include <dlfcn.h>
#include <signal.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/calling/call_guard.h"
#include "host/calling/caller.h"
#include "host/isolation/crash_guard.h"
#include "host/isolation/protocol.h"

namespace {
const char* volatile currentStep = nullptr;
volatile double stepLimit = 0;  // seconds; 0: none
bool reportAsChild = false;

// Everything below runs in signal handlers: plain writes, no allocation.
void sayTo(int fd, const char* text) {
  // Bypasses stdio, whose locks and buffers the interrupted code may have been using when the
  // signal came.
  ssize_t ignored = write(fd, text, strlen(text));
  (void)ignored;
}
void say(const char* text) { sayTo(STDERR_FILENO, text); }

void sayHex(int fd, uintptr_t value) {
  char text[11] = "0x";
  // Highest digit first: i = 0 shifts by 28 and i = 7 by 0, so 0x2AF5 prints as 0x00002AF5.
  for (int i = 0; i < 8; ++i) text[2 + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
  text[10] = '\0';
  sayTo(fd, text);
}

// "0x2AF5": as few digits as it needs, as the reports write offsets.
void sayOffset(int fd, uint32_t value) {
  char text[11] = "0x";
  int n = 2;
  // Once a nonzero digit has been reached the shifted value stays nonzero, so inner zeros are
  // kept: 0x2005 prints as 0x2005. The test for shift 0 makes a zero value print 0x0 instead of a
  // bare 0x.
  for (int shift = 28; shift >= 0; shift -= 4)
    if ((value >> shift) != 0 || shift == 0) text[n++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
  text[n] = '\0';
  sayTo(fd, text);
}

void sayStep() {
  // Read once, so that the null test and the use see the same pointer.
  const char* step = currentStep;
  say(step != nullptr ? step : "?");
}

const char* signalText(int signal) {
  switch (signal) {
    case SIGSEGV: return "segmentation fault (signal 11)";
    case SIGBUS: return "bus error (signal 7)";
    case SIGILL: return "illegal instruction (signal 4)";
    case SIGFPE: return "arithmetic exception (signal 8)";
    case SIGABRT: return "abort (signal 6)";
    default: return "signal";
  }
}

// Where the faulting instruction lies: module and offset, the nearest
// exported symbol where the loader knows one.
void sayPlace(int fd, const void* pc) {
  char path[512];
  uint32_t offset = 0;
  if (!locateCode(pc, path, sizeof path, offset)) {
    sayTo(fd, " at ");
    sayHex(fd, reinterpret_cast<uintptr_t>(pc));
    return;
  }
  const char* slash = strrchr(path, '/');
  sayTo(fd, " at ");
  sayTo(fd, slash != nullptr ? slash + 1 : path);
  sayTo(fd, "+");
  sayOffset(fd, offset);
  Dl_info info{};
  if (dladdr(pc, &info) != 0 && info.dli_sname != nullptr) {
    sayTo(fd, " (");
    sayTo(fd, info.dli_sname);
    sayTo(fd, "+");
    sayOffset(fd, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pc) - reinterpret_cast<uintptr_t>(info.dli_saddr)));
    sayTo(fd, ")");
  }
}

// The address a memory fault was about.
void sayAddress(int fd, int signal, const siginfo_t* info) {
  // Only for these two is si_addr the memory being accessed; for SIGILL and SIGFPE it is the
  // instruction itself, which sayPlace() reports.
  if (signal != SIGSEGV && signal != SIGBUS) return;
  sayTo(fd, ", address ");
  sayHex(fd, reinterpret_cast<uintptr_t>(info->si_addr));
}

void onSignal(int signal, siginfo_t* info, void* context) {
  const void* pc = reinterpret_cast<const void*>(static_cast<uintptr_t>(
      static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EIP]));
  const char* entry = entryInFlight();
  if (reportAsChild && channelHandle() >= 0) {
    // The parent names the function from the file; here only the raw place.
    static char what[96], path[512], offset[16];
    size_t at = 0;
    for (const char* p = signalText(signal); *p != '\0' && at + 1 < sizeof what; ++p) what[at++] = *p;
    if (signal == SIGSEGV || signal == SIGBUS) {
      char address[] = ", address 0x00000000";
      const uintptr_t a = reinterpret_cast<uintptr_t>(info->si_addr);
      // The digits start at index 12, after the twelve characters of ", address 0x".
      for (int i = 0; i < 8; ++i) address[12 + i] = "0123456789ABCDEF"[(a >> (28 - 4 * i)) & 0xF];
      for (const char* p = address; *p != '\0' && at + 1 < sizeof what; ++p) what[at++] = *p;
    }
    what[at] = '\0';
    uint32_t place = 0;
    if (!locateCode(pc, path, sizeof path, place)) path[0] = '\0';
    std::strcpy(offset, "0x00000000");
    for (int i = 0; i < 8; ++i) offset[2 + i] = "0123456789ABCDEF"[(place >> (28 - 4 * i)) & 0xF];
    // The order is the message's field order. Missing values go as empty texts, never null, and
    // the offset is left empty when no module was found, so that 0x00000000 is not taken for a
    // real place.
    const char* fields[] = {what, path, path[0] != '\0' ? offset : "", entry != nullptr ? entry : "",
                            currentStep != nullptr ? currentStep : ""};
    sendFromHandler(Tag::Crash, fields, 5);
    ::signal(signal, SIG_DFL);
    raise(signal);
    _exit(1);
  }
  if (currentStep != nullptr) {
    say("modhost: the library crashed during ");
    sayStep();
    say(": ");
  } else {
    say("modhost: crashed: ");
  }
  say(signalText(signal));
  sayAddress(STDERR_FILENO, signal, info);
  sayPlace(STDERR_FILENO, pc);
  if (entry != nullptr) {
    say(", calling ");
    say(entry);
  }
  say("\n");
  _exit(1);  // the library failed: the exit code of a failed validation
}

// Leaves through _exit(), which skips the atexit hooks, so onExit() cannot add a second report.
void onAlarm(int) {
  const char* entry = anyEntryInFlight();
  if (reportAsChild && channelHandle() >= 0) {
    const char* fields[] = {entry != nullptr ? entry : "", currentStep != nullptr ? currentStep : ""};
    sendFromHandler(Tag::Timeout, fields, 2);
    _exit(1);
  }
  char limit[32];
  snprintf(limit, sizeof limit, "%g", stepLimit);
  say("modhost: the library did not finish ");
  sayStep();
  say(" within ");
  say(limit);
  say(" s");
  if (entry != nullptr) {
    say(", calling ");
    say(entry);
  }
  say("\n");
  _exit(1);
}

void onExit() {
  // In a child the parent reports it; it learns the step as it was.
  if (reportAsChild) flushStep();
  if (!insideGuardedCall() || reportAsChild) return;  // modhost's own exit
  // _exit() below does not flush stdio, so buffered output would be lost without this.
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
    // A limit below one microsecond truncates to zero, which would disarm the timer instead of
    // firing at once.
    if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
  }
  setitimer(ITIMER_REAL, &timer, nullptr);
}
}  // namespace

void installCrashGuard(bool asChild) {
  // In a child everything goes to the parent, whoever installs the guard.
  reportAsChild = asChild || channelHandle() >= 0;
  // The mode above is set again on each call, but the rest happens once: a second atexit() would
  // register onExit() twice.
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A stack overflow leaves no stack for the handler: it runs on one of its own.
  static char alternate[1 << 16];
  // The alternate stack belongs to the calling thread only.
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = onSignal;
  // SA_ONSTACK is what makes the handler use the alternate stack, and SA_SIGINFO supplies the
  // fault address and registers that onSignal() reads.
  action.sa_flags = SA_ONSTACK | SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(s, &action, nullptr);
  struct sigaction alarm {};
  alarm.sa_handler = onAlarm;
  alarm.sa_flags = SA_ONSTACK;
  sigemptyset(&alarm.sa_mask);
  sigaction(SIGALRM, &alarm, nullptr);
  std::atexit(onExit);
}

// Only stores the value: a timer already running keeps its old limit until the next
// setCrashStep().
void setStepLimit(double seconds) { stepLimit = seconds; }

// The step is stored before arm(), which reads it to decide between starting the timer and, for
// null, stopping it.
void setCrashStep(const char* step) {
  currentStep = step;
  if (reportAsChild && step != nullptr) noteStep(step, false);
  arm();
}

// On false, path and offset are left untouched, so onSignal() empties the path itself. An address
// of 0x10002AF5 in a module based at 0x10000000 gives 0x2AF5. A path too long for the buffer is
// cut, still terminated.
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
