/*
 * Marks each line a library prints and passes it on at once up to a limit, counting the rest for a
 * closing note.
 */
#include "host/isolation/library_output.h"

#include <fmt/format.h>

namespace {
constexpr char kOutputMark[] = "library output: ";

// Control characters would act on a terminal: shown as spaces.
std::string printable(std::string text) {
  // Bytes from 0x80 up are kept, so UTF-8 text survives.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}
}  // namespace

void LibraryOutput::line(const std::string& text) {
  // With a limit of 40, the 41st line only raises the count.
  if (kept_.size() >= most_) {
    ++hidden_;
    return;
  }
  kept_.push_back(printable(text));
  if (to_ == nullptr) return;
  *to_ << kOutputMark << kept_.back() << '\n';
  to_->flush();
}

LibraryOutput::~LibraryOutput() {
  if (to_ == nullptr) return;
  if (hidden_ > 0) *to_ << fmt::format("{}{} more line{} not shown\n", kOutputMark, hidden_, hidden_ == 1 ? "" : "s");
  to_->flush();
}
