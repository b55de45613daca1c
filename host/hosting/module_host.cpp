/*
 * Carries calls both ways between the host and one module library. Outgoing calls pack their
 * arguments into 32-bit words and go through the Caller, while a WatchedEntry says which entry, if
 * any, the audio path log hears of. Incoming calls land in hostEntry, which finds the owning host
 * in a map shared by all hosts, and serve then hands the call to the Instance enrolled for the
 * record and logs it with its answer. A part's calls reach its Instance only between enrol and
 * withdraw. Faults gather as texts by kind, for firstFaults to sum up.
 */
#include "host/hosting/module_host.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "framework/abi/framework_revision.h"
#include "host/hosting/audio_path_log.h"
#include "host/hosting/instance.h"
#include "host/hosting/op_names.h"
#include "host/text/format.h"

namespace {
// HostCallback carries no context of its own but the record: each part's
// record leads to the host that made it. A call with a record no host made
// is the fault of the host being called into, the innermost on the thread.
// Hosts on several threads at once share the map, so it is locked.
std::map<void*, ModuleHost*>& hostOfRecord() {
  static std::map<void*, ModuleHost*> hosts;
  return hosts;
}
std::mutex hostOfRecordLock;

// The hosts calling into a library on this thread, innermost first: a chain
// through the callers' frames. The thread holds a plain pointer to it, for a
// thread-local object with a destructor is destroyed at thread exit with the
// wrong calling convention on 32-bit MinGW, freeing whatever ECX held then.
class Calling {
 public:
  // Links this frame in front of the one already calling on the thread. The destructor puts that
  // one back, so objects must end in the reverse order of their making, as local variables do.
  explicit Calling(ModuleHost* host) : host_(host), outer_(innermost) { innermost = this; }
  ~Calling() { innermost = outer_; }
  Calling(const Calling&) = delete;
  Calling& operator=(const Calling&) = delete;
  static ModuleHost* innermostHost() { return innermost != nullptr ? innermost->host_ : nullptr; }

 private:
  ModuleHost* host_;
  const Calling* outer_;
  static thread_local const Calling* innermost;
};
thread_local const Calling* Calling::innermost = nullptr;
// A word that still holds this after a call counts as not written, so a library that writes this
// very value goes unnoticed.
constexpr uint32_t kUntouched = 0xA5A5A5A5;
constexpr int kWordsBeyond = 64;
}  // namespace

// Copies the bits rather than converting the number: 1.0f gives 0x3F800000, where a cast would
// give 1.
uint32_t wordOf(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

ModuleHost::ModuleHost(Library& library, Caller& caller, Transcript& transcript)
    : library_(library), caller_(caller), transcript_(transcript) {
  getProperties_ = library_.symbol("getModuleProperties");
  make_ = library_.symbol("makeModule");
  // The transcript keeps a function that holds this host's address, so the destructor has to take
  // it back.
  transcript_.readWords([this](const TranscriptEntry& entry) { return callWords(entry); });
}

ModuleHost::~ModuleHost() {
  transcript_.readWords(nullptr);
  const std::lock_guard<std::mutex> locked(hostOfRecordLock);
  // Drops whatever records still lead here, so that a later call with one of them cannot reach a
  // destroyed host. Erasing yields the next iterator, since the erased one may not be advanced.
  for (auto it = hostOfRecord().begin(); it != hostOfRecord().end();)
    it = it->second == this ? hostOfRecord().erase(it) : std::next(it);
}

std::string audioEntryName(AudioOp opcode) { return fmt::format("dispatcher {}", opcode); }

// Compares whole names, so these must stay the same as the names the calls below pass to the
// Caller.
bool isSetupEntry(const std::string& what) {
  return what == "getModuleProperties" || what == "makeModule" || what == audioEntryName(AudioOp::Open);
}

HostCallback ModuleHost::callback() {
  // Made once and shared by all hosts, which is why an incoming call has to be traced to its host
  // by its record.
  static const HostCallback entry = reinterpret_cast<HostCallback>(guardedHostEntry(&ModuleHost::hostEntry));
  return entry;
}

int32_t ModuleHost::getModuleProperties(int32_t index, ModuleProperties* properties) {
  const Calling calling(this);
  const WatchedEntry none(nullptr, nullptr);
  return static_cast<int32_t>(caller_.call("getModuleProperties", getProperties_,
                                           {static_cast<uint32_t>(index), wordOf(properties)}));
}

void* ModuleHost::makeModule(int32_t index, int32_t kind, HostCallback callback, uint32_t cookie) {
  const Calling calling(this);
  const WatchedEntry none(nullptr, nullptr);
  const uint32_t result =
      caller_.call("makeModule", make_,
                   {static_cast<uint32_t>(index), static_cast<uint32_t>(kind),
                    wordOf(reinterpret_cast<const void*>(callback)), cookie});
  // The answer is a single 32-bit word, widened here to the size of a pointer.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

namespace {
// The dispatcher entry of either kind of part: the record, then the five arguments.
template <class Record, class Op>
int32_t dispatch(Caller& caller, const char* side, Record* record, Op opcode, int32_t index, int32_t value,
                 void* pointer, float f, const std::string& carrying = "") {
  // As audioEntryName gives it for the audio side.
  return static_cast<int32_t>(caller.call(fmt::format("{}dispatcher {}{}{}", side, opcode, carrying.empty() ? "" : " ", carrying),
                                          reinterpret_cast<const void*>(record->dispatcher),
                                          {wordOf(record), static_cast<uint32_t>(opcode), static_cast<uint32_t>(index),
                                           static_cast<uint32_t>(value), wordOf(pointer), wordOf(f)}));
}
}  // namespace

int32_t ModuleHost::audioDispatch(AudioPlugRecord* record, AudioOp opcode, int32_t index, int32_t value, void* pointer,
                                  float f) {
  const Calling calling(this);
  std::string entry;
  // The name is built only for a watched operation. It is declared before the WatchedEntry that
  // points to it and so outlives it.
  if (audioPath_ != nullptr && isAudioPathOp(static_cast<int32_t>(opcode))) entry = audioEntryName(opcode);
  const WatchedEntry watched(audioPath_, entry.empty() ? nullptr : &entry);
  return dispatch(caller_, "", record, opcode, index, value, pointer, f);
}

int32_t ModuleHost::guiDispatch(GuiPlugRecord* record, GuiOp opcode, int32_t index, int32_t value, void* pointer,
                                float f) {
  const Calling calling(this);
  const WatchedEntry none(nullptr, nullptr);
  return dispatch(caller_, "gui ", record, opcode, index, value, pointer, f);
}

int32_t ModuleHost::guiDispatch(GuiPlugRecord* record, GuiOp opcode, int32_t index, int32_t value, void* pointer,
                                float f, const std::string& carrying) {
  const WatchedEntry none(nullptr, nullptr);
  return dispatch(caller_, "gui ", record, opcode, index, value, pointer, f, carrying);
}

void ModuleHost::callProcess(ProcessRoutine routine, void* object, int32_t offset, int32_t count) {
  const Calling calling(this);
  // Static, so that the name is not built anew for each block.
  static const std::string kProcess = "process";
  const WatchedEntry watched(audioPath_, &kProcess);
  caller_.call("process", reinterpret_cast<const void*>(routine),
               {wordOf(object), static_cast<uint32_t>(offset), static_cast<uint32_t>(count)});
}

void ModuleHost::callEvent(EventEntry entry, void* object, const ModuleEvent* event) {
  const Calling calling(this);
  // The type is read here, before the call, so the event must not be null.
  const std::string named = fmt::format("event {}", event->type);
  const WatchedEntry watched(audioPath_, &named);
  caller_.call(named, reinterpret_cast<const void*>(entry),
               {wordOf(object), wordOf(event)});
}

Description ModuleHost::describe(int32_t index) {
  // The record and the words after it, all set to a pattern the library must
  // leave where the record says it writes nothing.
  uint32_t words[6 + kWordsBeyond];
  for (uint32_t& w : words) w = kUntouched;
  auto* record = reinterpret_cast<ModuleProperties*>(words);
  Description d;
  d.answer = getModuleProperties(index, record);
  // A pointer that is null or still holds the pattern counts as not set. At most 4096 bytes are
  // copied, which bounds the read when a text lacks its terminator.
  auto text = [](const char* p, std::string& out, bool& set) {
    set = p != nullptr && wordOf(p) != kUntouched;
    if (set) out.assign(p, strnlen(p, 4096));
  };
  text(record->name, d.name, d.nameSet);
  text(record->identifier, d.identifier, d.identifierSet);
  text(record->about, d.about, d.aboutSet);
  d.flags = words[4];
  d.flagsWritten = words[4] != kUntouched;
  d.frameworkVersion = static_cast<int32_t>(words[5]);
  d.versionWritten = words[5] != kUntouched;
  d.word12Intact = words[3] == kUntouched;
  // Counts changed words, not how far the writing went: if only words 6 and 9 changed, the count
  // is 2.
  for (int i = 6; i < 6 + kWordsBeyond; ++i) d.wordsBeyond += words[i] != kUntouched;
  return d;
}

const Description& ModuleHost::description() {
  // The library is asked once, for index 0; later calls get the kept answer.
  if (!described_) {
    description_ = describe(0);
    described_ = true;
  }
  return description_;
}

bool ModuleHost::numbersGuiPins() const {
  // Does not fetch the description itself: the answer is false until description() has run, and
  // also when the library wrote no version.
  return described_ && description_.versionWritten && !skipsGuiOnlyPins(revisionOf(description_.frameworkVersion));
}

void ModuleHost::addFault(Fault fault, const std::string& text) {
  auto& list = faults_[fault];
  list.push_back(text);
}

int ModuleHost::faultCount(Fault fault) const {
  // Looks the kind up without creating an empty list for it. Repeated texts count each time.
  auto it = faults_.find(fault);
  return it == faults_.end() ? 0 : static_cast<int>(it->second.size());
}

std::string ModuleHost::firstFaults(Fault fault) const {
  auto it = faults_.find(fault);
  if (it == faults_.end()) return "";
  // The distinct faults in order of their first appearance, each with how often it came.
  std::vector<std::pair<std::string, int>> distinct;
  // Texts A, B, A, C, D come out as "A (2 times); B; C; and 1 more": the remainder counts distinct
  // texts, not repeats.
  for (const std::string& text : it->second) {
    auto same = std::find_if(distinct.begin(), distinct.end(), [&](const auto& d) { return d.first == text; });
    if (same != distinct.end())
      ++same->second;
    else
      distinct.push_back({text, 1});
  }
  std::string out;
  for (size_t i = 0; i < distinct.size() && i < 3; ++i)
    out += fmt::format("{}{}{}", i ? "; " : "", distinct[i].first,
                       distinct[i].second > 1 ? fmt::format(" ({} times)", distinct[i].second) : "");
  if (distinct.size() > 3) out += fmt::format("; and {} more", distinct.size() - 3);
  return out;
}

void ModuleHost::enrol(void* record, Instance* instance, bool gui) {
  // Replaces an older entry for the same address, which a library may use again for a new part.
  parts_[record] = {instance, gui};
  const std::lock_guard<std::mutex> locked(hostOfRecordLock);
  hostOfRecord()[record] = this;
}

void ModuleHost::withdraw(void* record) {
  parts_.erase(record);
  const std::lock_guard<std::mutex> locked(hostOfRecordLock);
  auto it = hostOfRecord().find(record);
  // Erases the shared entry only while it leads here, since another host may have enrolled the
  // same address in the meantime.
  if (it != hostOfRecord().end() && it->second == this) hostOfRecord().erase(it);
}

int32_t ModuleHost::hostEntry(const HostCallEntry& entry, void* record, int32_t op, int32_t index, int32_t value,
                              void* pointer, float f) {
  ModuleHost* host = nullptr;
  {
    // Held for the lookup only. Serving may lead to another host call on this thread, which would
    // lock the same mutex again and hang, as it is not recursive.
    const std::lock_guard<std::mutex> locked(hostOfRecordLock);
    const auto it = hostOfRecord().find(record);
    host = it != hostOfRecord().end() ? it->second : Calling::innermostHost();
  }
  // With no host for the record and none calling on this thread, the call gets 0 and is not
  // logged.
  return host != nullptr ? host->serve(entry, record, op, index, value, pointer, f) : 0;
}

int32_t ModuleHost::serve(const HostCallEntry& entry, void* record, int32_t op, int32_t index, int32_t value, void* pointer, float f) {
  // The words as they came in, taken before serving and in the order of the callback's arguments.
  const std::vector<uint32_t> words{wordOf(record), static_cast<uint32_t>(op), static_cast<uint32_t>(index),
                                    static_cast<uint32_t>(value), wordOf(pointer), wordOf(f)};
  auto it = parts_.find(record);
  // Stays false for an unknown record, so such a call goes into the transcript under its HostOp
  // name.
  const bool fromGui = it != parts_.end() && it->second.second;
  int32_t answer = 0;
  std::string note;
  if (it == parts_.end()) {
    // No part to tell the side: the code by the name it has in either set.
    const std::string code = name(static_cast<HostOp>(op)) == nullptr && name(static_cast<GuiHostOp>(op)) != nullptr
                                 ? fmt::format("{}", static_cast<GuiHostOp>(op))
                                 : fmt::format("{}", static_cast<HostOp>(op));
    addFault(Fault::UnknownRecord, fmt::format("host call {} with record {}, which is no live part", code,
                                               Hex{wordOf(record)}));
  } else {
    // The index carries the byte count here. Reading stops at it or at the first zero byte: a
    // count of 10 with "abc" and its terminator notes three characters. The text is copied before
    // serving.
    if (op == static_cast<int32_t>(HostOp::SendTextToGui) && pointer != nullptr && index > 0)
      note = printable(std::string_view(static_cast<const char*>(pointer), strnlen(static_cast<const char*>(pointer),
                                                                                   static_cast<size_t>(index))));
    answer = it->second.first->serve(it->second.second, op, index, value, pointer, f);
  }
  const std::string call = fromGui ? fmt::format("{}", static_cast<GuiHostOp>(op))
                                   : fmt::format("{}", static_cast<HostOp>(op));
  caller_.noteHostCall(call, entry);
  // Added once the answer is known, so host calls made while this one was being served stand
  // before it in the transcript.
  transcript_.add({true, call, words, static_cast<uint32_t>(answer), note});
  return answer;
}
