/*
 * Drives one instance through a whole render and gathers its audio, the values it publishes and
 * some counts. The stream-status changes are worked out once, keyed by absolute frame, before the
 * first block. Each block is then cut at the changes that fall in it, so that a change is sent
 * between two process calls, exactly at its frame. Sleeping stretches are skipped rather than
 * processed. The current block's first frame is shared state: the sample source, the output
 * position and the published frames are all reckoned from it.
 */
#include "host/hosting/render.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {
// A stream-status change due at a frame.
struct StatusChange {
  // Host index, the position in Instance::pins().
  int pin;
  PinStatus status;
  float value;
};

// Good for one run: run() moves the result out, and the plan and the step callback are held by
// reference, so both must outlive it.
class Renderer {
 public:
  Renderer(Instance& instance, const RenderPlan& plan, const std::function<void(const char*)>& step)
      : instance_(instance), plan_(plan), step_(step) {}

  RenderResult run(const std::function<void(int64_t)>& progress) {
    step_("open");
    instance_.setup(static_cast<float>(plan_.rate), plan_.block);
    instance_.open();
    for (size_t p = 0; p < instance_.pins().size(); ++p) {
      const HostPin& pin = instance_.pins()[p];
      if (pin.audio && pin.output) {
        // outputPins and outputs grow together, so entry o of one belongs to entry o of the other.
        result_.outputPins.push_back(static_cast<int>(p));
        result_.outputs.emplace_back(static_cast<size_t>(plan_.frames), 0.0f);
      }
    }
    planChanges();
    // The instance asks by sample within the block. blockFirst_ is read at the time of the call,
    // so the one lambda serves every block.
    instance_.streamingSample = [this](int pin, int sample) { return sourceOf(pin).at(blockFirst_ + sample); };
    for (blockFirst_ = 0; blockFirst_ < plan_.frames; blockFirst_ += plan_.block) {
      instance_.beginBlock();
      // The last block may be short: 600 frames at block 256 run as 256, 256 and 88.
      const int32_t length = static_cast<int32_t>(std::min<int64_t>(plan_.block, plan_.frames - blockFirst_));
      int32_t at = 0;
      // With block 256 and a change at frame 300, the second block starts at 256, the offset is
      // 44, and the block runs as samples 0 to 43, the event, then 44 to 255.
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
      if (progress) progress(blockFirst_ + length);
    }
    step_("close");
    instance_.close();
    // Closing can still publish values; they are stamped with the frame just past the last sample.
    collectPublished(plan_.frames);
    return std::move(result_);
  }

 private:
  const PinSource& sourceOf(int pin) const {
    // A default source is a constant 0, which serves pins beyond the end of the plan's list.
    static const PinSource silence;
    return pin >= 0 && pin < static_cast<int>(plan_.sources.size()) ? plan_.sources[pin] : silence;
  }

  // Every input gets its status at the start: a sound streams, a constant is
  // a one-off change to its value. A sound that ends before the render does
  // stops there at 0.
  void planChanges() {
    for (size_t p = 0; p < instance_.pins().size(); ++p) {
      const HostPin& pin = instance_.pins()[p];
      if (!pin.audio || pin.output) continue;
      const PinSource& source = sourceOf(static_cast<int>(p));
      const int at = static_cast<int>(p);
      if (!source.streams) {
        changes_[0].push_back({at, PinStatus::OneOff, source.value});
      } else if (source.samples.empty()) {
        changes_[0].push_back({at, PinStatus::Stopped, 0.0f});
      } else {
        changes_[0].push_back({at, PinStatus::Streaming, 0.0f});
        const auto end = static_cast<int64_t>(source.samples.size());
        // The stop falls on the first frame without a sample: 1000 samples occupy frames 0 to 999
        // and stop at 1000. A sound at least as long as the render needs no stop.
        if (end < plan_.frames) changes_[end].push_back({at, PinStatus::Stopped, 0.0f});
      }
    }
  }

  void runRange(int32_t offset, int32_t count) {
    // A change on the first sample of a block, as at frame 0, leaves nothing to run before it.
    if (count <= 0) return;
    const int64_t first = blockFirst_ + offset;
    if (instance_.asleep()) {
      // Outputs of a sleeping part are silence: already zero in the result.
      if (result_.firstAsleep < 0) result_.firstAsleep = first;
      result_.framesAsleep += count;
      instance_.skip(offset, count);
      return;
    }
    step_("process");
    instance_.process(offset, count);
    ++result_.processCalls;
    for (size_t o = 0; o < result_.outputPins.size(); ++o) {
      const float* data = instance_.pins()[result_.outputPins[o]].data();
      float* out = result_.outputs[o].data() + first;
      for (int32_t i = 0; i < count; ++i) {
        uint32_t bits;
        // Compared as bits, since float equality would miss a NaN and could not tell 0.0 from
        // -0.0.
        std::memcpy(&bits, &data[offset + i], sizeof bits);
        if (bits == kSentinelBits) {
          ++result_.unwritten;
          out[i] = 0.0f;
        } else {
          out[i] = data[offset + i];
        }
      }
    }
    collectPublished(first);
  }

  // Values the GUI part published since the last look, at `frame`.
  void collectPublished(int64_t frame) {
    const auto& all = instance_.published();
    // The instance's list is read on from where the last look ended, so each value is taken once.
    for (; publishedSeen_ < all.size(); ++publishedSeen_)
      result_.published.push_back({frame, all[publishedSeen_].first, all[publishedSeen_].second});
  }

  Instance& instance_;
  const RenderPlan& plan_;
  const std::function<void(const char*)>& step_;
  // Ordered by frame, which lower_bound relies on; changes at the same frame go out in pin order.
  std::map<int64_t, std::vector<StatusChange>> changes_;
  int64_t blockFirst_ = 0;
  size_t publishedSeen_ = 0;
  RenderResult result_;
};
}  // namespace

RenderResult render(Instance& instance, const RenderPlan& plan, const std::function<void(const char*)>& step,
                    const std::function<void(int64_t)>& progress) {
  return Renderer(instance, plan, step).run(progress);
}
