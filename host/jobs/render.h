#pragma once
// Offline rendering: one instance driven as a host runs it in a patch. Every
// audio input has a source (a constant or a sound), stream status is sent as
// a host would, sleep is honoured (the outputs hold their last sample), and
// the outputs go out block by block: what a render holds does not grow with
// its length.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/hosting/instance.h"
#include "host/media/sound_file.h"

// What feeds one audio input. A constant is static for the whole render; a
// sound streams until its last sample and then stops at 0.
struct PinSource {
  bool streams = false;
  float value = 0.0f;                  // a constant
  std::shared_ptr<SoundReader> sound;  // a sound, read in order as the render goes
};

struct RenderPlan {
  int rate = 48000;
  int32_t block = 256;
  int64_t frames = 0;
  std::vector<PinSource> sources;  // by host pin; ignored for pins that are no audio input
};

struct PublishedValue {
  int64_t frame;  // first sample of the call whose text the GUI part turned into it
  int pin;        // the module's list index
  float value;
};

// Where a render's results go as it runs. Each answers why it could not
// take them (the render stops there), or an empty text.
class RenderSink {
 public:
  virtual ~RenderSink() = default;
  // Before the first block: how many audio outputs there are, one channel each.
  virtual std::string begin(int channels) = 0;
  // The next `frames` samples of every audio output, interleaved in output order.
  virtual std::string audio(const float* interleaved, int32_t frames) = 0;
  virtual std::string published(const PublishedValue& value) = 0;
};

enum class RenderStop {
  None,
  Input,   // a sound could not be read on
  Output,  // the sink refused
};

struct RenderResult {
  std::vector<int> outputPins;  // host index of each audio output, in order
  int64_t processCalls = 0;
  int64_t framesAsleep = 0;     // not processed because the part slept: the outputs held their last sample
  int64_t firstAsleep = -1;     // where it first slept; -1: never
  int64_t asleepToEnd = -1;     // where the sleep that lasted to the end began; -1: awake at the end
  std::vector<float> lastOutput;  // each audio output's last sample, in output order
  std::vector<char> outputMoved;  // whether each ever left its first sample
  int64_t published = 0;        // values the sink took
  RenderStop stop = RenderStop::None;
  std::string why;              // why it stopped: the sink's or the sound's reason
  int stoppedPin = -1;          // the host pin whose sound could not be read on
  bool nonFiniteInput = false;  // a sound fed a NaN or an infinity
  // What the buffer audit found, but a non-finite output where a sound fed one.
  std::vector<AuditFinding> auditFindings;
};

// Sets the instance up at the plan's rate and block size, opens it and runs
// it for plan.frames samples, or until a sound or the sink fails; closes it.
// `step` names each call into the library before it is made (for the crash
// guard); `progress` hears frames done.
RenderResult render(Instance& instance, const RenderPlan& plan, RenderSink& sink,
                    const std::function<void(const char* step)>& step,
                    const std::function<void(int64_t done)>& progress);
