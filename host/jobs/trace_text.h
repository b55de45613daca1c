#pragma once
// The transcript as stable, diffable text: every call in both directions,
// one line each, host calls indented under the library call they came
// from. Pointers appear as names (audio, audio.object, Output.buffer,
// routine1, ...), never as addresses; pins by their names; texts as text;
// no timings.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/calling/transcript.h"

class TraceText : public TranscriptListener {
 public:
  explicit TraceText(const void* hostCallback);

  // Names `bytes` bytes from `start`; a pointer inside is name[element].
  void name(const void* start, size_t bytes, const std::string& name, size_t elementSize = 0);
  // The names of a part's pins: an audio part's by the host's numbering, a
  // GUI part's by the module's list.
  void namePins(const void* record, std::vector<std::string> names);
  // A line of the host's own (what it does between calls), at the current depth.
  void note(const std::string& text);

  void added(size_t at, const TranscriptEntry& entry) override;
  void answered(size_t at, uint32_t result) override;

  const std::vector<std::string>& lines() const { return lines_; }
  std::string text() const;

 private:
  struct Region {
    size_t bytes;
    std::string name;
    size_t elementSize;
  };
  // What a call into the library is, told by its words and the parts known,
  // not by the caller's label (the exports excepted, known by their names).
  enum class Call { GetModuleProperties, MakeModule, AudioDispatcher, GuiDispatcher, Process, Event, Other };
  Call kindOf(const TranscriptEntry& e) const;
  struct Open {
    TranscriptEntry entry;
    size_t line;  // where its " = answer" goes
  };
  std::string pointer(uint32_t word) const;
  std::string indent() const { return std::string(2 * open_.size(), ' '); }
  std::string libraryCall(const TranscriptEntry& e);
  std::string hostCall(const TranscriptEntry& e) const;
  std::string answer(const TranscriptEntry& e, uint32_t result);
  void namePart(uint32_t record, bool gui);
  std::string routineName(uint32_t address);
  std::string pinText(uint32_t record, uint32_t index) const;

  std::map<uint32_t, Region> regions_;  // by start
  std::map<uint32_t, std::string> routines_;
  std::map<uint32_t, uint32_t> recordOfObject_;
  std::map<uint32_t, bool> records_;  // record -> is a GUI part
  std::map<uint32_t, std::vector<std::string>> pinNames_;  // by record
  int audioParts_ = 0, guiParts_ = 0;
  std::vector<Open> open_;
  std::vector<std::string> lines_;
};
