/*
 * Draws a text bar that redraws itself in place with a carriage return. update decides by the
 * clock whether to draw, and finish blanks the line if a bar stands there.
 */
#include "host/cli/progress.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
constexpr double kQuietSeconds = 1.0;   // nothing before this
constexpr double kRedrawSeconds = 0.1;  // at most ten redraws a second
constexpr int kWidth = 40;
}  // namespace

// A total of 0 or less becomes 1, so update can divide by it. start_ calls clock_, which works
// because clock_ is declared before it.
ProgressBar::ProgressBar(std::ostream& out, bool terminal, int64_t total, Clock clock)
    : out_(out), terminal_(terminal), total_(total > 0 ? total : 1), clock_(std::move(clock)), start_(clock_()) {}

void ProgressBar::update(int64_t done) {
  if (!terminal_) return;
  const double now = clock_();
  if (now - start_ < kQuietSeconds || (drawn_ && now - lastDrawn_ < kRedrawSeconds)) return;
  lastDrawn_ = now;
  drawn_ = true;
  // Expects done from 0 to total_: 12000 of 48000 gives 10 marks, 30 dots and 25%.
  const int filled = static_cast<int>(done * kWidth / total_);
  const int percent = static_cast<int>(done * 100 / total_);
  out_ << "\r[" << std::string(static_cast<size_t>(filled), '#') << std::string(static_cast<size_t>(kWidth - filled), '.')
       << "] " << percent << "%" << std::flush;
}

void ProgressBar::finish() {
  if (!drawn_) return;
  // The longest bar, at 100%, takes 47 columns, so 48 blanks cover it.
  out_ << "\r" << std::string(kWidth + 8, ' ') << "\r" << std::flush;
  drawn_ = false;
}

bool ProgressBar::stderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

double ProgressBar::steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
