/*
 * Holds what watching a child needs on either platform. The platform's run loop passes raw bytes
 * to output, calls outputEnds once the pipe is drained, then asks endedByParent before it goes by
 * the exit status. The memory limit is one value for the whole process, and a temporary folder
 * lasts for one run.
 */
#include "host/isolation/child_process.h"

#include <filesystem>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {
// A library's line longer than this is shown in pieces.
constexpr size_t kLongestOutputLine = 4096;

fs::path fromUtf8(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }

uint64_t memoryLimit = kDefaultMemoryLimit;
}  // namespace

void setChildMemoryLimit(uint64_t bytes) { memoryLimit = bytes; }
uint64_t childMemoryLimit() { return memoryLimit; }

std::string memoryLimitReached() {
  std::string amount = fmt::format("{} bytes", memoryLimit);
  // The largest unit that divides the limit exactly wins: 1610612736 is no multiple of 2^30 but is
  // 1536 times 2^20, so it reads 1536M, while 1000 stays "1000 bytes".
  for (const auto& [unit, shift] : {std::pair{'G', 30}, std::pair{'M', 20}, std::pair{'K', 10}})
    if (memoryLimit % (uint64_t{1} << shift) == 0) {
      amount = fmt::format("{}{}", memoryLimit >> shift, unit);
      break;
    }
  return fmt::format("the library ran out of memory under its limit of {} (--memory-limit)", amount);
}

void ChildProcess::output(const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // A read may stop mid-line, so the rest waits in output_ for the next call. At a full piece
    // the byte at hand starts the next one, unless it is the line end.
    if (bytes[i] == '\n' || output_.size() >= kLongestOutputLine) {
      if (!output_.empty() && output_.back() == '\r') output_.pop_back();
      if (onOutput) onOutput(output_);
      output_.clear();
      if (bytes[i] == '\n') continue;
    }
    output_ += bytes[i];
  }
}

void ChildProcess::outputEnds() {
  if (!output_.empty() && onOutput) onOutput(output_);
  output_.clear();
}

bool ChildProcess::endedByParent(const ChannelReader& reader, bool exited, bool timedOut, ChildEnding& ending) const {
  // Forgery outranks a refusal, and a refusal the time limit. finish() is asked only about a child
  // that exited by itself.
  if (reader.forged() || (exited && !reader.finish())) {
    ending.how = ChildEnding::How::Forged;
  } else if (!refused_.empty()) {
    ending.how = ChildEnding::How::Refused;
    ending.text = refused_;
  } else if (timedOut) {
    ending.how = ChildEnding::How::TimedOut;
  } else {
    return false;
  }
  return true;
}

TemporaryFolder::TemporaryFolder() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return;
  // A name no one else has: create_directory answers false where one exists.
  std::random_device entropy;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path folder = base / fmt::format("modhost-child-{:08x}{:08x}", entropy(), entropy());
    if (fs::create_directory(folder, error)) {
      const std::u8string text = folder.u8string();
      path_.assign(text.begin(), text.end());
      return;
    }
    // Without an error the name was taken and another is drawn; an error leaves path_ empty, so
    // the destructor removes nothing.
    if (error) return;
  }
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(fromUtf8(path_), ignored);
}
