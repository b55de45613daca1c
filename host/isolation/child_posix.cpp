/*
 * Runs the checks in a forked process, so that a library that crashes or hangs does not take the
 * parent with it. The child sends its results as lines through a pipe; the parent feeds them to a
 * ChildReader, which also keeps track of the next check to run. The parent stops at the end of the
 * pipe or at a deadline, reaps the child and tells the reader how it ended. A second entry point
 * serves a process that is itself the child and reports on its original stdout.
 */
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "host/text/format.h"
#include "host/isolation/crash_guard.h"
#include "host/isolation/runner.h"

namespace {
std::string describeEnd(int status) {
  if (WIFSIGNALED(status)) return fmt::format("killed by signal {} ({})", WTERMSIG(status), strsignal(WTERMSIG(status)));
  // The child itself exits only after the last check; earlier, the library ended it.
  if (WIFEXITED(status)) return fmt::format("the library ended the process (exit code {})", WEXITSTATUS(status));
  return "the check's process ended";
}
void writeAll(int fd, const std::string& line) {
  // write() may take only part of the line, so the rest is sent again from where it stopped.
  for (size_t at = 0; at < line.size();) {
    const ssize_t n = write(fd, line.data() + at, line.size() - at);
    // With the channel gone there is nobody to report to; _exit leaves without running exit
    // handlers or destructors.
    if (n <= 0) _exit(4);
    at += static_cast<size_t>(n);
  }
}
}  // namespace

void runChecksAsChild(const std::vector<const Check*>& checks, const RunOptions& options) {
  // Text already buffered must leave before descriptor 1 is pointed at stderr, or it would end up
  // there.
  std::fflush(stdout);
  // Keeps the real stdout for the results, while anything the library prints goes to stderr.
  const int channel = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  installCrashGuard(true);
  setCrashChannel(channel);
  setStepLimit(options.timeoutSeconds);
  runChecksAsChild(checks, options, [&](const std::string& line) { writeAll(channel, line); });
}

void runChild(const std::vector<const Check*>& checks, const RunOptions& options, RunState& state,
              ChildReader& reader) {
  int fds[2];
  if (pipe(fds) != 0) return reader.end(Status::Crash, "cannot make a pipe");
  // Unflushed text would be copied into the child by fork and could appear twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return reader.end(Status::Crash, "cannot start a process");
  }
  if (pid == 0) {
    close(fds[0]);
    // The library's stdout must not reach the parent's report.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // Starts at the reader's next check: with 10 checks and next() at 3, the child runs the 7 from
    // index 3 on.
    const std::vector<const Check*> left(checks.begin() + static_cast<long>(reader.next()), checks.end());
    // The child reports its own crash or timeout, with the calls before it.
    installCrashGuard(true);
    setCrashChannel(fds[1]);
    setStepLimit(options.timeoutSeconds);
    runChecksAsChild(left, options, [&](const std::string& line) { writeAll(fds[1], line); });
    // Skips the exit handlers and static destructors the child inherited from the parent.
    _exit(0);
  }
  // The parent's copy of the write end must go, or read() would never see the end of the pipe.
  close(fds[1]);
  using Clock = std::chrono::steady_clock;
  // The child's own limit comes first; this one only ends a child that cannot report.
  const auto limit = std::chrono::duration<double>(options.timeoutSeconds + kChildGraceSeconds);
  const auto runEnd = Clock::now() + std::chrono::duration<double>(state.secondsLeft(options));
  // The nearer limit wins: with 5 s left of the run and 20 s for a check, the deadline is 5 s
  // away.
  auto deadline = std::min(Clock::now() + limit, runEnd);
  bool open = true;
  bool timedOut = false;
  while (open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most 100 ms at a time, then works out the time left again.
    const int ready = poll(&p, 1, static_cast<int>(left < 100 ? left : 100));
    if (ready > 0) {
      char bytes[4096];
      const ssize_t n = read(fds[0], bytes, sizeof bytes);
      // 0 means that every write end is closed, normally because the child has ended; a read error
      // stops the loop too.
      if (n <= 0) {
        open = false;
      } else {
        // Only a completed check moves next(), so partial output does not extend the deadline.
        const size_t before = reader.next();
        reader.feed(std::string(bytes, static_cast<size_t>(n)));
        // Every finished check gives the next one a full time limit.
        if (reader.next() != before) deadline = std::min(Clock::now() + limit, runEnd);
      }
    }
  }
  close(fds[0]);
  int status = 0;
  if (timedOut) {
    kill(pid, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie.
    waitpid(pid, &status, 0);
    // One deadline stands for both limits, so the clock decides which of them to report.
    if (Clock::now() >= runEnd) {
      state.outOfTime = true;
      reader.end(Status::Timeout, "stopped: the run's time limit of " + formatDouble(options.maxSeconds) + " s was reached");
    } else {
      reader.end(Status::Timeout, "no answer within " + formatDouble(options.timeoutSeconds) + " s");
    }
    return;
  }
  waitpid(pid, &status, 0);
  // Every end of the pipe arrives here, including exit code 0 after the last check.
  reader.end(Status::Crash, describeEnd(status));
}
