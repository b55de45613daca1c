#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "host/isolation/child_process.h"
#include "host/isolation/modhost_process.h"
#include "host/isolation/sandbox_posix.h"

namespace {
// The channel's descriptor in the child: somewhere high, by chance, so
// that no library finds it by its number.
int hiddenDescriptor(int fd) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const long most = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 4096 ? 4096 : static_cast<long>(limit.rlim_cur);
  if (most <= 64) return fd;
  ChannelKey noise = freshKey();
  uint32_t pick = 0;
  std::memcpy(&pick, noise.bytes, sizeof pick);
  for (int tries = 0; tries < 16; ++tries, pick = pick * 2654435761u + 1) {
    const int target = 64 + static_cast<int>(pick % static_cast<uint32_t>(most - 64));
    if (fcntl(target, F_GETFD) == -1 && dup2(fd, target) == target) {
      close(fd);
      return target;
    }
  }
  return fd;
}

// Whatever else the child has of modhost's (a report file opened before
// the run) is no business of the library's.
void closeAllBut(int keep) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const int most = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536 ? 65536 : static_cast<int>(limit.rlim_cur);
  for (int fd = STDERR_FILENO + 1; fd < most; ++fd)
    if (fd != keep) close(fd);
}

// Whether this process has a child, running or ended. Without one it has
// no descendant either: every process whose chain leads here has a child of
// this one on it, or came here as an orphan. One call, where reading every
// process on the machine costs far more on a busy one, after every check.
bool hasChildren() {
  siginfo_t info{};
  return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT | __WALL) == 0;
}

// Every process whose parent chain leads to `root` or, orphaned, to modhost
// (the subreaper), `root` itself left out.
std::set<pid_t> descendants(pid_t root) {
  if (!hasChildren()) return {};
  struct Process {
    pid_t pid, parent;
    bool ended;  // a zombie: in the tree, no longer running
  };
  std::vector<Process> all;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* e = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
      if (pid <= 0) continue;
      char path[64];
      std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
      FILE* f = std::fopen(path, "r");
      if (f == nullptr) continue;
      char text[512] = "";
      const size_t n = std::fread(text, 1, sizeof text - 1, f);
      std::fclose(f);
      text[n] = '\0';
      // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
      const char* close = std::strrchr(text, ')');
      char state = 0;
      int parent = 0;
      if (close != nullptr && std::sscanf(close + 1, " %c %d", &state, &parent) == 2)
        all.push_back({pid, parent, state == 'Z' || state == 'X'});
    }
    closedir(proc);
  }
  std::set<pid_t> found{root};
  const pid_t self = getpid();
  for (bool grew = true; grew;) {
    grew = false;
    for (const Process& p : all)
      if (p.pid != self && !found.count(p.pid) && (found.count(p.parent) || p.parent == self))
        grew = found.insert(p.pid).second;
  }
  found.erase(root);
  for (const Process& p : all)
    if (p.ended) found.erase(p.pid);
  return found;
}

bool running(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  char text[512] = "";
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  const char* close = std::strrchr(text, ')');
  return close != nullptr && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
}

// Ends them, and waits (a little) until they have: a count taken later
// must not find them again. Those that were modhost's own are collected.
int endAll(const std::set<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (pid_t pid : pids)
    while (waitpid(pid, nullptr, WNOHANG) != pid && running(pid) && std::chrono::steady_clock::now() < until)
      usleep(1000);
  return static_cast<int>(pids.size());
}

std::string describeDeath(int status) {
  return fmt::format("signal {} ({})", WTERMSIG(status), strsignal(WTERMSIG(status)));
}

// The limit bounds address space, which is more than what is resident: a
// process that ends abnormally with three quarters of it resident has been
// refused memory, all but surely. The peak is the largest of the child's and
// of every process of it that was collected (inside namespaces, all of them).
bool nearMemoryLimit(const rusage& usage) {
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024 >= childMemoryLimit() / 4 * 3;
}

// Said once: every child after the first is refused the same way.
void tellRefused(const SandboxPage& page) {
  static bool told = false;
  if (told) return;
  told = true;
  std::fflush(stdout);
  std::fprintf(stderr, "modhost: no namespaces of its own for the library's process (%s): it runs without them\n",
               page.why);
  std::fflush(stderr);
}

// In the child, before the library loads: confined as far as the machine allows.
void confine(SandboxPage* page, pid_t parent) {
  for (const int interrupt : {SIGINT, SIGTERM}) signal(interrupt, SIG_DFL);
  endWithParent(parent);
  bool inside = false;
  if (page != nullptr) {
    enterNamespaces(page);
    inside = page->refused.load() == 0;
  }
  limitResources(childMemoryLimit(), inside);
  refuseSystemCalls(parent, inside);
}
}  // namespace

int endProcessesStarted() { return endAll(descendants(getpid())); }

ChildEnding ChildProcess::run(const ChildLaunch& launch, Clock::time_point& deadline) {
  ChildEnding ending = runUntilEnded(launch, deadline);
  endIfInterrupted();
  return ending;
}

ChildEnding ChildProcess::runUntilEnded(const ChildLaunch& launch, Clock::time_point& deadline) {
  ChildEnding ending;
  refused_.clear();
  const TemporaryFolder temporary;
  if (launch.prepare)
    if (std::string why = launch.prepare(temporary.path()); !why.empty())
      return {ChildEnding::How::NotStarted, 0, std::move(why), 0};
  SandboxPage* const page = mapSandboxPage();
  struct Unmap {
    SandboxPage* page;
    ~Unmap() { unmapSandboxPage(page); }
  } unmap{page};
  const pid_t modhost = getpid();
  // Orphans of the child's processes come to modhost, which can then end
  // them: a process that leaves its group (setsid) is found all the same.
  static const bool reaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)reaper;
  const ChannelKey key = freshKey();
  int channel[2], output[2];
  if (pipe2(channel, O_CLOEXEC) != 0) return {ChildEnding::How::NotStarted, 0, "cannot make a pipe", 0};
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(channel[0]);
    close(channel[1]);
    return {ChildEnding::How::NotStarted, 0, "cannot make a pipe", 0};
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {channel[0], channel[1], output[0], output[1]}) close(fd);
    return {ChildEnding::How::NotStarted, 0, "cannot start a process", 0};
  }
  if (pid == 0) {
    setpgid(0, 0);
    // The child too collects the orphans of what the library starts, so
    // that it can count and end them after each piece of work.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    close(channel[0]);
    close(output[0]);
    // What the library prints is read by the parent as the library's.
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    close(output[1]);
    const int hidden = hiddenDescriptor(channel[1]);
    closeAllBut(hidden);
    openChannel(key, hidden);
    if (!temporary.path().empty()) setenv("TMPDIR", temporary.path().c_str(), 1);
    confine(page, modhost);
    launch.body();
    flushQueued();
    std::fflush(nullptr);
    // Counted here, where the namespace's processes are seen: it ends them all once this one ends.
    if (page != nullptr && page->initPid.load() != 0) page->processesLeft.store(endProcessesStarted());
    _exit(0);
  }
  setpgid(pid, pid);
  childStarted(pid);
  close(channel[1]);
  close(output[1]);
  ChannelReader reader(key);
  const ChannelReader::Handler take = [this](Tag tag, const std::vector<std::string>& fields) { message(tag, fields); };
  bool exited = false, timedOut = false;
  int status = 0;
  rusage usage{};  // of the child and of every process of it that was collected
  char bytes[1 << 16];
  // Until the child itself has ended: what it started may hold the pipes open.
  while (!exited && !reader.forged() && refused_.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    if (page != nullptr && page->refused.load() != 0) tellRefused(*page);
    pollfd p[2] = {{channel[0], POLLIN, 0}, {output[0], POLLIN, 0}};
    if (poll(p, 2, static_cast<int>(left < 50 ? left : 50)) > 0) {
      if (p[1].revents != 0) {
        const ssize_t n = read(output[0], bytes, sizeof bytes);
        if (n > 0) this->output(bytes, static_cast<size_t>(n));
        else p[1].fd = -1;
      }
      if (p[0].revents != 0) {
        const ssize_t n = read(channel[0], bytes, sizeof bytes);
        if (n > 0) reader.feed(bytes, static_cast<size_t>(n), take);
      }
    }
    exited = wait4(pid, &status, WNOHANG, &usage) == pid;
  }
  // What the child wrote before it ended.
  for (int fd : {channel[0], output[0]}) fcntl(fd, F_SETFL, O_NONBLOCK);
  if (exited) {
    ssize_t n;
    while (!reader.forged() && (n = read(channel[0], bytes, sizeof bytes)) > 0)
      reader.feed(bytes, static_cast<size_t>(n), take);
  }
  const pid_t first = page != nullptr ? page->initPid.load() : 0;
  if (!exited) {
    if (first > 0) {
      // The one outside the namespace collects the first inside once all of the namespace has ended.
      kill(first, SIGKILL);
    } else {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
    }
    wait4(pid, &status, 0, &usage);
  }
  // Where the one outside was ended first (modhost interrupted), the first
  // inside comes to modhost, which waits until its namespace has gone.
  if (first > 0) endAll({first});
  ending.processesLeft = endAll(descendants(pid));
  if (exited && first > 0) ending.processesLeft = std::max(ending.processesLeft, page->processesLeft.load());
  kill(-pid, SIGKILL);
  childEnded(pid);
  if (page != nullptr && page->refused.load() != 0) tellRefused(*page);
  ending.outOfMemory = nearMemoryLimit(usage) && (WIFSIGNALED(status) || WEXITSTATUS(status) != 0);
  ssize_t n;
  while ((n = read(output[0], bytes, sizeof bytes)) > 0) this->output(bytes, static_cast<size_t>(n));
  outputEnds();
  close(channel[0]);
  close(output[0]);
  if (endedByParent(reader, exited, timedOut, ending)) return ending;
  if (WIFSIGNALED(status)) {
    ending.how = ChildEnding::How::Died;
    ending.code = WTERMSIG(status);
    ending.text = describeDeath(status);
  } else {
    ending.how = ChildEnding::How::Exited;
    ending.code = WEXITSTATUS(status);
    ending.text = fmt::format("status {}", ending.code);
  }
  return ending;
}

bool joinParent() { return channelHandle() >= 0; }

std::vector<long long> handedOver() { return {}; }
