/*
 * Runs checks in a second process of this same executable and passes what it writes to standard
 * output on to the reader. The child gets the checks from reader.next() onward, so a further call
 * with the same reader takes up where it stands. A polling loop watches the pipe, the process and
 * a deadline together. Each way out of runChild calls reader.end() once, with the reason.
 */
#include <windows.h>

#include <chrono>

#include "host/format.h"
#include "host/runner.h"

namespace {
std::string quoted(const std::string& arg) {
  std::string out = "\"";
  for (char ch : arg) {
    if (ch == '"') out += '\\';
    out += ch;
  }
  return out + "\"";
}
}  // namespace

void runChild(const std::vector<const Check*>& checks, const RunOptions& options, ChildReader& reader) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string names;
  // With next() at 2 and four checks, the third and fourth names are passed, as "c,d".
  for (size_t i = reader.next(); i < checks.size(); ++i) names += (names.empty() ? "" : ",") + checks[i]->name;
  std::string command = quoted(self) + " validate " + quoted(options.library) + " --seed " +
                        formatInt(static_cast<int64_t>(options.seed)) + " --child-run " + names;
  if (options.transcript) command += " --transcript";

  // TRUE makes both pipe ends inheritable; the read end is taken back below, so the child inherits
  // only the end it writes to.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return reader.end(Status::Crash, "cannot make a pipe");
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  // CreateProcess wants a command line buffer it may write to.
  std::string line = command;
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &child);
  // While this process held a write end too, the pipe would never read as closed after the child
  // is gone.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return reader.end(Status::Crash, "cannot start a process");
  }
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
  bool timedOut = false;
  while (true) {
    DWORD available = 0;
    // Peeking does not block, where a read of an empty pipe would and so hold up the deadline.
    if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;  // the child closed its end
    if (available > 0) {
      char bytes[4096];
      DWORD n = 0;
      if (!ReadFile(readEnd, bytes, available < sizeof bytes ? available : sizeof bytes, &n, nullptr) || n == 0) break;
      const size_t before = reader.next();
      reader.feed(std::string(bytes, n));
      // Only progress to another check renews the time: with 10 s allowed, three checks of 6 s
      // each pass, though they take 18 s.
      if (reader.next() != before) deadline = Clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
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
  if (timedOut) {
    TerminateProcess(child.hProcess, 9);
    // Termination is only requested by the call above; the wait lasts until the process is really
    // gone.
    WaitForSingleObject(child.hProcess, INFINITE);
    reader.end(Status::Timeout, "no answer within " + formatDouble(options.timeoutSeconds) + " s");
  } else {
    // The pipe can close shortly before the process ends, and the exit code is not final until
    // then.
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    // Reached after an ordinary exit too, code 0 included.
    reader.end(Status::Crash, "the check's process exited with code " + formatHex(code));
  }
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
}
