#include "host/isolation/sandbox.h"

#include <aclapi.h>
#include <psapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>

namespace {
// Protected: nothing inherited. The owner is the system where the token may
// set it: owner rights (OW) bound what the owner may do, but not everywhere
// (Wine grants an owner READ_CONTROL and WRITE_DAC whatever they say).
// Everyone and the owner: SYNCHRONIZE (0x00100000) and limited query (0x1000
// for a process, 0x0800 for a thread); the system: everything.
const wchar_t kProcess[] = L"D:P(A;;0x00101000;;;OW)(A;;0x00101000;;;WD)(A;;0x001FFFFF;;;SY)";
const wchar_t kThread[] = L"D:P(A;;0x00100800;;;OW)(A;;0x00100800;;;WD)(A;;0x001FFFFF;;;SY)";

// Applies `dacl` to the object behind `handle`, with the system as its owner
// if this token may name it, else with the owner it has.
void secure(HANDLE handle, const wchar_t* dacl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(dacl, SDDL_REVISION_1, &descriptor, nullptr)) return;
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  if (GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) && present) {
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    PSID system = nullptr;
    if (ConvertStringSidToSidW(L"SY", &system)) {
      if (SetSecurityInfo(handle, SE_KERNEL_OBJECT, what | OWNER_SECURITY_INFORMATION, system, nullptr, list,
                          nullptr) != ERROR_SUCCESS)
        SetSecurityInfo(handle, SE_KERNEL_OBJECT, what, nullptr, nullptr, list, nullptr);
      LocalFree(system);
    }
  }
  LocalFree(descriptor);
}

// What the system's job gives a process whose allocation it refuses.
constexpr DWORD kCommitmentLimit = 0xC000012Du;

// What the job's processes hold now: the private memory they committed
// (under Wine, what of it is resident). A process that refuses to be asked
// is not counted; the system's own limit, where it keeps one, still holds it.
uint64_t memoryInUse(HANDLE job) {
  uint64_t total = 0;
  for (const DWORD pid : jobProcesses(job))
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
      PROCESS_MEMORY_COUNTERS counters{};
      counters.cb = sizeof counters;
      if (GetProcessMemoryInfo(process, &counters, sizeof counters)) total += counters.PagefileUsage;
      CloseHandle(process);
    }
  return total;
}
}  // namespace

void closeToOtherProcesses() {
  secure(GetCurrentProcess(), kProcess);
  // A thread suspended is as good as the process for whoever suspends it.
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != self) continue;
    if (HANDLE thread = OpenThread(WRITE_DAC | WRITE_OWNER, FALSE, entry.th32ThreadID)) {
      secure(thread, kThread);
      CloseHandle(thread);
    }
  }
  CloseHandle(snapshot);
}

HANDLE childToken() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY, &own)) return nullptr;
  // Debugging, restoring and taking ownership would each pass over the
  // descriptors above.
  HANDLE restricted = nullptr;
  if (!CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr, &restricted))
    restricted = nullptr;
  CloseHandle(own);
  return restricted;
}

std::vector<DWORD> jobProcesses(HANDLE job) {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[255];
  } ids{};
  ids.list.NumberOfAssignedProcesses = 256;
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return {};
  std::vector<DWORD> pids;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i)
    pids.push_back(static_cast<DWORD>(ids.list.ProcessIdList[i]));
  return pids;
}

ChildJob::ChildJob(uint64_t memoryLimit) : limit_(memoryLimit) {
  job_ = CreateJobObjectW(nullptr, nullptr);
  if (job_ == nullptr) return;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // All of them together: a limit of each alone would add nothing.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_JOB_MEMORY;
  // 4G does not fit a 32-bit size.
  limits.JobMemoryLimit = static_cast<SIZE_T>(std::min<uint64_t>(memoryLimit, SIZE_MAX));
  if (!SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    // Without the memory limits (this process watches them), never without the end.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{job_, port_};
  if (port_ != nullptr &&
      !SetInformationJobObject(job_, JobObjectAssociateCompletionPortInformation, &association, sizeof association)) {
    CloseHandle(port_);
    port_ = nullptr;
  }
}

ChildJob::~ChildJob() {
  for (HANDLE h : {job_, inner_, port_})
    if (h != nullptr) CloseHandle(h);
}

HANDLE ChildJob::admit(HANDLE process) {
  if (job_ == nullptr || !AssignProcessToJobObject(job_, process)) return nullptr;
  inner_ = CreateJobObjectW(nullptr, nullptr);
  if (inner_ != nullptr && !AssignProcessToJobObject(inner_, process)) {
    CloseHandle(inner_);
    inner_ = nullptr;
  }
  return inner_;
}

void ChildJob::watchMemory() {
  if (reached_ || job_ == nullptr) return;
  DWORD message = 0;
  ULONG_PTR key = 0;
  OVERLAPPED* about = nullptr;
  // Every message is taken, the processes' comings and goings among them, so that none piles up.
  while (port_ != nullptr && GetQueuedCompletionStatus(port_, &message, &key, &about, 0))
    if (message == JOB_OBJECT_MSG_JOB_MEMORY_LIMIT) reached_ = true;
  if (!reached_ && memoryInUse(job_) > limit_) {
    reached_ = true;
    TerminateJobObject(job_, kCommitmentLimit);
  }
}
