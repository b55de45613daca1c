#include "host/isolation/sandbox_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Processes one child may run at once inside its namespaces, its own among
// them: with the address space of each, the bound on all of them together.
// The library's own tests start 15; a module none.
constexpr rlim_t kMostProcesses = 32;

void refuse(SandboxPage* page, const char* what, int error) {
  std::snprintf(page->why, sizeof page->why, "%s: %s", what, std::strerror(error));
  page->refused.store(1);
}

bool writeFile(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t size = std::strlen(text);
  const bool whole = write(fd, text, size) == static_cast<ssize_t>(size);
  close(fd);
  return whole;
}

// The process keeps its own ids inside: its files keep their owner.
bool mapOwnIds(uid_t uid, gid_t gid) {
  char line[64];
  if (!writeFile("/proc/self/setgroups", "deny")) return false;
  std::snprintf(line, sizeof line, "%u %u 1", static_cast<unsigned>(uid), static_cast<unsigned>(uid));
  if (!writeFile("/proc/self/uid_map", line)) return false;
  std::snprintf(line, sizeof line, "%u %u 1", static_cast<unsigned>(gid), static_cast<unsigned>(gid));
  return writeFile("/proc/self/gid_map", line);
}

// A user namespace where the machine allows one (as root too); PID and
// mount namespaces without it only for a process that may make them.
bool unshareAll(SandboxPage* page) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  // /proc/self of a process that is not dumpable belongs to root: its maps could not be written.
  prctl(PR_SET_DUMPABLE, 1);
  bool done = unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) == 0;
  int error = errno;
  if (done && !mapOwnIds(uid, gid)) {
    done = false;
    error = errno;
  }
  if (!done && unshare(CLONE_NEWPID | CLONE_NEWNS) == 0) done = true;
  prctl(PR_SET_DUMPABLE, 0);
  if (!done) refuse(page, "unshare", error);
  return done;
}

// The namespace's first process: a /proc that shows its namespace only,
// none of it seen outside. Answers false (the page says why) without one.
bool mountOwnProc(SandboxPage* page) {
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    refuse(page, "making the mounts private", errno);
    return false;
  }
  if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    refuse(page, "mounting /proc", errno);
    return false;
  }
  return true;
}

// Ends as `status` says, a signal included.
[[noreturn]] void endAs(int status) {
  if (WIFSIGNALED(status)) {
    const int ended = WTERMSIG(status);
    signal(ended, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, ended);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(ended);
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

SandboxPage* mapSandboxPage() {
  void* at = mmap(nullptr, sizeof(SandboxPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  SandboxPage* page = new (at) SandboxPage{};
  page->processesLeft.store(-1);
  return page;
}

void unmapSandboxPage(SandboxPage* page) {
  if (page != nullptr) munmap(page, sizeof(SandboxPage));
}

void endWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // It may have ended before the signal was asked for.
  if (getppid() != parent) _exit(1);
}

void enterNamespaces(SandboxPage* page) {
  if (std::getenv("MODHOST_NO_NAMESPACES") != nullptr) {
    std::snprintf(page->why, sizeof page->why, "MODHOST_NO_NAMESPACES is set");
    page->refused.store(1);
    return;
  }
  if (!unshareAll(page)) return;
  // alive: held by this process, seen closed by the first process once it
  // has gone; ready: a byte from the first process once its /proc is there.
  int alive[2], ready[2];
  if (pipe2(alive, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) return refuse(page, "pipe", errno);
  const pid_t first = fork();
  if (first < 0) return refuse(page, "fork", errno);
  if (first == 0) {
    close(alive[1]);
    close(ready[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    pollfd gone{alive[0], POLLIN, 0};
    if (poll(&gone, 1, 0) > 0) _exit(1);  // the one outside ended before the signal was asked for
    close(alive[0]);
    if (!mountOwnProc(page)) _exit(1);
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    close(ready[1]);
    return;
  }
  close(alive[0]);
  close(ready[1]);
  char byte = 0;
  ssize_t n;
  while ((n = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  int status = 0;
  if (n != 1) {
    // No /proc of its own: this process, in the user and mount namespaces, does the work.
    while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    close(alive[1]);
    return;
  }
  page->initPid.store(first);
  // The pipes are the first process's now: modhost sees them close when the namespace has ended.
  for (int fd = 0; fd < 1024; ++fd)
    if (fd != alive[1]) close(fd);
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  endAs(status);
}

void limitResources(uint64_t bytes, bool inNamespaces) {
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers reserve far more address space than they use.
  const rlimit space{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(RLIMIT_AS, &space);
#else
  (void)bytes;
#endif
  // Counted for the namespace's own user: nothing outside it counts.
  if (inNamespaces) {
    const rlimit processes{kMostProcesses, kMostProcesses};
    setrlimit(RLIMIT_NPROC, &processes);
  }
}

void refuseSystemCalls(pid_t parent, bool inNamespaces) {
  // Everything else is allowed: a module's work needs files, threads,
  // memory, time and signals of its own, and a list of what it needs would
  // break the first that needs one more. Refused are the calls that reach
  // into another process or out of the sandbox, and that a module never
  // makes: each fails with EPERM, so that a library sees an error, not a kill.
  //  - ptrace, process_vm_readv/writev, pidfd_getfd, kcmp: another
  //    process's memory, registers and descriptors (modhost's checks read
  //    their own process's memory through process_vm_readv: the process
  //    that installs the filter may still name itself). The sanitizers' leak
  //    check stops its own threads with ptrace: there ptrace stays, and
  //    reaches nothing outside the PID namespace.
  //  - perf_event_open, bpf, userfaultfd, io_uring_setup (its requests skip
  //    this filter), keyctl, add_key, request_key (the user's keys).
  //  - mount, umount2, pivot_root, chroot: under the namespace's own /proc
  //    lies the machine's.
  //  - unshare, setns, and clone with a namespace flag: namespaces of its
  //    own would hide its processes from the count. clone3's flags cannot be
  //    read by a filter: it fails with ENOSYS, and the C library falls back
  //    to clone.
  //  - open_by_handle_at: a file by its handle, past every directory's rights.
  // kill, tkill and tgkill reach no process outside a PID namespace: its
  // numbers name none. Without one, modhost's own number and group are refused.
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return;
  seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(EPERM));
  const char* refused[] = {
#if !defined(__SANITIZE_ADDRESS__)
      "ptrace",
#endif
      "pidfd_getfd", "kcmp", "perf_event_open", "bpf", "userfaultfd",
      "io_uring_setup", "keyctl", "add_key", "request_key", "mount", "umount", "umount2", "pivot_root", "chroot",
      "unshare", "setns", "open_by_handle_at"};
  for (const char* name : refused) {
    const int call = seccomp_syscall_resolve_name(name);
    if (call != __NR_SCMP_ERROR) seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0);
  }
  const auto self = static_cast<scmp_datum_t>(getpid());
  for (const int call : {SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev)})
    seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1, SCMP_A0(SCMP_CMP_NE, self));
  for (const unsigned long flag : {CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNS, CLONE_NEWNET, CLONE_NEWIPC, CLONE_NEWUTS,
                                   CLONE_NEWCGROUP})
    seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag));
  const int clone3 = seccomp_syscall_resolve_name("clone3");
  if (clone3 != __NR_SCMP_ERROR) seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), clone3, 0);
  if (!inNamespaces) {
    // The arguments are 32 bits wide here: a negative group is compared as such.
    const auto group = static_cast<scmp_datum_t>(static_cast<uint32_t>(-getpgid(parent)));
    for (const int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill)}) {
      seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(parent)));
      if (call == SCMP_SYS(kill)) seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1, SCMP_A0(SCMP_CMP_EQ, group));
    }
  }
  seccomp_load(filter);
  seccomp_release(filter);
}
