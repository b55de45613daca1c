#pragma once
// The library work of a command (info, render, curve, trace) done in a
// child process: modhost itself never loads the library. What the work
// writes to std::cout and std::cerr reaches the parent's as it is written;
// whatever ends the child before the work is done is one line in the
// parent's words and exit code 1.
#include <functional>
#include <string>

struct CommandChild {
  std::string library;       // as the user named it
  double stepSeconds = 10;   // the time limit of each step of the work
  // What the whole work may take besides one step's limit: the parent ends
  // the child then, whatever it says meanwhile.
  double moreSeconds = 0;
};

// The work's time with the library. Each step is named as it starts: a
// crash or an overrun is told as happening during it, and each step has the
// time limit. The library's stdout and stderr are both the pipe its printed
// lines come through, apart from the report on modhost's channel, and stay
// as the child began, for the watch on its descriptors to see. However the
// work ends, the visit ends with it.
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
