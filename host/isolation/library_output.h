#pragma once
// What a library prints in its child, shown on modhost's stderr line by
// line, each marked as the library's, so that it never joins a report or a
// verdict line. A library that prints without end is shown in part.
#include <cstddef>
#include <ostream>
#include <string>

class LibraryOutput {
 public:
  explicit LibraryOutput(std::ostream& to, size_t most = 40) : to_(to), most_(most) {}
  LibraryOutput(const LibraryOutput&) = delete;
  LibraryOutput& operator=(const LibraryOutput&) = delete;
  ~LibraryOutput();  // the count of lines not shown, if any
  void line(const std::string& text);

 private:
  std::ostream& to_;
  size_t most_, shown_ = 0, hidden_ = 0;
};
