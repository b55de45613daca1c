#pragma once
// The ways the checks drive an instance, shared by every category.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/checks/check.h"
#include "host/hosting/instance.h"

// A created and set-up instance, not yet opened; null (and the check failed)
// when makeModule answers null.
std::unique_ptr<Instance> createInstance(CheckContext& context, Session& session, const InstanceSetup& setup = {});
// The same, opened.
std::unique_ptr<Instance> openInstance(CheckContext& context, Session& session, const InstanceSetup& setup = {});
// The check's library loaded (into `session`; null when it cannot be) and an
// instance of it opened.
std::unique_ptr<Instance> loadAndOpen(CheckContext& context, Session*& session, const InstanceSetup& setup = {});

// Host indices of the audio inputs.
std::vector<int> audioInputs(Instance& instance);
bool hasAudioOutput(Instance& instance);

// Every input streams; `blocks` full blocks are processed.
void streamBlocks(Instance& instance, int blocks);
// Every input turns static at `value`, one after another; then blocks are
// processed until the part sleeps or `maxBlocks` have passed. Answers whether it slept.
bool settle(Instance& instance, int maxBlocks, float value = 0.0f);

// What a workout asks of the host, for one part alone or a part and its twin.
class Drive {
 public:
  virtual ~Drive() = default;
  virtual Instance& part() = 0;
  // Takes effect at the start of the next block.
  virtual void setStatus(int pin, PinStatus status, float staticValue = 0.0f) = 0;
  // Begins the next block, makes the status changes and calls the part unless it sleeps.
  void block() {
    runBlock();
    ++blocks_;
  }
  void blocks(int count) {
    for (int b = 0; b < count; ++b) block();
  }
  // The clock of the next block's first sample.
  int32_t nextClock() {
    return blocks_ == 0 ? part().blockStart()
                        : static_cast<int32_t>(static_cast<uint32_t>(part().blockStart()) + static_cast<uint32_t>(part().blockSize()));
  }
  // Every input that does not stream starts to.
  void streamAll();

 protected:
  virtual void runBlock() = 0;

 private:
  int blocks_ = 0;
};

// One part, each block one call.
class SoloDrive : public Drive {
 public:
  explicit SoloDrive(Instance& part) : part_(part) {}
  Instance& part() override { return part_; }
  void setStatus(int pin, PinStatus status, float staticValue) override;

 private:
  void runBlock() override;
  Instance& part_;
  std::vector<std::tuple<int, PinStatus, float>> changes_;
};

// The whole life of a part: streaming, inputs turning static, sleep, a
// one-off change waking it, streaming again. Closes nothing.
void runWorkout(Drive& drive, int blocks = 6);
void runWorkout(Instance& instance, int blocks = 6);

// A check fails with the host-side faults of these kinds, if any.
bool expectNoFaults(CheckContext& context, ModuleHost& host, std::initializer_list<Fault> kinds);
