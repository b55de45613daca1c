#pragma once
// The host side of one loaded module library: its two exports, the
// HostCallback every part calls, and the description the library reports.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/abi/audio_ops.h"
#include "framework/abi/audio_plug_record.h"
#include "framework/abi/gui_ops.h"
#include "framework/abi/gui_plug_record.h"
#include "framework/abi/host_ops.h"
#include "framework/abi/module_properties.h"
#include "framework/abi/pin_properties.h"
#include "host/calling/caller.h"
#include "host/loading/loader.h"
#include "host/calling/transcript.h"

class AudioPathLog;
class Instance;

// Host-side faults a part commits through its host calls; each check looks at the kinds it owns.
enum class Fault {
  PinIndex,       // a pin-indexed call names a pin the instance lacks, or one of the wrong kind
  OutputStatus,   // HostOp 0 for a pin that is not an output, an unknown status or a clock never given out
  UnknownRecord,  // a host call whose record is no live part of this library
  UnknownOp,      // an operation code the host does not know
  Text,           // HostOp 17 whose byte count does not match its text
  RoutineNotice,  // the record's process changed without HostOp 22
  ScratchArea,    // HostOp 11 without its area
  PinRecord,      // op 6 wrote past the 32-byte record or into its reserved words
  EventWritten,   // an event call wrote into the host's event record or past it
};

struct Description {
  int32_t answer = 0;
  std::string name, identifier, about;
  bool nameSet = false, identifierSet = false, aboutSet = false;
  uint32_t flags = 0;
  bool flagsWritten = false;
  int32_t frameworkVersion = 0;
  bool versionWritten = false;
  bool word12Intact = true;
  int wordsBeyond = 0;  // words at or beyond offset 24 that changed
};

// One pin of the module's own list, as AudioOp 6 reported it.
struct ListedPin {
  PinProperties properties{};
  std::string name, defaultValue;
  bool hasDefault = false;
  bool audioSide = true;  // takes a place in the audio part's numbering
};

// The name under which the transcript and crash reports give a call of the
// audio dispatcher.
std::string audioEntryName(AudioOp opcode);
// Describing the module, making a part and opening it: entries that every
// later check needs, so that one hanging or crashing there stops them all.
bool isSetupEntry(const std::string& what);

class ModuleHost {
 public:
  // Binds the exports of a loaded library. ok() tells whether both exist.
  ModuleHost(Library& library, Caller& caller, Transcript& transcript);
  ~ModuleHost();
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;
  bool ok() const { return getProperties_ != nullptr && make_ != nullptr; }
  // Where makeModule lies: two loads of one library differ by where they lie, not within.
  const void* makeEntry() const { return make_; }

  static HostCallback callback();

  // The exports, through the caller.
  int32_t getModuleProperties(int32_t index, ModuleProperties* properties);
  void* makeModule(int32_t index, int32_t kind, HostCallback callback, uint32_t cookie);
  // The record entries, through the caller.
  int32_t audioDispatch(AudioPlugRecord* record, AudioOp op, int32_t index, int32_t value, void* pointer, float f);
  int32_t guiDispatch(GuiPlugRecord* record, GuiOp op, int32_t index, int32_t value, void* pointer, float f);
  // The same, the call named with what it carries ("with a null text"), so
  // that a crash or hang in it says so.
  int32_t guiDispatch(GuiPlugRecord* record, GuiOp op, int32_t index, int32_t value, void* pointer, float f,
                      const std::string& carrying);
  void callProcess(ProcessRoutine routine, void* object, int32_t offset, int32_t count);
  void callEvent(EventEntry entry, void* object, const ModuleEvent* event);

  // Reads the description into a host record with words around it that
  // the library must leave alone.
  Description describe(int32_t index = 0);
  // The reported revision decides whether GUI-only pins take an audio number.
  bool numbersGuiPins() const;
  const Description& description();

  Caller& caller() { return caller_; }
  Transcript& transcript() { return transcript_; }
  // From now on the audio entries' watched calls go to `log` (null: nowhere).
  void watchAudioPath(AudioPathLog* log) { audioPath_ = log; }

  void addFault(Fault fault, const std::string& text);
  // The faults of a kind so far, the first few spelled out.
  int faultCount(Fault fault) const;
  std::string firstFaults(Fault fault) const;

  void enrol(void* record, Instance* instance, bool gui);
  void withdraw(void* record);

 private:
  static int32_t hostEntry(const HostCallEntry& entry, void* record, int32_t op, int32_t index, int32_t value,
                           void* pointer, float f);
  int32_t serve(const HostCallEntry& entry, void* record, int32_t op, int32_t index, int32_t value, void* pointer, float f);
  // A call's words as the user reads them in a transcript (call_words.cpp).
  std::string callWords(const TranscriptEntry& entry);
  std::string hostCallWords(const TranscriptEntry& entry);
  std::string eventWords(uint32_t object, uint32_t event);

  Library& library_;
  Caller& caller_;
  Transcript& transcript_;
  const void* getProperties_ = nullptr;
  const void* make_ = nullptr;
  Description description_;
  bool described_ = false;
  AudioPathLog* audioPath_ = nullptr;
  std::map<void*, std::pair<Instance*, bool>> parts_;  // record -> instance, is GUI
  std::map<Fault, std::vector<std::string>> faults_;
};

inline uint32_t wordOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t wordOf(float f);
