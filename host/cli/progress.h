#pragma once
// A progress bar on stderr for long renders: drawn only on a terminal, and
// only once the work has taken about a second, so that piped output and
// quick runs stay clean.
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>

class ProgressBar {
 public:
  using Clock = std::function<double()>;  // seconds since some fixed point
  ProgressBar(std::ostream& out, bool terminal, int64_t total, Clock clock = steadySeconds);
  void update(int64_t done);
  // Clears the bar, if one was drawn.
  void finish();
  static bool stderrIsTerminal();
  static double steadySeconds();

 private:
  std::ostream& out_;
  bool terminal_;
  int64_t total_;
  Clock clock_;
  double start_;
  double lastDrawn_ = -1;
  bool drawn_ = false;
};
