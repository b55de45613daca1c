#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "host/calling/caller.h"
#include "host/isolation/crash_guard.h"
#include "host/text/format.h"
#include "host/isolation/runner.h"
#include "host/text/utf16_win32.h"

namespace {
// One argument as the child's CommandLineToArgvW reads it back: backslashes
// are literal except before a quote, where they are doubled.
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

// The child's protocol channel: the handle number of an inherited pipe, in
// the environment, so the library has it neither as stdout nor anywhere else.
const char kChannelVariable[] = "MODHOST_CHILD_CHANNEL";
// The entries not to call again, and why (encodeBroken).
const char kBrokenVariable[] = "MODHOST_CHILD_BROKEN";

std::string describeExit(DWORD code) {
  if (code >= 0xC0000000u) {
    // No crash line came: the process died before the guard could write one.
    const char* name = code == 0xC0000005u ? " (access violation)"
                       : code == 0xC00000FDu ? " (stack overflow)"
                       : code == 0xC0000409u ? " (stack buffer overrun)"
                       : code == 0xC0000374u ? " (heap corruption)"
                                             : "";
    return fmt::format("the check's process ended with exception {}{}", Hex{code}, name);
  }
  // The child itself exits only after the last check; earlier, the library ended it.
  return "the library ended the process (exit code " + std::to_string(code) + ")";
}
}  // namespace

void runChecksAsChild(const std::vector<const Check*>& checks, const RunOptions& options) {
  const char* number = std::getenv(kChannelVariable);
  HANDLE channel = number != nullptr ? reinterpret_cast<HANDLE>(static_cast<intptr_t>(std::strtoll(number, nullptr, 10)))
                                     : GetStdHandle(STD_OUTPUT_HANDLE);
  setCrashChannel(reinterpret_cast<intptr_t>(channel));
  setStepLimit(options.timeoutSeconds);
  if (const char* broken = std::getenv(kBrokenVariable)) setBrokenEntries(decodeBroken(broken));
  runChecksAsChild(checks, options, [&](const std::string& line) {
    DWORD written = 0;
    for (size_t at = 0; at < line.size(); at += written)
      if (!WriteFile(channel, line.data() + at, static_cast<DWORD>(line.size() - at), &written, nullptr) || written == 0)
        TerminateProcess(GetCurrentProcess(), 4);
  });
}

void runChild(const std::vector<const Check*>& checks, const RunOptions& options, RunState& state,
              ChildReader& reader) {
  // Wide throughout: the library's path and modhost's own need not fit the ANSI code page.
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::string names;
  for (size_t i = reader.next(); i < checks.size(); ++i) names += (names.empty() ? "" : ",") + checks[i]->name;
  std::wstring command = quoted(self) + L" validate " + quoted(toUtf16(options.library)) + L" --seed " +
                         toUtf16(std::to_string(options.seed)) + L" --timeout " + toUtf16(formatDouble(options.timeoutSeconds)) +
                         L" --child-run " + quoted(toUtf16(names));
  if (options.transcript) command += L" --transcript";

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return reader.end(Status::Crash, "cannot make a pipe");
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // The library's stdout goes where modhost's stderr goes.
  startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  std::wstring line = command;
  SetEnvironmentVariableA(kChannelVariable, std::to_string(reinterpret_cast<intptr_t>(writeEnd)).c_str());
  SetEnvironmentVariableW(toUtf16(kBrokenVariable).c_str(), toUtf16(encodeBroken(state.broken)).c_str());
  const BOOL started = CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &child);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return reader.end(Status::Crash, "cannot start a process");
  }
  using Clock = std::chrono::steady_clock;
  // The child's own limit comes first; this one only ends a child that cannot report.
  const auto limit = std::chrono::duration<double>(options.timeoutSeconds + kChildGraceSeconds);
  const auto runEnd = Clock::now() + std::chrono::duration<double>(state.secondsLeft(options));
  auto deadline = std::min(Clock::now() + limit, runEnd);
  bool timedOut = false;
  while (true) {
    DWORD available = 0;
    if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;  // the child closed its end
    if (available > 0) {
      char bytes[4096];
      DWORD n = 0;
      if (!ReadFile(readEnd, bytes, available < sizeof bytes ? available : sizeof bytes, &n, nullptr) || n == 0) break;
      const size_t before = reader.next();
      reader.feed(std::string(bytes, n));
      if (reader.next() != before) deadline = std::min(Clock::now() + limit, runEnd);
      continue;
    }
    if (WaitForSingleObject(child.hProcess, 10) == WAIT_OBJECT_0) {
      // Whatever is still in the pipe.
      while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char bytes[4096];
        DWORD n = 0;
        if (!ReadFile(readEnd, bytes, available < sizeof bytes ? available : sizeof bytes, &n, nullptr) || n == 0) break;
        reader.feed(std::string(bytes, n));
      }
      break;
    }
    if (Clock::now() >= deadline) {
      timedOut = true;
      break;
    }
  }
  CloseHandle(readEnd);
  // The pipe can end before the child does (under Wine it has): the child
  // still gets only the time limit, and a child that will not die after being
  // killed is left behind rather than hanging modhost.
  if (!timedOut) {
    // A child that closed the pipe is ending; two seconds more let a crash at the limit be reported as such.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const DWORD wait = static_cast<DWORD>(left > 0 ? left + 2000 : 2000);
    timedOut = WaitForSingleObject(child.hProcess, wait) != WAIT_OBJECT_0;
  }
  if (timedOut) {
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, 10000);
    if (Clock::now() >= runEnd) {
      state.outOfTime = true;
      reader.end(Status::Timeout, "stopped: the run's time limit of " + formatDouble(options.maxSeconds) + " s was reached");
    } else {
      reader.end(Status::Timeout, "no answer within " + formatDouble(options.timeoutSeconds) + " s");
    }
  } else {
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    reader.end(Status::Crash, describeExit(code));
  }
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
}
