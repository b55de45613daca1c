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
};

// Answers the work's exit code, or 1 when the child did not finish it.
int runInChild(const CommandChild& child, const std::function<int()>& work);
