#pragma once
// One child process that does library work for modhost, watched from the
// parent: its channel read and checked, its standard output and error read
// as the library's, a time limit the parent keeps (the child may have lost
// its own), and every process it started ended with it.
#include <chrono>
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
};

struct ChildEnding {
  enum class How { Exited, Died, TimedOut, Forged, NotStarted };
  How how = How::NotStarted;
  long long code = 0;  // the exit status
  std::string text;    // how it died, or why it did not start
  int processesLeft = 0;  // it started these, still running when it ended
};

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;
  ChannelReader::Handler onMessage;
  // A whole line the library printed (stdout and stderr), without its end.
  std::function<void(const std::string&)> onOutput;

  // Runs a child until it ends or `deadline` passes; onMessage may move the
  // deadline on. A child that writes anything but its own messages to the
  // channel is ended at once.
  ChildEnding run(const ChildLaunch& launch, Clock::time_point& deadline);
 private:
  std::string output_;  // the library's output since its last line end
  void output(const char* bytes, size_t size);
  void outputEnds();
};

// In a child: ends the processes it started since the last call (what the
// library started) and answers how many there were.
int endProcessesStarted();

// Windows: in a child modhost started, the channel its parent handed over,
// opened before any library is loaded. False in a process that is no child.
bool joinParent();
