#pragma once
// Every call between host and library, in both directions, in order.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TranscriptEntry {
  TranscriptEntry() = default;
  TranscriptEntry(bool toHost, std::string what, std::vector<uint32_t> words, uint32_t result, std::string note)
      : toHost(toHost), what(std::move(what)), words(std::move(words)), result(result), note(std::move(note)) {}
  bool toHost = false;  // false: host into library; true: library into host
  std::string what;     // the entry or operation
  std::vector<uint32_t> words;
  uint32_t result = 0;
  std::string note;     // a text passed along, as printable text
  std::string args;     // the words as the host reads them; empty: each in hexadecimal
};

// The words of a call as the host reads them: pins by name, counts and
// clocks in decimal, addresses in hexadecimal. Answers "" to leave them raw.
using WordReader = std::function<std::string(const TranscriptEntry& entry)>;

// Told of every call as it is made and as it answers, also past the limit:
// a library call when it starts and again when it answers, a host call once,
// answered. The trace prints from it; a child process streams its transcript
// to the parent through it, so the calls before a crash or a hang reach it.
class TranscriptListener {
 public:
  virtual ~TranscriptListener() = default;
  // `at` is the entry's position, or npos for a call beyond the kept ones.
  virtual void added(size_t at, const TranscriptEntry& entry) = 0;
  virtual void answered(size_t at, uint32_t result) = 0;
};
// The listener every transcript made from now on starts with; null: none.
void setTranscriptListener(TranscriptListener* listener);

// "-> what(0, 256, 0x...)": an entry without its result and note.
std::string callText(const TranscriptEntry& entry);
// The whole line: the call, " = result" (or that it did not return when
// `result` is null) and the note. The result is in decimal, an address (the
// answer of makeModule, GetProcessFunctionInfo and GetPinBuffer) in
// hexadecimal; process and event entries answer nothing.
std::string transcriptLine(const std::string& call, const uint32_t* result, const std::string& note);

class Transcript {
 public:
  // Keeps the first `limit` entries; the rest are only counted.
  explicit Transcript(size_t limit = 20000);
  // Answers the entry's position, for filling in its result once the call returns.
  size_t add(TranscriptEntry entry);
  void setResult(size_t at, uint32_t result);
  const std::vector<TranscriptEntry>& entries() const { return entries_; }
  size_t total() const { return total_; }
  std::vector<std::string> lines() const;
  // This transcript's own listener, in place of the one it started with.
  void listen(TranscriptListener* listener) { listener_ = listener; }
  // Every entry added from now on gets its words read by `reader`; null: none.
  void readWords(WordReader reader) { reader_ = std::move(reader); }

 private:
  TranscriptListener* listener_ = nullptr;
  WordReader reader_;
  size_t limit_;
  size_t total_ = 0;
  std::vector<TranscriptEntry> entries_;
};
