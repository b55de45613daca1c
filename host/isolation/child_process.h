#pragma once
// One child process that does library work for modhost, watched from the
// parent: its channel read and checked, its standard output and error read
// as the library's, a time limit the parent keeps (the child may have lost
// its own), and every process it started ended with it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/isolation/protocol.h"

struct ChildLaunch {
  std::function<void()> body;          // POSIX: what the child runs, its channel open
  std::vector<std::string> arguments;  // Windows: modhost's arguments for the child
  std::vector<std::pair<std::string, std::string>> environment;  // Windows: variables set for it
  // Windows: modhost's own command line again instead of `arguments`, with
  // its standard input.
  bool sameCommandLine = false;
  // Windows: handles the child is given copies of, for handedOver() there.
  // A forked child has all the parent had.
  std::vector<long long> handOver;
  // In the parent, before the child starts, with the child's folder for
  // temporary files: answers why the child cannot start, or an empty text.
  std::function<std::string(const std::string& temporaryFolder)> prepare;
};

struct ChildEnding {
  // Refused: a message of the child's, sealed, that its reader refused.
  enum class How { Exited, Died, TimedOut, Forged, Refused, NotStarted };
  How how = How::NotStarted;
  long long code = 0;  // the exit status
  std::string text;    // how it died, why it did not start, or the message refused
  int processesLeft = 0;  // it started these, still running when it ended
  // It ended abnormally with most of its memory limit in use, itself or a
  // process it started: what ended it came of that.
  bool outOfMemory = false;
};

// The address space of a child and of each process it starts.
inline constexpr uint64_t kDefaultMemoryLimit = uint64_t{1} << 30;
void setChildMemoryLimit(uint64_t bytes);
uint64_t childMemoryLimit();
// What a child that reached it is told by, in the option's own units.
std::string memoryLimitReached();

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;
  ChannelReader::Handler onMessage;
  // A whole line the library printed (stdout and stderr), without its end.
  std::function<void(const std::string&)> onOutput;

  // Runs a child until it ends or `deadline` passes; onMessage may move the
  // deadline on. A child that writes anything but its own messages to the
  // channel is ended at once, as is one whose message onMessage refuses.
  // Whatever the child leaves in its folder for temporary files (its
  // TMPDIR, TMP on Windows: one of its own) is removed once it has ended.
  ChildEnding run(const ChildLaunch& launch, Clock::time_point& deadline);

  // From onMessage: the child is ended, and none of its messages is heard after this one.
  void refuse(std::string what) {
    if (refused_.empty()) refused_ = std::move(what);
  }

 private:
  // Hands a message on unless one was refused.
  void message(Tag tag, const std::vector<std::string>& fields) {
    if (refused_.empty()) onMessage(tag, fields);
  }
  // Whether the parent ended the child, or its channel did: then `ending` says how.
  bool endedByParent(const ChannelReader& reader, bool exited, bool timedOut, ChildEnding& ending) const;
  ChildEnding runUntilEnded(const ChildLaunch& launch, Clock::time_point& deadline);
  std::string refused_;
  std::string output_;  // the library's output since its last line end
  void output(const char* bytes, size_t size);
  void outputEnds();
};

// A folder of its own for a child's temporary files, in the system's, and
// all it holds removed with it. Empty when none could be made: the child
// then has the system's.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }  // UTF-8

 private:
  std::string path_;
};

// In a child: ends the processes it started since the last call (what the
// library started) and answers how many there were.
int endProcessesStarted();

// Windows: in a child modhost started, the channel its parent handed over,
// opened before any library is loaded. False in a process that is no child.
bool joinParent();
// In a child joined so: its copies of ChildLaunch::handOver, in that order.
std::vector<long long> handedOver();
