#pragma once
// A progress bar on stderr for long work in the child: drawn only on a
// terminal, and only once the work has taken about a second, so that piped
// output and quick runs stay clean.
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>

#include "host/isolation/command_child.h"

class ProgressBar : public ProgressView {
 public:
  using Clock = std::function<double()>;  // seconds since some fixed point
  ProgressBar(std::ostream& out, bool terminal, Clock clock = steadySeconds);
  void update(int64_t done, int64_t total) override;
  // Clears the bar, if one is drawn; the next update draws it again.
  void clear() override;
  static bool stderrIsTerminal();
  static double steadySeconds();

 private:
  std::ostream& out_;
  bool terminal_;
  Clock clock_;
  double start_;
  double lastDrawn_ = -1;
  bool drawn_ = false;
};
