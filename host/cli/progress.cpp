/*
 * Draws a one-line text bar that redraws itself in place after a carriage return. update() skips
 * calls that come too early or too soon after the last drawing, and clear() blanks the line when a
 * bar is drawn. Both work from drawn_ and the clock passed in.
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

ProgressBar::ProgressBar(std::ostream& out, bool terminal, Clock clock)
    : out_(out), terminal_(terminal), clock_(std::move(clock)), start_(clock_()) {}

void ProgressBar::update(int64_t done, int64_t total) {
  if (!terminal_ || total <= 0 || done < 0 || done > total) return;
  const double now = clock_();
  if (now - start_ < kQuietSeconds || (drawn_ && now - lastDrawn_ < kRedrawSeconds)) return;
  lastDrawn_ = now;
  drawn_ = true;
  // In floating point: a count near the largest would overflow a product.
  const double part = static_cast<double>(done) / static_cast<double>(total);
  // Truncated, so the bar is full only at the end: 1 of 3 gives 13 marks and 33%.
  const int filled = static_cast<int>(part * kWidth);
  const int percent = static_cast<int>(part * 100);
  out_ << "\r[" << std::string(static_cast<size_t>(filled), '#') << std::string(static_cast<size_t>(kWidth - filled), '.')
       << "] " << percent << "%" << std::flush;
}

void ProgressBar::clear() {
  if (!drawn_) return;
  // The longest bar is 1 + 40 + 2 + 4 = 47 columns; 48 spaces cover it.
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
