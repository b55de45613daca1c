#pragma once
// Where modhost's own words go: standard output and error, or, in a child
// that runs a library, streams of the child's own to the parent. A library
// that shares the C++ runtime writes into std::cout and std::cerr; modhost's
// report never passes through them there.
#include <ostream>

std::ostream& reportOut();
std::ostream& reportErr();

// From here on reportOut() and reportErr() are these, until the diversion ends.
class ReportDiversion {
 public:
  ReportDiversion(std::ostream& out, std::ostream& err);
  ~ReportDiversion();
  ReportDiversion(const ReportDiversion&) = delete;
  ReportDiversion& operator=(const ReportDiversion&) = delete;

 private:
  std::ostream* savedOut_;
  std::ostream* savedErr_;
};
