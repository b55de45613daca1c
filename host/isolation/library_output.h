#pragma once
// What a library prints in its child, shown on modhost's stderr line by
// line, each marked as the library's, so that it never joins a report or a
// verdict line. A library that prints without end is shown in part.
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// Without a stream the lines are kept for a report's field of their own.
class LibraryOutput {
 public:
  explicit LibraryOutput(std::ostream* to, size_t most = 40) : to_(to), most_(most) {}
  LibraryOutput(const LibraryOutput&) = delete;
  LibraryOutput& operator=(const LibraryOutput&) = delete;
  ~LibraryOutput();  // on the stream: the count of lines not shown, if any
  void line(const std::string& text);
  const std::vector<std::string>& kept() const { return kept_; }
  size_t notShown() const { return hidden_; }

 private:
  std::ostream* to_;
  size_t most_, hidden_ = 0;
  std::vector<std::string> kept_;
};
