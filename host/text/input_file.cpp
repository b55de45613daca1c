/*
 * Reads until the end rather than relying on the size taken at opening, so the limit is checked
 * once before anything is allocated and again after each read.
 */
#include "host/text/input_file.h"

#include <algorithm>

std::string readWholeFile(const std::string& path, uint64_t limit, const std::string& tooLarge, std::string& bytes) {
  InputFile file(path);
  if (!file.refusal().empty()) return file.refusal();
  if (file.size() > limit) return tooLarge;
  bytes.assign(static_cast<size_t>(file.size()), '\0');
  size_t held = 0;
  for (;;) {
    // One spare byte shows a file that grew since it was opened.
    if (held == bytes.size()) bytes.resize(held + 1 + std::min<size_t>(held, size_t{1} << 20));
    // The space asked for is never zero, so 0 can only mean the end or a failure. A file of 100
    // bytes fills the buffer, which grows to 201, and the next read answers 0.
    const size_t got = file.read(bytes.data() + held, bytes.size() - held);
    if (got == 0) break;
    held += got;
    if (held > limit) return tooLarge;
  }
  bytes.resize(held);
  // A failed read ends the loop too, with the bytes before it kept; refusal() tells the two apart.
  return file.refusal();
}
