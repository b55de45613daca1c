/*
 * Cuts the child's raw output into lines for onOutput, keeping an unfinished line in output_
 * between reads until outputEnds hands it on.
 */
#include "host/isolation/child_process.h"

namespace {
// A library's line longer than this is shown in pieces.
constexpr size_t kLongestOutputLine = 4096;
}  // namespace

void ChildProcess::output(const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n' || output_.size() >= kLongestOutputLine) {
      if (!output_.empty() && output_.back() == '\r') output_.pop_back();
      if (onOutput) onOutput(output_);
      output_.clear();
      // A byte that finds the buffer full starts the next piece: 5000 bytes arrive as 4096 and
      // 904.
      if (bytes[i] == '\n') continue;
    }
    output_ += bytes[i];
  }
}

void ChildProcess::outputEnds() {
  if (!output_.empty() && onOutput) onOutput(output_);
  output_.clear();
}
