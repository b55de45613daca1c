#pragma once
// Two instances of one library compared like with like: the part under test
// and its twin, driven block by block over the same clocks with the same
// samples. The rule every comparison keeps:
//   a part answers for the samples it was given over the ranges it was called for, since its open;
//   statuses, events it does not handle, a sleep the host ignores change what it costs, never what it writes.
// So a twin is spared only what the rule says changes nothing, and each check names it.
// A twin lives in a load of the library of its own: state the library keeps
// for all its instances, which instances.independent names, cannot pass for
// the part's own history.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/checks/audited_ranges.h"
#include "host/checks/separate_load.h"
#include "host/checks/workout.h"
#include "host/hosting/instance.h"

// Inputs keep one sign for this many samples at a time and turn positive
// every second time: a slow trigger's rising edge, which a part that sleeps
// too early misses.
inline constexpr int32_t kSignSpan = 1500;

// A streaming input's sample: a function of the seed, the pin and the sample
// clock only, the same for every instance whatever it went through before.
float sameInput(uint64_t seed, int pin, int32_t clock);
void giveSameInputs(Instance& instance, uint64_t seed = 0);

// A word of the audio record as it reads: counts in decimal, the sample rate
// as a number, addresses and other bit patterns in hexadecimal.
std::string audioRecordWord(int offset, uint32_t word);

// The audio record's words a host can compare across instances: all but the
// cookie and the object, which differ by nature. `codeShift` is how far b's
// load lies from a's: its entries are compared where they lie in a's.
std::string recordDifference(const AudioPlugRecord& a, const AudioPlugRecord& b, bool withProcess = true,
                             uint32_t codeShift = 0);

// A twin made (and opened, unless `open` is false) in a load of its own;
// null, with the check failed, when the load or makeModule fails. The twin
// goes before its load.
class Twin {
 public:
  Twin(CheckContext& context, const InstanceSetup& setup = {}, bool open = true);
  Instance* get() const { return twin_.get(); }
  Instance& operator*() const { return *twin_; }
  Instance* operator->() const { return twin_.get(); }
  explicit operator bool() const { return twin_ != nullptr; }

 private:
  SeparateLoad load_;
  std::unique_ptr<Instance> twin_;
};

// What a twin is spared of its part's history; everything else it gets alike.
struct Spared {
  const char* as;         // the twin as messages name it
  bool statuses = false;  // its inputs stream throughout, carrying its part's samples
  bool sleep = false;     // the host keeps calling it when it asks to sleep
};

// Where a part first wrote other than its twin.
struct TwinDifference {
  int pin = -1;  // -1: nowhere
  int32_t sample = 0, inBlock = 0;  // counted from the run's first block, and within its block
  float part = 0.0f, twin = 0.0f;   // a part not called holds the last sample it wrote
  bool asleep = false;              // the part was not called there
  int32_t sleptAt = -1;             // the sample from which it last slept; -1: never
  std::vector<int> streaming;       // the inputs streaming when it asked to
  explicit operator bool() const { return pin >= 0; }
};

// The part and its twin in step: the twin's inputs carry the part's samples.
class TwinRun : public Drive {
 public:
  TwinRun(Instance& part, Instance& twin, Spared spared, uint64_t seed);
  Instance& part() override { return part_; }
  Instance& twin() { return twin_; }
  const Spared& spared() const { return spared_; }
  void setStatus(int pin, PinStatus status, float staticValue) override;

  Ranges ranges;         // each block's calls; empty: the whole block in one
  bool judging = true;   // blocks compare the outputs
  const TwinDifference& difference() const { return difference_; }
  int32_t sample() const;  // where the part's clock stands, counted from the run's first block

 private:
  void runBlock() override;
  void compare(int32_t offset, int32_t count, bool partRan, bool twinRan);
  Instance& part_;
  Instance& twin_;
  Spared spared_;
  bool started_ = false;
  int32_t firstClock_ = 0;
  std::vector<std::tuple<int, PinStatus, float>> changes_;
  std::vector<float> held_[2];  // per pin, the last sample each wrote
  int32_t sleptAt_ = -1;
  std::vector<int> streamingAtSleep_;
  TwinDifference difference_;
};

// One judged block through both, the first thing a host could tell apart
// (outputs, texts, status reports, sleep requests, the record), or "".
std::string twinDifference(TwinRun& run);
// Both stream one block, the twin spared whatever `changed` went through.
std::string twinDifference(Instance& changed, Instance& untouched, uint64_t seed);
