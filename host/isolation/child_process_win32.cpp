#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "host/isolation/child_process.h"
#include "host/isolation/modhost_process.h"
#include "host/isolation/sandbox.h"
#include "host/text/format.h"
#include "host/text/utf16_win32.h"

namespace {
// Names the pipe from which a child reads its key and its channel, before
// any library is loaded; the pipe is empty and closed by the time one is.
const char kBootVariable[] = "MODHOST_CHILD_BOOT";

// The channel's buffer: an odd size, so that a child tells its channel
// from another pipe a library puts in its place.
constexpr DWORD kChannelPipeSize = 65521;

// In a child: the job it counts its processes in, handed over by its parent
// (one inside the job the parent holds alone), and what else it was handed.
HANDLE ownJob = nullptr;
std::vector<long long> given;

// One argument as the child's C runtime reads it back into its wide argv
// (the rules of CommandLineToArgvW): backslashes are literal except before a
// quote, where they are doubled.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t ch : arg) {
    if (ch == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(ch == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += ch;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// A command line without its first word, as the C runtime reads it:
// quoted or not, the program's name holds no escapes.
std::wstring afterProgram(const wchar_t* line) {
  const wchar_t* p = line;
  if (*p == L'"') {
    for (++p; *p != L'\0' && *p != L'"'; ++p) {
    }
    if (*p == L'"') ++p;
  } else {
    while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
  }
  return p;
}

std::string describeException(DWORD code) {
  const char* name = code == 0xC0000005u   ? " (access violation)"
                     : code == 0xC00000FDu ? " (stack overflow)"
                     : code == 0xC0000409u ? " (stack buffer overrun)"
                     : code == 0xC0000374u ? " (heap corruption)"
                                           : "";
  return fmt::format("exception {}{}", Hex{code}, name);
}

// A variable of this process's environment; none when it is unset.
std::optional<std::wstring> variable(const std::wstring& name) {
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
  return value;
}

// What the pipe holds now, handed on; false once it is closed.
bool drain(HANDLE pipe, const std::function<void(const char*, size_t)>& take) {
  DWORD available = 0;
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
  while (available > 0) {
    char bytes[1 << 16];
    DWORD n = 0;
    if (!ReadFile(pipe, bytes, available < sizeof bytes ? available : sizeof bytes, &n, nullptr) || n == 0) return false;
    take(bytes, n);
    available -= n;
  }
  return true;
}

// The processes of the job but `keep`, ended; answers how many there were.
int endOthers(HANDLE job, DWORD keep) {
  int ended = 0;
  for (const DWORD pid : jobProcesses(job)) {
    if (pid == keep) continue;
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
      DWORD code = 0;
      if (GetExitCodeProcess(p, &code) && code == STILL_ACTIVE) {
        TerminateProcess(p, 9);
        ++ended;
      }
      CloseHandle(p);
    }
  }
  return ended;
}

DWORD processesEver(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) return 0;
  return info.TotalProcesses;
}
}  // namespace

int endProcessesStarted() {
  static DWORD counted = 1;  // the child itself
  if (ownJob == nullptr) return 0;
  const DWORD ever = processesEver(ownJob);
  if (ever <= counted) return 0;
  endOthers(ownJob, GetCurrentProcessId());
  const int started = static_cast<int>(ever - counted);
  counted = ever;
  return started;
}

ChildEnding ChildProcess::run(const ChildLaunch& launch, Clock::time_point& deadline) {
  ChildEnding ending = runUntilEnded(launch, deadline);
  endIfInterrupted();
  return ending;
}

ChildEnding ChildProcess::runUntilEnded(const ChildLaunch& launch, Clock::time_point& deadline) {
  const ChildEnding notStarted{ChildEnding::How::NotStarted, 0, "cannot start a process", 0};
  refused_.clear();
  const TemporaryFolder temporary;
  if (launch.prepare)
    if (std::string why = launch.prepare(temporary.path()); !why.empty())
      return {ChildEnding::How::NotStarted, 0, std::move(why), 0};
  std::vector<std::pair<std::string, std::string>> environment = launch.environment;
  // GetTempPath reads TMP first, then TEMP.
  if (!temporary.path().empty())
    for (const char* name : {"TMP", "TEMP"}) environment.push_back({name, temporary.path()});
  // Wide throughout: the library's path and modhost's own need not fit the ANSI code page.
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::wstring command = quoted(self);
  if (launch.sameCommandLine) {
    command += afterProgram(GetCommandLineW());
  } else {
    for (const std::string& argument : launch.arguments) command += L" " + quoted(toUtf16(argument));
  }

  // The channel is handed to the child alone, never inherited, its number
  // told through the boot pipe; that and the library's output pipe (its
  // stdout and stderr) are inherited. No console: its output is read here.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE channelRead, channelWrite, bootRead, bootWrite, outRead, outWrite;
  if (!CreatePipe(&channelRead, &channelWrite, nullptr, kChannelPipeSize)) return notStarted;
  if (!CreatePipe(&bootRead, &bootWrite, &inherit, 0)) return notStarted;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return notStarted;
  SetHandleInformation(bootWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  ChildJob childJob(childMemoryLimit());
  const HANDLE job = childJob.handle();
  childStarted(job);

  // Only these are inherited, whatever else modhost holds that could be
  // (its own stdout among them): a library finds no handle of modhost's.
  // Its standard input is modhost's when it does modhost's own command, else input.
  HANDLE input = INVALID_HANDLE_VALUE;
  if (!launch.sameCommandLine ||
      !DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(), &input, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE inherited[] = {bootRead, outWrite, input};
  SIZE_T attributesSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
  std::string attributes(attributesSize, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  const bool listed = InitializeProcThreadAttributeList(list, 1, 0, &attributesSize) &&
                      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                input != INVALID_HANDLE_VALUE ? sizeof inherited : 2 * sizeof(HANDLE),
                                                nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = outWrite;
  startup.StartupInfo.hStdError = outWrite;
  startup.lpAttributeList = listed ? list : nullptr;
  PROCESS_INFORMATION child{};
  // The parent's own are put back afterwards, as they were.
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
  for (const auto& entry : environment) saved.push_back({toUtf16(entry.first), variable(toUtf16(entry.first))});
  for (const auto& [name, value] : environment) SetEnvironmentVariableW(toUtf16(name).c_str(), toUtf16(value).c_str());
  SetEnvironmentVariableA(kBootVariable, std::to_string(reinterpret_cast<intptr_t>(bootRead)).c_str());
  std::wstring line = command;
  // The child cannot open modhost's process or threads to end, suspend,
  // read, write or take handles from them.
  closeToOtherProcesses();
  const HANDLE token = childToken();
  const DWORD how = DETACHED_PROCESS | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
  BOOL started = listed && (token != nullptr ? CreateProcessAsUserW(token, self.c_str(), line.data(), nullptr, nullptr,
                                                                    TRUE, how, nullptr, nullptr, &startup.StartupInfo,
                                                                    &child)
                                             : CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, how,
                                                              nullptr, nullptr, &startup.StartupInfo, &child));
  if (token != nullptr) CloseHandle(token);
  if (listed) DeleteProcThreadAttributeList(list);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  SetEnvironmentVariableA(kBootVariable, nullptr);
  for (const auto& [name, old] : saved) SetEnvironmentVariableW(name.c_str(), old ? old->c_str() : nullptr);
  CloseHandle(outWrite);
  CloseHandle(bootRead);
  HANDLE remoteChannel = nullptr, remoteJob = nullptr;
  std::string handedOverText;
  if (started) {
    for (long long h : launch.handOver) {
      HANDLE remote = nullptr;
      DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)), child.hProcess, &remote, 0,
                      FALSE, DUPLICATE_SAME_ACCESS);
      handedOverText += " " + std::to_string(reinterpret_cast<intptr_t>(remote));
    }
    const HANDLE counted = childJob.admit(child.hProcess);
    started = DuplicateHandle(GetCurrentProcess(), channelWrite, child.hProcess, &remoteChannel, 0, FALSE,
                              DUPLICATE_SAME_ACCESS);
    if (counted != nullptr)
      DuplicateHandle(GetCurrentProcess(), counted, child.hProcess, &remoteJob, JOB_OBJECT_QUERY, FALSE, 0);
    if (!started) TerminateProcess(child.hProcess, 9);
  }
  CloseHandle(channelWrite);
  if (!started) {
    for (HANDLE h : {channelRead, bootWrite, outRead}) CloseHandle(h);
    childEnded(job);
    return notStarted;
  }
  const ChannelKey key = freshKey();
  // The key, then the numbers of the channel, the job and what else is handed over in the child.
  std::string boot(reinterpret_cast<const char*>(key.bytes), kKeySize);
  boot += std::to_string(reinterpret_cast<intptr_t>(remoteChannel)) + " " +
          std::to_string(reinterpret_cast<intptr_t>(remoteJob)) + handedOverText + "\n";
  DWORD written = 0;
  WriteFile(bootWrite, boot.data(), static_cast<DWORD>(boot.size()), &written, nullptr);
  CloseHandle(bootWrite);
  ResumeThread(child.hThread);

  ChannelReader reader(key);
  const ChannelReader::Handler take = [this](Tag tag, const std::vector<std::string>& fields) { message(tag, fields); };
  bool busy = false;  // the channel had something: a render's samples may be streaming
  auto takeMessage = [&](const char* bytes, size_t n) {
    busy = true;
    reader.feed(bytes, n, take);
  };
  auto takeOutput = [&](const char* bytes, size_t n) { output(bytes, n); };
  bool exited = false, timedOut = false;
  // Interrupted before the child was in its job: its parent ends it.
  ULONGLONG memoryLooked = 0;
  while (!reader.forged() && refused_.empty() && !interrupted()) {
    busy = false;
    drain(channelRead, takeMessage);
    drain(outRead, takeOutput);
    // At most every 10 ms, however fast the channel keeps the loop turning:
    // asking after every process's memory is not free.
    if (const ULONGLONG now = GetTickCount64(); now - memoryLooked >= 10) {
      memoryLooked = now;
      childJob.watchMemory();
    }
    if (WaitForSingleObject(child.hProcess, busy ? 0 : 10) == WAIT_OBJECT_0) {
      exited = true;
      break;
    }
    if (Clock::now() >= deadline) {
      timedOut = true;
      break;
    }
  }
  if (exited && !reader.forged()) drain(channelRead, takeMessage);
  if (!exited) TerminateProcess(child.hProcess, 9);
  // A child that will not die is left behind rather than hanging modhost.
  WaitForSingleObject(child.hProcess, 10000);
  ChildEnding ending;
  // What the system said of the job's memory while the child ended.
  childJob.watchMemory();
  if (job != nullptr) {
    ending.processesLeft = endOthers(job, child.dwProcessId);
    TerminateJobObject(job, 9);
  }
  childEnded(job);
  drain(outRead, takeOutput);
  outputEnds();
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  ending.outOfMemory = childJob.memoryReached() && code != 0;
  for (HANDLE h : {channelRead, outRead, child.hProcess, child.hThread}) CloseHandle(h);
  if (endedByParent(reader, exited, timedOut, ending)) return ending;
  if (code >= 0xC0000000u) {
    ending.how = ChildEnding::How::Died;
    ending.code = code;
    ending.text = describeException(code);
  } else {
    ending.how = ChildEnding::How::Exited;
    ending.code = code;
    ending.text = fmt::format("status {}", code);
  }
  return ending;
}

bool joinParent() {
  if (channelHandle() >= 0) return true;
  char number[32] = "";
  const DWORD size = GetEnvironmentVariableA(kBootVariable, number, sizeof number);
  if (size == 0 || size >= sizeof number) return false;
  HANDLE boot = reinterpret_cast<HANDLE>(static_cast<intptr_t>(std::strtoll(number, nullptr, 10)));
  SetEnvironmentVariableA(kBootVariable, nullptr);
  _putenv((std::string(kBootVariable) + "=").c_str());
  char bytes[kKeySize + 128] = {};
  DWORD got = 0, n = 0;
  while (got < sizeof bytes - 1 && ReadFile(boot, bytes + got, static_cast<DWORD>(sizeof bytes - 1 - got), &n, nullptr) && n > 0)
    got += n;
  CloseHandle(boot);
  if (got <= kKeySize) return false;
  ChannelKey key;
  std::memcpy(key.bytes, bytes, kKeySize);
  char* end = nullptr;
  const long long channel = std::strtoll(bytes + kKeySize, &end, 10);
  ownJob = reinterpret_cast<HANDLE>(static_cast<intptr_t>(std::strtoll(end, &end, 10)));
  for (char* next = end; *end == ' '; end = next) {
    const long long handle = std::strtoll(end, &next, 10);
    if (next == end) break;
    given.push_back(handle);
  }
  openChannel(key, channel);
  SecureZeroMemory(bytes, sizeof bytes);
  return true;
}

std::vector<long long> handedOver() { return given; }
