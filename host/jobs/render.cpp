#include "host/jobs/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {
// A stream-status change due at a frame.
struct StatusChange {
  int pin;
  PinStatus status;
  float value;
};

class Renderer {
 public:
  Renderer(Instance& instance, const RenderPlan& plan, RenderSink& sink, const std::function<void(const char*)>& step)
      : instance_(instance), plan_(plan), sink_(sink), step_(step) {}

  RenderResult run(const std::function<void(int64_t)>& progress) {
    step_("open");
    instance_.setup(static_cast<float>(plan_.rate), plan_.block);
    instance_.open();
    for (size_t p = 0; p < instance_.pins().size(); ++p) {
      const HostPin& pin = instance_.pins()[p];
      if (pin.audio && pin.output) result_.outputPins.push_back(static_cast<int>(p));
    }
    channels_ = result_.outputPins.size();
    block_.assign(static_cast<size_t>(plan_.block) * channels_, 0.0f);
    last_.assign(channels_, 0.0f);
    result_.outputMoved.assign(channels_, 0);
    inputs_.resize(instance_.pins().size());
    planChanges();
    instance_.streamingSample = [this](int pin, int sample) { return inputs_[static_cast<size_t>(pin)][static_cast<size_t>(sample)]; };
    stopOnOutput(sink_.begin(static_cast<int>(channels_)));
    for (blockFirst_ = 0; blockFirst_ < plan_.frames && result_.stop == RenderStop::None; blockFirst_ += plan_.block) {
      if (!readInputs()) break;
      instance_.beginBlock();
      std::fill(block_.begin(), block_.end(), 0.0f);
      const int32_t length = static_cast<int32_t>(std::min<int64_t>(plan_.block, plan_.frames - blockFirst_));
      int32_t at = 0;
      for (auto due = changes_.lower_bound(blockFirst_); due != changes_.end() && due->first < blockFirst_ + length;
           ++due) {
        const int32_t offset = static_cast<int32_t>(due->first - blockFirst_);
        runRange(at, offset - at);
        at = offset;
        step_("a stream-status event");
        for (const StatusChange& change : due->second) instance_.setStatus(change.pin, change.status, change.value);
        collectPublished(blockFirst_ + at);
      }
      runRange(at, length - at);
      if (channels_ > 0 && result_.stop == RenderStop::None) {
        noteMoves(length);
        stopOnOutput(sink_.audio(block_.data(), length));
      }
      // What the part did is in the sink now; the instance need not keep it.
      instance_.forgetHistory();
      publishedSeen_ = 0;
      if (progress) progress(blockFirst_ + length);
    }
    result_.asleepToEnd = asleepSince_;
    result_.lastOutput = last_;
    step_("close");
    instance_.close();
    collectPublished(plan_.frames);
    // From a NaN or an infinity in, one out is no fault.
    for (AuditFinding& found : instance_.audit().findings())
      if (found.kind != AuditKind::NonFinite || !result_.nonFiniteInput)
        result_.auditFindings.push_back(std::move(found));
    return std::move(result_);
  }

 private:
  const PinSource& sourceOf(int pin) const {
    static const PinSource silence;
    return pin >= 0 && pin < static_cast<int>(plan_.sources.size()) ? plan_.sources[pin] : silence;
  }

  static int64_t soundFrames(const PinSource& source) { return source.sound ? source.sound->frames() : 0; }

  // Every input gets its status at the start: a sound streams, a constant is
  // a one-off change to its value. A sound that ends before the render does
  // stops there at 0.
  void planChanges() {
    for (size_t p = 0; p < instance_.pins().size(); ++p) {
      const HostPin& pin = instance_.pins()[p];
      if (!pin.audio || pin.output) continue;
      const PinSource& source = sourceOf(static_cast<int>(p));
      const int at = static_cast<int>(p);
      const int64_t end = soundFrames(source);
      if (!source.streams) {
        changes_[0].push_back({at, PinStatus::OneOff, source.value});
      } else if (end == 0) {
        changes_[0].push_back({at, PinStatus::Stopped, 0.0f});
      } else {
        changes_[0].push_back({at, PinStatus::Streaming, 0.0f});
        inputs_[p].assign(static_cast<size_t>(plan_.block), 0.0f);
        if (end < plan_.frames) changes_[end].push_back({at, PinStatus::Stopped, 0.0f});
      }
    }
  }

  // The block's samples of every sound, 0 past its end (the whole block, as
  // the host's buffer holds it, also where the render ends within it).
  bool readInputs() {
    for (size_t p = 0; p < inputs_.size(); ++p) {
      std::vector<float>& samples = inputs_[p];
      if (samples.empty()) continue;
      SoundReader& sound = *sourceOf(static_cast<int>(p)).sound;
      const int64_t n = std::clamp<int64_t>(sound.frames() - blockFirst_, 0, plan_.block);
      std::fill(samples.begin() + n, samples.end(), 0.0f);
      if (const std::string why = sound.readFirstChannel(samples.data(), n); !why.empty()) {
        result_.stop = RenderStop::Input;
        result_.why = why;
        result_.stoppedPin = static_cast<int>(p);
        return false;
      }
      if (!result_.nonFiniteInput)
        result_.nonFiniteInput = std::any_of(samples.begin(), samples.begin() + n, [](float v) { return !std::isfinite(v); });
    }
    return true;
  }

  void stopOnOutput(const std::string& why) {
    if (why.empty() || result_.stop != RenderStop::None) return;
    result_.stop = RenderStop::Output;
    result_.why = why;
  }

  void runRange(int32_t offset, int32_t count) {
    if (count <= 0) return;
    const int64_t first = blockFirst_ + offset;
    if (instance_.asleep()) {
      // A host does not call a sleeping part: its outputs keep the last sample they had.
      if (result_.firstAsleep < 0) result_.firstAsleep = first;
      if (asleepSince_ < 0) asleepSince_ = first;
      result_.framesAsleep += count;
      instance_.skip(offset, count);
      for (size_t o = 0; o < channels_; ++o) {
        float* out = block_.data() + static_cast<size_t>(offset) * channels_ + o;
        for (int32_t i = 0; i < count; ++i, out += channels_) *out = last_[o];
      }
      return;
    }
    asleepSince_ = -1;
    step_("process");
    instance_.process(offset, count);
    ++result_.processCalls;
    for (size_t o = 0; o < channels_; ++o) {
      const float* data = instance_.pins()[result_.outputPins[o]].data();
      float* out = block_.data() + static_cast<size_t>(offset) * channels_ + o;
      for (int32_t i = 0; i < count; ++i, out += channels_) {
        // A sample the part left unwritten is 0 in the file (the audit tells of it), not the host's marker.
        uint32_t bits;
        std::memcpy(&bits, &data[offset + i], sizeof bits);
        *out = bits == kSentinelBits ? 0.0f : data[offset + i];
      }
      last_[o] = *(out - channels_);
    }
    collectPublished(first);
  }

  // Whether each output has left the render's first sample (NaN stays NaN: no move).
  void noteMoves(int32_t length) {
    if (blockFirst_ == 0) first_.assign(block_.begin(), block_.begin() + static_cast<ptrdiff_t>(channels_));
    for (size_t o = 0; o < channels_; ++o) {
      if (result_.outputMoved[o]) continue;
      const float was = first_[o];
      for (int32_t i = 0; i < length; ++i) {
        const float v = block_[static_cast<size_t>(i) * channels_ + o];
        if (v != was && !(std::isnan(v) && std::isnan(was))) {
          result_.outputMoved[o] = 1;
          break;
        }
      }
    }
  }

  // Values the GUI part published since the last look, at `frame`.
  void collectPublished(int64_t frame) {
    const auto& all = instance_.published();
    for (; publishedSeen_ < all.size() && result_.stop == RenderStop::None; ++publishedSeen_) {
      stopOnOutput(sink_.published({frame, all[publishedSeen_].first, all[publishedSeen_].second}));
      if (result_.stop == RenderStop::None) ++result_.published;
    }
  }

  Instance& instance_;
  const RenderPlan& plan_;
  RenderSink& sink_;
  const std::function<void(const char*)>& step_;
  std::map<int64_t, std::vector<StatusChange>> changes_;
  std::vector<std::vector<float>> inputs_;  // by host pin: this block of its sound; empty for other pins
  std::vector<float> block_;                // this block of every output, interleaved
  std::vector<float> last_;                 // each output's last sample, held while the part sleeps
  std::vector<float> first_;                // each output's first sample in the render
  int64_t asleepSince_ = -1;                // where the sleep going on began; -1: awake
  size_t channels_ = 0;
  int64_t blockFirst_ = 0;
  size_t publishedSeen_ = 0;
  RenderResult result_;
};
}  // namespace

RenderResult render(Instance& instance, const RenderPlan& plan, RenderSink& sink,
                    const std::function<void(const char*)>& step, const std::function<void(int64_t)>& progress) {
  return Renderer(instance, plan, sink, step).run(progress);
}
