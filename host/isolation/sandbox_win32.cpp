#include "host/isolation/sandbox.h"

#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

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
