// A module library through its real entries, driven by a host whose every
// move comes from the fuzzer's bytes: dispatcher codes with any arguments,
// events of any type and pin, process calls with any range inside the host's
// buffers, parts created, opened and closed in any order. The host keeps its
// side of the contract (buffers for every pin it counts, valid records); any
// sanitizer report, leak or out-of-bounds access is the module's.
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/abi/audio_ops.h"
#include "framework/audio_module.h"
#include "framework/abi/audio_plug_record.h"
#include "framework/abi/gui_ops.h"
#include "framework/abi/gui_plug_record.h"
#include "framework/abi/pin_properties.h"
#include "framework/abi/module_properties.h"
#include "framework/exports.h"
#include "tests/fuzz/fuzz_bytes.h"

namespace {

constexpr int kBlock = 64;
constexpr int kMaxPins = 8;
constexpr int kMaxParts = 4;

struct Part {
  AudioPlugRecord* audio = nullptr;
  GuiPlugRecord* gui = nullptr;
  int32_t pinCount = 0;
  // One exactly sized buffer per host pin, so a sample outside it is a report.
  std::vector<std::unique_ptr<float[]>> buffers;
  std::vector<std::string> texts;  // from the audio part, for its GUI part
};

std::vector<std::unique_ptr<Part>> parts;
int32_t sampleClock = 0;

Part* partOf(void* record) {
  for (auto& p : parts)
    if (p->audio == record || p->gui == record) return p.get();
  return nullptr;
}

int32_t PLUGCALL serve(void* record, int32_t op, int32_t index, int32_t, void* pointer, float) {
  Part* part = partOf(record);
  if (part == nullptr) return 0;
  if (record == part->gui) return 0;  // GuiHostOp::SetPinValue: nothing to answer
  switch (static_cast<HostOp>(op)) {
    case HostOp::GetSampleClock:
    case HostOp::GetBlockStartClock:
      return sampleClock;
    case HostOp::GetPinBuffer:
      if (index < 0 || index >= part->pinCount) return 0;
      return static_cast<int32_t>(reinterpret_cast<intptr_t>(part->buffers[index].get()));
    case HostOp::GetPinCount:
      return part->pinCount;
    case HostOp::ScratchArea:
      // The host may write all 100 bytes.
      if (pointer != nullptr) std::fill_n(static_cast<unsigned char*>(pointer), 100, 0xA5);
      return 0;
    case HostOp::SendTextToGui: {
      if (pointer == nullptr || index <= 0) return 0;
      const char* text = static_cast<const char*>(pointer);
      // The byte count includes the terminator: the host reads exactly that many bytes.
      std::string copy(text, static_cast<size_t>(index));
      if (copy.back() != '\0') std::abort();
      part->texts.push_back(copy);
      return 0;
    }
    default:
      return 0;
  }
}

void PLUG_MEMBERCALL memberRoutine(AudioModule*) {}

void create(FuzzBytes& in) {
  if (parts.size() >= kMaxParts) return;
  auto part = std::make_unique<Part>();
  part->audio = static_cast<AudioPlugRecord*>(makeModule(0, 1, &serve, in.word()));
  if (part->audio == nullptr) std::abort();
  if (in.byte() & 1) part->gui = static_cast<GuiPlugRecord*>(makeModule(0, 2, &serve, in.word()));
  // As a host does: a pin for every listed pin the audio part numbers, perhaps
  // a few more, and the buffer of each listed audio pin in its variable.
  std::vector<PinProperties> numbered;
  for (int32_t j = 0; j < 64 && numbered.size() < kMaxPins; ++j) {
    PinProperties p{};
    if (part->audio->dispatcher(part->audio, static_cast<int32_t>(AudioOp::GetPinProperties), j, 0, &p, 0.0f) == 0)
      break;
    if ((p.flags & PinFlags::GuiPin) == 0 || (p.flags & PinFlags::DualPin) != 0) numbered.push_back(p);
  }
  part->pinCount = static_cast<int32_t>(numbered.size() + in.below(kMaxPins + 1 - numbered.size()));
  for (int i = 0; i < part->pinCount; ++i) part->buffers.emplace_back(new float[kBlock]());
  for (size_t i = 0; i < numbered.size(); ++i) {
    if (numbered[i].datatype != PinDatatype::Audio || numbered[i].variable == nullptr) continue;
    float* buffer = part->buffers[i].get();
    std::memcpy(numbered[i].variable, &buffer, sizeof buffer);
  }
  parts.push_back(std::move(part));
}

void closePart(size_t which) {
  Part& part = *parts[which];
  if (part.gui != nullptr) part.gui->dispatcher(part.gui, static_cast<int32_t>(GuiOp::Close), 0, 0, nullptr, 0.0f);
  part.audio->dispatcher(part.audio, static_cast<int32_t>(AudioOp::Close), 0, 0, nullptr, 0.0f);
  parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(which));
}

uint32_t opcode(FuzzBytes& in) {
  const uint8_t b = in.byte();
  return b < 240 ? b % 14 : in.word();
}

void dispatch(Part& part, FuzzBytes& in, size_t which) {
  const uint32_t op = opcode(in);
  const int32_t index = (in.byte() & 1) ? in.integer() : static_cast<int32_t>(in.below(8)) - 1;
  const int32_t value = in.integer();
  const float f = in.real();
  if (op == static_cast<uint32_t>(AudioOp::Close)) return closePart(which);
  PinProperties properties{};
  unsigned char area[64] = {};
  void* pointer = op == static_cast<uint32_t>(AudioOp::GetPinProperties) ? static_cast<void*>(&properties)
                  : (in.byte() & 1)                                       ? static_cast<void*>(area)
                                                                          : nullptr;
  part.audio->dispatcher(part.audio, static_cast<int32_t>(op), index, value, pointer, f);
}

void event(Part& part, FuzzBytes& in) {
  static const int32_t kTypes[] = {0, 0, 0, 2, 21, 1, 3, 20, 22, -1};
  const uint8_t t = in.byte();
  const int32_t type = t < 250 ? kTypes[t % 10] : in.integer();
  ModuleEvent e{in.integer(), static_cast<ModuleEventType>(type), 0, in.integer(), nullptr};
  if (type == 0) {
    e.intValue1 = (in.byte() & 7) == 0 ? in.integer() : static_cast<int32_t>(in.below(3));
    e.ptrValue = reinterpret_cast<void*>(static_cast<intptr_t>(
        (in.byte() & 7) == 0 ? in.integer() : static_cast<int32_t>(in.below(kMaxPins + 1))));
  } else if (type == 21) {
    e.ptrValue = (in.byte() & 1) ? reinterpret_cast<void*>(&memberRoutine) : nullptr;
  } else {
    e.intValue1 = in.integer();
    e.ptrValue = reinterpret_cast<void*>(static_cast<intptr_t>(in.integer()));  // never a routine to run
  }
  part.audio->event(part.audio->object, &e);
}

void process(Part& part, FuzzBytes& in) {
  const int32_t offset = static_cast<int32_t>(in.below(kBlock));
  const int32_t count = 1 + static_cast<int32_t>(in.below(static_cast<uint32_t>(kBlock - offset)));
  part.audio->process(part.audio->object, offset, count);
  sampleClock += count;
}

void fill(Part& part, FuzzBytes& in) {
  if (part.pinCount == 0) return;
  float* buffer = part.buffers[in.below(static_cast<uint32_t>(part.pinCount))].get();
  const float v = in.real();
  const bool constant = in.byte() & 1;
  for (int i = 0; i < kBlock; ++i) buffer[i] = constant ? v : in.real();
}

void deliverTexts(Part& part) {
  std::vector<std::string> texts;
  texts.swap(part.texts);
  if (part.gui == nullptr) return;
  for (std::string& t : texts)
    part.gui->dispatcher(part.gui, static_cast<int32_t>(GuiOp::TextFromAudio), static_cast<int32_t>(t.size()), 0,
                         t.data(), 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  sampleClock = 0;
  create(in);
  for (int steps = 0; in.more() && steps < 4096; ++steps) {
    const uint8_t move = in.byte();
    if (move % 8 == 7) {
      create(in);
      continue;
    }
    if (parts.empty()) continue;
    const size_t which = in.below(static_cast<uint32_t>(parts.size()));
    Part& part = *parts[which];
    switch (move % 8) {
      case 0: dispatch(part, in, which); break;
      case 1: event(part, in); break;
      case 2:
      case 3: process(part, in); break;
      case 4: fill(part, in); break;
      case 5: part.audio->dispatcher(part.audio, static_cast<int32_t>(AudioOp::Open), 0, 0, nullptr, 0.0f); break;
      case 6: closePart(which); break;
    }
    for (auto& p : parts) deliverTexts(*p);
  }
  while (!parts.empty()) closePart(parts.size() - 1);
  return 0;
}
