#pragma once
// The library work of a command (info, render, curve, trace) done in a
// child process: modhost itself never loads the library. What the work
// writes to reportOut() and reportErr() reaches the parent's standard
// output and error as it is written; whatever ends the child before the
// work is done is one line in the parent's words and exit code 1. The
// command's files are the parent's to write (ParentPart).
#include <functional>
#include <string>

#include "host/isolation/protocol_messages.h"

// What the parent does for a command with the messages its work sends it:
// the files it writes, from what the child streams (data_stream.h). Each
// answers an empty text, or the line that ends the child there and the
// command with `failureCode`.
class ParentPart {
 public:
  virtual ~ParentPart() = default;
  virtual std::string message(const WorkMessage& message) = 0;
  virtual std::string data(int64_t stream, const std::string& bytes) = 0;
  // Every byte of the stream came, as the child's sealed end says.
  virtual std::string ended(int64_t stream) = 0;
  int failureCode = 1;
};

// Where the parent shows how far the work has come, between the lines it
// prints: clear() before each of them.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void update(int64_t done, int64_t total) = 0;
  virtual void clear() = 0;
};

struct CommandChild {
  std::string library;       // as the user named it
  double stepSeconds = 10;   // the time limit of each step of the work
  // What the whole work may take besides one step's limit: the parent ends
  // the child then, whatever it says meanwhile.
  double moreSeconds = 0;
  ParentPart* parent = nullptr;  // none: the command writes no file
  ProgressView* progress = nullptr;  // none: progress is not shown
  // The parent part writes standard output: the report goes to standard error.
  bool reportOnStderr = false;
  // The work reads standard input: the parent copies it whole for the child
  // first (standardInputCopy()).
  bool readsStandardInput = false;
};

// In the child: a message for the command's ParentPart.
void sendWork(const std::string& kind, const std::vector<std::string>& items = {});

// In the child: how far the work has come, at most ten times a second.
void sendProgress(int64_t done, int64_t total);

// In the child: the file that holds what the parent read from its standard input.
std::string standardInputCopy();

// The work's time with the library. Each step is named as it starts: a
// crash or an overrun is told as happening during it, and each step has the
// time limit. The library's stdout and stderr (std::cout and std::cerr with
// them) are both the pipe its printed lines come through, apart from the
// report on modhost's channel, and stay as the child began, for the watch
// on its descriptors to see. However the work ends, the visit ends with it.
class LibraryVisit {
 public:
  explicit LibraryVisit(double secondsPerStep);
  LibraryVisit(const LibraryVisit&) = delete;
  LibraryVisit& operator=(const LibraryVisit&) = delete;
  ~LibraryVisit();
  void step(const std::string& text);  // the first is "loading"
  void idle();  // modhost's own work between steps: no time limit

 private:
  std::string texts_[2];  // the guard may still be reading the one before the last
  int last_ = 0;
};

// Answers the work's exit code, or 1 when the child did not finish it.
int runInChild(const CommandChild& child, const std::function<int(LibraryVisit&)>& work);
