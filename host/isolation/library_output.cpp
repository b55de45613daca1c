/*
 * Keeps up to a set number of printed lines, echoes each to the stream if given, and counts the
 * rest.
 */
#include "host/isolation/library_output.h"

#include <fmt/format.h>

#include "host/text/format.h"

namespace {
constexpr char kOutputMark[] = "library output: ";
}  // namespace

void LibraryOutput::line(const std::string& text) {
  if (kept_.size() >= most_) {
    ++hidden_;
    return;
  }
  kept_.push_back(terminalSafe(text));  // control characters would act on a terminal
  if (to_ == nullptr) return;
  *to_ << kOutputMark << kept_.back() << '\n';
  // Flushed per line, so that a later crash loses nothing already shown.
  to_->flush();
}

LibraryOutput::~LibraryOutput() {
  if (to_ == nullptr) return;
  if (hidden_ > 0) *to_ << fmt::format("{}{} more line{} not shown\n", kOutputMark, hidden_, hidden_ == 1 ? "" : "s");
  to_->flush();
}
