#include "host/isolation/modhost_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>

namespace {
// A handler may read these at any moment: a fixed table, no allocation.
constexpr int kMostChildren = 8;
std::atomic<pid_t> children[kMostChildren];
volatile sig_atomic_t interruption = 0;

[[noreturn]] void endBy(int interrupt) {
  signal(interrupt, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, interrupt);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  raise(interrupt);
  _exit(128 + interrupt);
}

void onInterrupt(int interrupt) {
  bool any = false;
  for (std::atomic<pid_t>& child : children)
    if (const pid_t pid = child.load(); pid > 0) {
      // Its group holds the first process of its namespaces: ending that ends the rest.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      any = true;
    }
  // With a child running, modhost ends once the child has been collected and its folder removed.
  if (!any) endBy(interrupt);
  interruption = interrupt;
}
}  // namespace

void guardModhostProcess() {
  prctl(PR_SET_DUMPABLE, 0);
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int interrupt : {SIGINT, SIGTERM}) sigaction(interrupt, &action, nullptr);
}

void childStarted(pid_t pid) {
  for (std::atomic<pid_t>& child : children) {
    pid_t none = 0;
    if (child.compare_exchange_strong(none, pid)) break;
  }
  if (interruption != 0) kill(pid, SIGKILL);
}

void childEnded(pid_t pid) {
  for (std::atomic<pid_t>& child : children) {
    pid_t was = pid;
    if (child.compare_exchange_strong(was, 0)) break;
  }
}

void endIfInterrupted() {
  if (interruption != 0) endBy(interruption);
}
