/*
 * Drives one module instance: makes its parts, reads the pin list, gives audio pins buffers
 * between guard zones, feeds inputs block by block, calls the process routine and answers what the
 * parts ask of the host. create comes first, then setup, which reads the list before it builds the
 * host's pins, then open; close also runs from the destructor. blockStart_ and position_ together
 * make the clock, which beginBlock and process move. What a part does wrong becomes a fault in the
 * ModuleHost and the run goes on. afterCall follows the calls that may change the process routine
 * or queue texts for the GUI part.
 */
#include "host/hosting/instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "host/hosting/op_names.h"
#include "host/hosting/pin_names.h"
#include "host/text/format.h"

namespace {

// The host's event record is longer than the fields the framework reads.
struct HostEvent {
  ModuleEvent event;
  // Zero when sent and compared afterwards, so a write past ModuleEvent but still inside the
  // host's record is found by its offset; the guard zone catches writes further out.
  uint32_t more[4];
};

// Words of a pin record that no module writes; the host puts these there to see.
constexpr uint32_t kReservedPattern = 0xA5A5A5A5;
}  // namespace

// Needs a record that armPinRecord prepared before the call, or the reserved words hold no pattern
// to compare. The first fault found is the one returned, with the overrun ahead of the reserved
// words: if the fourth guard byte is the last one changed, the text ends in "wrote 4 bytes past
// the 32-byte record".
std::string pinRecordFault(const std::string& call, const GuardedRecord<PinProperties>& record) {
  if (const size_t beyond = record.overrun())
    return call + " wrote " + formatInt(static_cast<int64_t>(beyond)) + " bytes past the 32-byte record";
  const PinProperties& p = *record.get();
  if (p.reserved20 != kReservedPattern) return call + " wrote the reserved word at offset 20";
  if (p.reserved28 != kReservedPattern) return call + " wrote the reserved word at offset 28";
  return "";
}

// The call that ends a listing has an index without a pin, so it is named by number: with five
// listed pins, index 4 gives the pin's name and index 5 gives "for index 5".
std::string pinPropertiesCall(const std::vector<std::string>& names, int32_t index) {
  if (index >= 0 && index < static_cast<int32_t>(names.size()))
    return fmt::format("{} for {}", AudioOp::GetPinProperties, pinName(names, static_cast<size_t>(index)));
  return fmt::format("{} for index {}", AudioOp::GetPinProperties, index);
}

// Must run before each call that reuses the record: what the previous call left in the fields, the
// reserved words or the guard would otherwise be taken for the next call's work.
void armPinRecord(GuardedRecord<PinProperties>& record) {
  std::memset(record.get(), 0, sizeof(PinProperties));
  record.get()->reserved20 = record.get()->reserved28 = kReservedPattern;
  record.arm();
}

Instance::Instance(ModuleHost& host) : host_(host) {}

// Harmless after an explicit close, which leaves both part pointers null.
Instance::~Instance() { close(); }

// Fails only when the audio part cannot be made; a missing GUI part leaves gui_ null and still
// answers true. A null callback also rules out the GUI part. Each part is enrolled once its record
// is known, so calls it makes to the host from then on reach this instance.
bool Instance::create(bool withGui, bool nullCallback, uint32_t cookie) {
  const HostCallback cb = nullCallback ? nullptr : ModuleHost::callback();
  audio_ = static_cast<AudioPlugRecord*>(host_.makeModule(0, static_cast<int32_t>(PartKind::Audio), cb, cookie));
  if (audio_ == nullptr) return false;
  host_.enrol(audio_, this, false);
  object_ = audio_->object;
  // The host keeps its own copy of the routine. afterCall compares it with the record to find a
  // change that the part did not announce.
  routine_ = audio_->process;
  event_ = audio_->event;
  if (withGui && !nullCallback) {
    gui_ = static_cast<GuiPlugRecord*>(host_.makeModule(0, static_cast<int32_t>(PartKind::Gui), cb, cookie + 1));
    if (gui_ != nullptr) host_.enrol(gui_, this, true);
  }
  return true;
}

// Reads the list once and then answers from listed_. Without an audio part it answers the empty
// list and does not mark it as read, so a call after create still asks the module.
const std::vector<ListedPin>& Instance::listPins() {
  if (listedRead_ || audio_ == nullptr) return listed_;
  listedRead_ = true;
  // Depends on the library's description having been read earlier; until then the host answers
  // false and GUI-only pins stay out of the audio numbering.
  const bool numberAll = host_.numbersGuiPins();
  GuardedRecord<PinProperties> record;
  // Faults wait for the whole list: a pin is named by it.
  std::vector<std::pair<int32_t, std::string>> faults;
  auto fault = [&](int32_t j) {
    const std::string found = pinRecordFault("", record);  // the call's name comes first, once known
    if (!found.empty()) faults.push_back({j, found});
  };
  // The list ends at the first answer of 0 or after 256 entries, so a module that never answers 0
  // cannot keep the host here.
  for (int32_t j = 0; j < 256; ++j) {
    ListedPin pin;
    armPinRecord(record);
    const int32_t answer = host_.audioDispatch(audio_, AudioOp::GetPinProperties, j, 0, record.get(), 0.0f);
    afterCall();
    if (answer == 0) {
      // A call that answers 0 adds no pin, yet what it wrote into the record is still checked.
      fault(j);
      break;
    }
    pin.properties = *record.get();
    // The patterns are cleared in the copy alone; the record keeps them for the check by fault(j)
    // below.
    pin.properties.reserved20 = pin.properties.reserved28 = 0;
    const PinProperties& p = pin.properties;
    // The text is copied, and reading stops after 256 characters if no terminator comes sooner.
    if (p.name != nullptr) pin.name.assign(p.name, strnlen(p.name, 256));
    pin.hasDefault = p.defaultValue != nullptr;
    if (pin.hasDefault) pin.defaultValue.assign(p.defaultValue, strnlen(p.defaultValue, 256));
    // A pin flagged both GuiPin and DualPin counts as audio-side; one with GuiPin alone does so
    // only where the framework numbers GUI pins too.
    const bool guiOnly = (p.flags & PinFlags::GuiPin) != 0 && (p.flags & PinFlags::DualPin) == 0;
    pin.audioSide = numberAll || !guiOnly;
    listed_.push_back(pin);
    fault(j);
  }
  const std::vector<std::string> names = listedNames(listed_);
  for (const auto& [j, found] : faults) host_.addFault(Fault::PinRecord, pinPropertiesCall(names, j) + found);
  return listed_;
}

// Counts what listPins has stored, so it is 0 until the list has been read.
int Instance::audioSidePins() const {
  int n = 0;
  for (const ListedPin& p : listed_) n += p.audioSide;
  return n;
}

// Sample rate and block size go to the part before the buffers exist. A pinCount of 0 is taken
// literally, while a negative one means as many as the audio side lists.
void Instance::setup(float sampleRate, int32_t blockSize, int32_t pinCount) {
  listPins();
  blockSize_ = blockSize;
  host_.audioDispatch(audio_, AudioOp::SetSampleRate, 0, 0, nullptr, sampleRate);
  afterCall();
  host_.audioDispatch(audio_, AudioOp::SetBlockSize, 0, blockSize, nullptr, 0.0f);
  afterCall();
  pinCount_ = pinCount < 0 ? audioSidePins() : pinCount;
  // The host's numbering: audio-side pins of the list in order, then copies
  // of the last listed pin when it asks for duplication.
  std::vector<int> numbered;
  // For example, with three listed pins of which the middle one is GUI-only, numbered is {0, 2}.
  // With pinCount 5 and AutoDuplicate on the last pin, host pins 0 and 1 come from entries 0 and
  // 2, and host pins 2 to 4 are copies of entry 2.
  for (size_t j = 0; j < listed_.size(); ++j)
    if (listed_[j].audioSide) numbered.push_back(static_cast<int>(j));
  const bool duplicates = !listed_.empty() && listed_.back().audioSide &&
                          (listed_.back().properties.flags & PinFlags::AutoDuplicate) != 0;
  pins_.assign(static_cast<size_t>(pinCount_ > 0 ? pinCount_ : 0), HostPin{});
  for (int i = 0; i < pinCount_; ++i) {
    HostPin& pin = pins_[i];
    if (i < static_cast<int>(numbered.size())) {
      pin.listIndex = numbered[i];
      pin.properties = listed_[numbered[i]].properties;
    } else if (duplicates) {
      pin.listIndex = static_cast<int>(listed_.size()) - 1;
      pin.properties = listed_.back().properties;
      pin.properties.variable = nullptr;  // copies have a store of their own
    } else {
      // A pin beyond the list with nothing to duplicate keeps its defaults: listIndex -1, no
      // buffer, not audio.
      continue;
    }
    pin.audio = pin.properties.datatype == PinDatatype::Audio;
    pin.output = pin.properties.direction == PinDirection::Out;
    if (!pin.audio) continue;
    // A block of 256 gives 384 floats, with sample 0 at index 64. The part may hold the address
    // from here on, so the storage must not be resized until the next setup.
    pin.storage.assign(static_cast<size_t>(blockSize_ + 2 * kGuardSamples), sentinel());
    pin.input.assign(static_cast<size_t>(blockSize_), 0.0f);
    // The host writes the buffer's address into the variable the pin reports.
    if (pin.properties.variable != nullptr) {
      float* address = pin.data();
      std::memcpy(pin.properties.variable, &address, sizeof address);
    }
  }
  labelPins();
}

// All names are gathered first because a label depends on whether another pin has the same name.
// Pins without a list entry pass an empty name.
void Instance::labelPins() {
  std::vector<std::string> names(pins_.size());
  for (size_t i = 0; i < pins_.size(); ++i)
    if (pins_[i].listIndex >= 0) names[i] = listed_[static_cast<size_t>(pins_[i].listIndex)].name;
  labels_.clear();
  for (size_t i = 0; i < pins_.size(); ++i) labels_.push_back(pinName(names, i));
}

void Instance::open() {
  host_.audioDispatch(audio_, AudioOp::Open, 0, 0, nullptr, 0.0f);
  afterCall();
  if (gui_ != nullptr) {
    host_.guiDispatch(gui_, GuiOp::Open, 0, 0, nullptr, 0.0f);
    afterCall();
  }
}

// The reverse order of open: GUI part first, then audio part. Each pointer is cleared before its
// Close call, so a second close does nothing, and the record is withdrawn after the call, so that
// requests the part makes while closing still find this instance.
void Instance::close() {
  if (gui_ != nullptr) {
    GuiPlugRecord* gui = gui_;
    gui_ = nullptr;
    host_.guiDispatch(gui, GuiOp::Close, 0, 0, nullptr, 0.0f);
    host_.withdraw(gui);
  }
  if (audio_ != nullptr) {
    AudioPlugRecord* audio = audio_;
    audio_ = nullptr;
    host_.audioDispatch(audio, AudioOp::Close, 0, 0, nullptr, 0.0f);
    host_.withdraw(audio);
  }
}

// The pin must be an element of pins_, since its index comes from its address. Samples before
// `from` keep their values: with a block of 256 and `from` at 100, samples 100 to 255 are made
// anew, and a `from` at the block's end changes nothing.
void Instance::fillInput(HostPin& pin, int from) {
  const int index = static_cast<int>(&pin - pins_.data());
  for (int i = from; i < blockSize_; ++i) {
    if (pin.status == PinStatus::Streaming)
      pin.input[i] = streamingSample ? streamingSample(index, i) : noise.signedUnit();
    else
      pin.input[i] = pin.staticValue;
  }
  std::memcpy(pin.data() + from, pin.input.data() + from, sizeof(float) * static_cast<size_t>(blockSize_ - from));
}

void Instance::beginBlock() {
  // The first block keeps the initial clock of 1000; with blocks of 256 the second starts at 1256.
  // Unsigned addition lets the clock wrap without signed overflow.
  if (started_) blockStart_ = static_cast<int32_t>(static_cast<uint32_t>(blockStart_) + static_cast<uint32_t>(blockSize_));
  started_ = true;
  position_ = 0;
  for (HostPin& pin : pins_)
    if (pin.audio && !pin.output) fillInput(pin, 0);
}

// Buffers are set up afresh for each call, then copied, then the routine runs and the audit
// compares. A sleeping part is left alone unless evenIfAsleep is set; the caller then moves the
// clock with skip.
bool Instance::process(int32_t offset, int32_t count, bool evenIfAsleep) {
  if (audio_ == nullptr || (asleep_ && !evenIfAsleep)) return false;
  if (!started_) beginBlock();
  for (HostPin& pin : pins_) {
    if (!pin.audio) continue;
    float* all = pin.storage.data();
    const int total = static_cast<int>(pin.storage.size());
    if (pin.output) {
      // Covers the guard zones as well as the block, so samples from an earlier call do not pass
      // for output of this one.
      for (int i = 0; i < total; ++i) all[i] = sentinel();
    } else {
      // Fills both zones at once from the outer ends inward: i = 0 sets the first and the last
      // float. The samples are then restored from pin.input, which undoes whatever an earlier call
      // wrote into them.
      for (int i = 0; i < kGuardSamples; ++i) all[i] = all[total - 1 - i] = inputGuard();
      std::memcpy(pin.data(), pin.input.data(), sizeof(float) * static_cast<size_t>(blockSize_));
    }
  }
  if (outsideSample) fillOutside(offset, count);
  before_.resize(pins_.size());
  // Taken after the host's last write to the buffers, so a difference found later arose during the
  // process call.
  for (size_t p = 0; p < pins_.size(); ++p) before_[p].assign(pins_[p].storage.begin(), pins_[p].storage.end());
  // While the routine runs, the clock stands at the start of the range, and afterwards at its end:
  // offset 64 and count 32 give blockStart_ + 64, then blockStart_ + 96.
  position_ = offset;
  host_.callProcess(routine_, object_, offset, count);
  audit_.audit(pins_, before_, labels_, blockSize_, offset, count);
  position_ = offset + (count > 0 ? count : 0);
  afterCall();
  return true;
}

// Texts still waiting in pendingTexts_ stay queued, and the sleep count and the record of asked
// buffers are kept.
void Instance::forgetHistory() {
  textsSent_.clear();
  textsDelivered_.clear();
  published_.clear();
  statusReports_.clear();
  clocksGiven_.clear();
}

void Instance::fillOutside(int32_t offset, int32_t count) {
  for (size_t p = 0; p < pins_.size(); ++p) {
    HostPin& pin = pins_[p];
    if (!pin.audio) continue;
    const int total = static_cast<int>(pin.storage.size());
    for (int i = 0; i < total; ++i) {
      // Storage index 0 is sample -64. For offset 64 and count 32, samples 64 to 95 are left as
      // they are, which is storage 128 to 159.
      const int sample = i - kGuardSamples;
      if (sample >= offset && sample < offset + count) continue;
      if (const std::optional<float> other = outsideSample(static_cast<int>(p), sample)) pin.storage[i] = *other;
    }
  }
}

void Instance::setStatus(int hostPin, PinStatus status, float staticValue) {
  if (hostPin < 0 || hostPin >= static_cast<int>(pins_.size())) return;
  HostPin& pin = pins_[hostPin];
  if (!started_) beginBlock();
  // A change made at the end of a block belongs to sample 0 of the next one.
  if (position_ >= blockSize_) beginBlock();
  pin.status = status;
  pin.staticValue = staticValue;
  // Refills from the current position on, so samples already processed in this block keep their
  // old values.
  if (pin.audio && !pin.output) fillInput(pin, position_);
  asleep_ = false;  // the next status change brings a sleeping part back to work
  // The sleep flag is cleared before this call, so a Sleep the part requests while handling the
  // event stays in force. The pin's index travels in the event's pointer field.
  sendEvent(static_cast<int32_t>(ModuleEventType::PinStatus), static_cast<int32_t>(status), 0,
            reinterpret_cast<void*>(static_cast<intptr_t>(hostPin)), clock());
}

void Instance::sendEvent(int32_t type, int32_t int1, int32_t int2, void* pointer, int32_t timeStamp) {
  if (audio_ == nullptr) return;
  GuardedRecord<HostEvent> record;
  HostEvent& e = *record.get();
  e = HostEvent{};
  e.event.timeStamp = timeStamp;
  e.event.type = static_cast<ModuleEventType>(type);
  e.event.intValue1 = int1;
  e.event.intValue2 = int2;
  e.event.ptrValue = pointer;
  // The reference copy for the comparison below. One event can bring two faults: a write past the
  // record, and the first changed offset inside it.
  const HostEvent sent = e;
  host_.callEvent(event_, object_, &e.event);
  afterCall();
  // The event belongs to the host and is read only.
  const std::string what = fmt::format("the event {}", static_cast<ModuleEventType>(type));
  if (const size_t beyond = record.overrun())
    host_.addFault(Fault::EventWritten, what + " was written " + formatInt(static_cast<int64_t>(beyond)) +
                                            " bytes past the host's " + formatInt(sizeof(HostEvent)) + "-byte record");
  for (size_t at = 0; at < sizeof(HostEvent); ++at)
    if (reinterpret_cast<const uint8_t*>(&e)[at] != reinterpret_cast<const uint8_t*>(&sent)[at]) {
      host_.addFault(Fault::EventWritten, what + " was written at offset " + formatInt(static_cast<int64_t>(at)));
      break;
    }
}

// An unannounced change of routine is reported once; noticeSeen_ holds back repeats until the part
// gives notice or its record returns to the known routine.
void Instance::afterCall() {
  if (audio_ != nullptr && audio_->process != routine_ && !noticeSeen_) {
    host_.addFault(Fault::RoutineNotice, fmt::format("the record's process changed to {} without {}",
                                                     Hex{wordOf(reinterpret_cast<const void*>(audio_->process))},
                                                     HostOp::ProcessFunctionChanged));
    noticeSeen_ = true;
  }
  if (audio_ != nullptr && audio_->process == routine_) noticeSeen_ = false;
  // Texts reach the GUI part after the audio call, as a host's user-interface thread would take them.
  std::vector<std::string> texts;
  // Emptying the queue first means a text that arrives during delivery waits for the next
  // afterCall instead of altering the list being walked.
  texts.swap(pendingTexts_);
  for (std::string& text : texts) {
    if (gui_ == nullptr) continue;
    textsDelivered_.push_back(text);
    // The part gets a writable copy with its terminator, and the size counts it: "abc" goes out as
    // 4 bytes.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    host_.guiDispatch(gui_, GuiOp::TextFromAudio, static_cast<int32_t>(copy.size()), 0, copy.data(), 0.0f);
  }
}

// The two kinds of part have separate sets of codes, so the side must be known before the number
// means anything.
int32_t Instance::serve(bool fromGui, int32_t op, int32_t index, int32_t value, void* pointer, float f) {
  return fromGui ? serveGui(static_cast<GuiHostOp>(op), index, f) : serveAudio(static_cast<HostOp>(op), index, value, pointer);
}

int32_t Instance::serveGui(GuiHostOp op, int32_t index, float f) {
  switch (op) {
    case GuiHostOp::SetPinValue:  // index is the pin in the module's list
      if (index < 0 || index >= static_cast<int>(listed_.size()))
        host_.addFault(Fault::PinIndex, fmt::format("{} names pin {}, which the module does not list", op, index));
      else
        published_.push_back({index, f});
      return 0;
    default:
      host_.addFault(Fault::UnknownOp, fmt::format("{}", op));
      return 0;
  }
}

// pinCount_ is 0 before setup, so until then each index is out of range and gives a fault.
HostPin* Instance::audioPin(HostOp op, int32_t index) {
  if (index < 0 || index >= pinCount_)
    host_.addFault(Fault::PinIndex, fmt::format("{} names pin {}, outside the instance's {} pins", op, index, pinCount_));
  else if (!pins_[index].audio)
    host_.addFault(Fault::PinIndex, fmt::format("{} names {}, which is not an audio pin", op, pinLabel(index)));
  else
    return &pins_[index];
  return nullptr;
}

int32_t Instance::serveAudio(HostOp op, int32_t index, int32_t value, void* pointer) {
  switch (op) {
    case HostOp::SetOutputStatus: {
      const int32_t stamp = static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer));
      // Logged before the checks, so faulty reports appear in statusReports() too. The checks are
      // independent, and one report can raise several faults.
      statusReports_.push_back({index, value});
      if (index < 0 || index >= pinCount_)
        host_.addFault(Fault::OutputStatus, fmt::format("status report for pin {}, outside the instance's {} pins", index, pinCount_));
      else if (!pins_[index].output)
        host_.addFault(Fault::OutputStatus, fmt::format("status report for {}, which is no output of the instance", pinLabel(index)));
      if (name(static_cast<PinStatus>(value)) == nullptr)
        host_.addFault(Fault::OutputStatus, fmt::format("status report with {}, which is no stream status", static_cast<PinStatus>(value)));
      if (clocksGiven_.count(stamp) == 0)
        host_.addFault(Fault::OutputStatus, fmt::format("status report with clock {}, which the host never gave out", stamp));
      return 0;
    }
    case HostOp::GetSampleClock:
      clocksGiven_.insert(clock());
      return clock();
    case HostOp::GetPinBuffer: {
      // Noted before the index is checked, so a request that fails is remembered as well.
      askedBuffers_.insert(index);
      HostPin* pin = audioPin(op, index);
      return pin != nullptr ? static_cast<int32_t>(wordOf(pin->data())) : 0;
    }
    case HostOp::GetBlockStartClock:
      if (audioPin(op, index) == nullptr) return 0;
      clocksGiven_.insert(blockStart_);
      return blockStart_;
    case HostOp::Sleep:
      ++sleepRequests_;
      // From now on process answers false, unless told otherwise, until setStatus wakes the part.
      asleep_ = true;
      return 0;
    case HostOp::ScratchArea:
      if (pointer == nullptr)
        host_.addFault(Fault::ScratchArea, fmt::format("{} without its 100-byte area", op));
      else
        std::memset(pointer, 0, 100);
      return 0;
    case HostOp::GetPinCount:
      return pinCount_;
    case HostOp::SendTextToGui:
      // For this code the index argument carries the text's byte count.
      takeText(static_cast<const char*>(pointer), index);
      return 0;
    case HostOp::ProcessFunctionChanged:
      // The new routine is read from the record, so the part has to store it there before it gives
      // notice.
      if (audio_ != nullptr) routine_ = audio_->process;
      noticeSeen_ = false;
      return 0;
    default:
      host_.addFault(Fault::UnknownOp, fmt::format("{}", op));
      return 0;
  }
}

// The byte count includes the terminator: "abc" with 4 is right, while "abc" with 10 is a fault
// but the text is still taken. A null text or a count outside 1 to 4096 drops it.
void Instance::takeText(const char* text, int32_t bytes) {
  constexpr HostOp op = HostOp::SendTextToGui;
  if (text == nullptr || bytes <= 0 || bytes > 4096) {
    host_.addFault(Fault::Text, fmt::format("{} with byte count {}{}", op, bytes, text == nullptr ? " and no text" : ""));
    return;
  }
  const size_t length = strnlen(text, static_cast<size_t>(bytes));
  if (length + 1 != static_cast<size_t>(bytes))
    host_.addFault(Fault::Text, fmt::format("{} says {} bytes for a text of {} characters", op, bytes, length));
  std::string taken(text, length);
  textsSent_.push_back(taken);
  // Queued rather than delivered here, because the audio part is still inside its own call;
  // afterCall passes it on.
  pendingTexts_.push_back(taken);
}
