#pragma once
// What a library's audio entries (process, the event entry, the audio
// dispatcher's sample-rate and block-size calls) called that may block or
// allocate, by entry and function, through the library's patched imports.
// A ModuleHost given one names each such call it makes; one thread at a time.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/loading/import_hooks.h"

class AudioPathLog {
 public:
  // One function an entry called.
  struct Use {
    std::string entry, function;
    int64_t times = 0;
    int64_t callsWithIt = 0;         // calls of the entry that made it at least once
    int64_t leastBytes = -1, mostBytes = -1;  // of the allocations; -1: none sized
    int64_t lastCall = -1;           // the entry call that made it last
  };

  // An entry call begins; its serial number.
  int64_t entering(const std::string& entry);
  void record(const std::string& entry, int64_t call, const char* function, int64_t bytes);

  // In the order first seen.
  const std::vector<Use>& uses() const { return uses_; }
  int64_t callsOf(const std::string& entry) const;

 private:
  std::map<std::string, int64_t> calls_;
  std::vector<Use> uses_;
  int64_t serial_ = 0;
};

// While it lives, this thread's watched calls belong to `entry` in `log`;
// with either null, to no entry: a call that is no audio entry, even inside one.
class WatchedEntry : public CallWitness {
 public:
  WatchedEntry(AudioPathLog* log, const std::string* entry);
  void called(const char* function, int64_t bytes) override;

 private:
  AudioPathLog* log_;
  const std::string* entry_;
  int64_t call_ = 0;
  WitnessedCalls scope_;
};

// The audio entries whose calls are watched.
bool isAudioPathOp(int32_t audioOp);
