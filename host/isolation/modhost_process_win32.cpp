#include "host/isolation/modhost_process.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace {
// How the system ends a console program that is interrupted.
constexpr DWORD kInterrupted = 0xC000013Au;
// How long the interrupting thread waits for the child to be collected and
// its folder removed, before it ends modhost itself (the system gives a
// closing console five seconds).
constexpr DWORD kCleanupWait = 4000;

constexpr int kMostChildren = 8;
std::mutex guard;  // over jobs: a job is closed only once it has left the table
HANDLE jobs[kMostChildren] = {};
std::atomic<bool> interruption{false};

// The first slot of the table that holds `from` is given `to`; under the guard.
void replace(HANDLE from, HANDLE to) {
  for (HANDLE& slot : jobs)
    if (slot == from) {
      slot = to;
      return;
    }
}

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI onInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  bool any = false;
  {
    const std::lock_guard<std::mutex> lock(guard);
    interruption = true;
    for (HANDLE job : jobs)
      if (job != nullptr) {
        TerminateJobObject(job, kInterrupted);
        any = true;
      }
  }
  // With a child running, the thread that runs it ends modhost once it has been collected.
  if (any) Sleep(kCleanupWait);
  ExitProcess(kInterrupted);
}
}  // namespace

void guardModhostProcess() { SetConsoleCtrlHandler(onInterrupt, TRUE); }

void childStarted(void* job) {
  if (job == nullptr) return;
  const std::lock_guard<std::mutex> lock(guard);
  replace(nullptr, job);
  if (interruption) TerminateJobObject(job, kInterrupted);
}

void childEnded(void* job) {
  if (job == nullptr) return;
  const std::lock_guard<std::mutex> lock(guard);
  replace(job, nullptr);
}

bool interrupted() { return interruption; }

void endIfInterrupted() {
  if (interruption) ExitProcess(kInterrupted);
}
