#pragma once
// Windows: what keeps a library's process from reaching modhost, and what
// bounds it and all it starts. The child runs as modhost's user, so
// modhost's own process and threads carry a security descriptor of their
// own rather than the user's default, and the child's token holds no
// privilege that would pass over one.
#include <windows.h>

#include <cstdint>
#include <vector>

// This process and each of its threads, closed to every other process of
// the user: they may wait for it and ask after it, and nothing more. Again
// at every call, for the threads started since.
void closeToOtherProcesses();

// This process's token without its privileges, for a child; null when the
// system gives none (the child then runs with this process's). The caller
// closes it.
HANDLE childToken();

// A child's job: the child and every process it starts, ended when the
// job's last handle closes (modhost's end too, however it came), and held
// together to a memory limit.
class ChildJob {
 public:
  explicit ChildJob(uint64_t memoryLimit);
  ~ChildJob();
  ChildJob(const ChildJob&) = delete;
  ChildJob& operator=(const ChildJob&) = delete;
  HANDLE handle() const { return job_; }  // null when the system gave none
  // Puts the child's process in the job, and answers the one job the child
  // may hold a handle of, for its own count of what it starts: a job inside
  // this one, since a handle of this one would keep it, and so the child,
  // alive after modhost. Null where the system nests no jobs.
  HANDLE admit(HANDLE process);
  // While the child runs, and once more when it has ended: whether its
  // processes have reached the limit, as the system tells or, where it does
  // not hold one (Wine keeps none), as measured here, the job then ended at once.
  void watchMemory();
  bool memoryReached() const { return reached_; }

 private:
  HANDLE job_ = nullptr;
  HANDLE inner_ = nullptr;
  HANDLE port_ = nullptr;  // the system's word on the job's limits
  uint64_t limit_;
  bool reached_ = false;
};

// The processes in a job now.
std::vector<DWORD> jobProcesses(HANDLE job);
