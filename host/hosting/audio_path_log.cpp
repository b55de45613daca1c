/*
 * Counts which functions each audio entry calls, and in how many of its calls. A WatchedEntry
 * takes a serial number from entering() when it is built and passes it to record() with each
 * function it hears of. That number tells repeats within one entry call from a use in a later one.
 */
#include "host/hosting/audio_path_log.h"

#include <algorithm>

#include "framework/abi/audio_ops.h"

int64_t AudioPathLog::entering(const std::string& entry) {
  ++calls_[entry];
  return ++serial_;
}

void AudioPathLog::record(const std::string& entry, int64_t call, const char* function, int64_t bytes) {
  auto use = std::find_if(uses_.begin(), uses_.end(),
                          [&](const Use& u) { return u.entry == entry && u.function == function; });
  if (use == uses_.end()) use = uses_.insert(uses_.end(), Use{entry, function});
  ++use->times;
  // Three uses within one entry call add 3 to times but 1 to callsWithIt. Serials start at 1, so
  // the initial -1 matches none.
  if (use->lastCall != call) {
    ++use->callsWithIt;
    use->lastCall = call;
  }
  if (bytes >= 0) {
    // A least of -1 means no size yet; std::min alone would keep it for good.
    use->leastBytes = use->leastBytes < 0 ? bytes : std::min(use->leastBytes, bytes);
    use->mostBytes = std::max(use->mostBytes, bytes);
  }
}

int64_t AudioPathLog::callsOf(const std::string& entry) const {
  const auto at = calls_.find(entry);
  return at != calls_.end() ? at->second : 0;
}

WatchedEntry::WatchedEntry(AudioPathLog* log, const std::string* entry)
    : log_(entry != nullptr ? log : nullptr),
      entry_(entry),
      call_(log_ != nullptr ? log_->entering(*entry) : 0),
      scope_(log_ != nullptr ? this : nullptr) {}

void WatchedEntry::called(const char* function, int64_t bytes) { log_->record(*entry_, call_, function, bytes); }

bool isAudioPathOp(int32_t audioOp) {
  return audioOp == static_cast<int32_t>(AudioOp::SetSampleRate) || audioOp == static_cast<int32_t>(AudioOp::SetBlockSize);
}
