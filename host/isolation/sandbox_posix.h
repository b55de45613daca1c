#pragma once
// What confines the process that runs a library: namespaces of its own, a
// system-call filter, limits on its memory and processes, and its end with
// its parent. Used by the child's start only.
#include <sys/types.h>

#include <atomic>
#include <cstdint>

// A page shared by modhost and every process of one child, written by the
// child's side only. What the library's process writes here (the count) it
// could forge, so nothing here is taken as a verdict of modhost's, only as a
// remark beside one.
struct SandboxPage {
  std::atomic<int32_t> refused;        // 1: the namespaces were refused; `why` says what
  std::atomic<int32_t> processesLeft;  // counted inside the namespace when the work ended; -1: not counted
  std::atomic<int32_t> initPid;        // the namespace's first process, as modhost numbers it; 0: none
  char why[192];
};

// Maps a fresh page; null when none can be had (the child then runs without one).
SandboxPage* mapSandboxPage();
void unmapSandboxPage(SandboxPage* page);

// In the forked child: ends it when `parent` ends, and at once if it has already.
void endWithParent(pid_t parent);

// In the forked child, its descriptors set up: moves the rest of the work
// into a process of new PID, user and mount namespaces with a /proc of its
// own. Returns in that process; the process that called stays outside,
// waits for it and ends as it did, never returning. Where the machine
// refuses the namespaces (or MODHOST_NO_NAMESPACES is set), says so on the
// page and returns in the calling process, which then does the work.
void enterNamespaces(SandboxPage* page);

// The library's process and all it starts: `bytes` of address space each,
// and within namespaces a bounded number of processes.
void limitResources(uint64_t bytes, bool inNamespaces);

// The filter of system calls, installed before the library loads. `parent`:
// modhost, which a process outside a PID namespace could still name.
void refuseSystemCalls(pid_t parent, bool inNamespaces);
