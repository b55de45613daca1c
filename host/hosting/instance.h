#pragma once
// One module instance as the host runs it: its audio part and, where the
// library has one, its GUI part; the host's pins with guarded buffers; the
// clocks; stream status, sleep; the text channel from audio to GUI part.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/hosting/buffer_audit.h"
#include "host/hosting/guarded_record.h"
#include "host/hosting/host_pin.h"
#include "host/hosting/module_host.h"
#include "host/hosting/rng.h"

// A pin record as the host hands it out for op 6: zero, its reserved words
// holding a pattern, and a guard zone after it; and what `call` (the call
// for one pin, as a message names it) did wrong to it (empty: nothing).
void armPinRecord(GuardedRecord<PinProperties>& record);
std::string pinRecordFault(const std::string& call, const GuardedRecord<PinProperties>& record);
// AudioOp::GetPinProperties for list entry `index` as a message names it:
// for the pin by name, or for the index outside the list of `names`.
std::string pinPropertiesCall(const std::vector<std::string>& names, int32_t index);

class Instance {
 public:
  explicit Instance(ModuleHost& host);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // makeModule for the audio part and, when wanted and present, the GUI part.
  bool create(bool withGui = true, bool nullCallback = false, uint32_t cookie = 0xC00C1E00);
  // AudioOp 6 from index 0 until the module answers 0.
  const std::vector<ListedPin>& listPins();
  int audioSidePins() const;
  // Sample rate, block size, the host's pin count (-1: as many as the audio
  // part numbers) and the buffers, whose addresses go into the pins' variables.
  void setup(float sampleRate = 48000.0f, int32_t blockSize = 256, int32_t pinCount = -1);
  void open();
  void close();

  // Starts the next block: the clock moves on and inputs get their samples.
  void beginBlock();
  // Calls the process routine unless the part sleeps; answers whether it ran.
  bool process(int32_t offset, int32_t count, bool evenIfAsleep = false);
  // A range the host does not process (the part sleeps): the clock moves on all the same.
  void skip(int32_t offset, int32_t count) { position_ = offset + (count > 0 ? count : 0); }
  // Changes an input's stream status (and, when static, its value) and tells the part.
  void setStatus(int hostPin, PinStatus status, float staticValue = 0.0f);
  void sendEvent(int32_t type, int32_t int1, int32_t int2, void* pointer, int32_t timeStamp = 0);

  // How inputs are filled while they stream; defaults to seeded noise in -1 ... 1.
  std::function<float(int hostPin, int sample)> streamingSample;
  // When set, what a sample of an audio pin outside the range of a process
  // call holds (sample -kGuardSamples ... blockSize + kGuardSamples - 1, guard
  // zones included) instead of the host's own; nullopt keeps the host's.
  std::function<std::optional<float>(int hostPin, int sample)> outsideSample;
  Rng noise{0x9E3779B97F4A7C15ull};

  ModuleHost& host() const { return host_; }
  AudioPlugRecord* audio() const { return audio_; }
  GuiPlugRecord* gui() const { return gui_; }
  // The audio part's object as its record gave it when made.
  void* object() const { return object_; }
  std::vector<HostPin>& pins() { return pins_; }
  // A host pin as the user knows it: its name, with its index in brackets
  // where another pin of the instance has the same name.
  const std::string& pinLabel(int hostPin) const { return labels_[static_cast<size_t>(hostPin)]; }
  int32_t blockSize() const { return blockSize_; }
  int32_t pinCount() const { return pinCount_; }
  bool asleep() const { return asleep_; }
  int sleepRequests() const { return sleepRequests_; }
  const BufferAudit& audit() const { return audit_; }
  const std::vector<std::string>& textsSent() const { return textsSent_; }
  const std::vector<std::string>& textsDelivered() const { return textsDelivered_; }
  const std::vector<std::pair<int, float>>& published() const { return published_; }
  // Every output status report: (pin, status).
  const std::vector<std::pair<int, int>>& statusReports() const { return statusReports_; }
  ProcessRoutine routine() const { return routine_; }
  // The clock is 32 bits wide and wraps, as in the host it stands for.
  int32_t clock() const { return static_cast<int32_t>(static_cast<uint32_t>(blockStart_) + static_cast<uint32_t>(position_)); }
  // The clock of sample 0 of the current block.
  int32_t blockStart() const { return blockStart_; }
  bool askedBuffer(int hostPin) const { return askedBuffers_.count(hostPin) != 0; }

  // A long run (a render) keeps what the parts did only as long as it needs
  // it: the texts, the published values, the status reports and the clocks
  // given out so far are dropped, so the next block starts a fresh log.
  void forgetHistory();

  // The host side of the calls this instance's parts make.
  int32_t serve(bool fromGui, int32_t op, int32_t index, int32_t value, void* pointer, float f);

 private:
  int32_t serveAudio(HostOp op, int32_t index, int32_t value, void* pointer);
  int32_t serveGui(GuiHostOp op, int32_t index, float f);
  // The audio pin a call names, or null with a fault.
  HostPin* audioPin(HostOp op, int32_t index);
  void takeText(const char* text, int32_t bytes);
  void afterCall();
  void fillInput(HostPin& pin, int from);
  void labelPins();
  void fillOutside(int32_t offset, int32_t count);

  ModuleHost& host_;
  AudioPlugRecord* audio_ = nullptr;
  GuiPlugRecord* gui_ = nullptr;
  void* object_ = nullptr;
  ProcessRoutine routine_ = nullptr;
  EventEntry event_ = nullptr;
  bool noticeSeen_ = false;
  std::vector<ListedPin> listed_;
  bool listedRead_ = false;
  std::vector<HostPin> pins_;
  std::vector<std::string> labels_;
  std::vector<std::vector<float>> before_;  // each pin's buffer as the process call found it
  int32_t pinCount_ = 0;
  int32_t blockSize_ = 256;
  int32_t blockStart_ = 1000;
  int32_t position_ = 0;
  bool started_ = false;
  bool asleep_ = false;
  int sleepRequests_ = 0;
  std::set<int32_t> clocksGiven_;
  std::set<int> askedBuffers_;
  BufferAudit audit_;
  std::vector<std::string> pendingTexts_;
  std::vector<std::string> textsSent_, textsDelivered_;
  std::vector<std::pair<int, float>> published_;
  std::vector<std::pair<int, int>> statusReports_;
};
