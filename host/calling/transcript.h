#pragma once
// Every call between host and library, in both directions, in order.
#include <cstdint>
#include <string>
#include <vector>

struct TranscriptEntry {
  bool toHost = false;  // false: host into library; true: library into host
  std::string what;     // the entry or operation
  std::vector<uint32_t> words;
  uint32_t result = 0;
  std::string note;     // a text passed along, as printable text
};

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

// "-> what(0x..., 0x...)": an entry without its result and note.
std::string callText(const TranscriptEntry& entry);
// The whole line: the call, " = result" (or that it did not return when
// `result` is null) and the note.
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

 private:
  TranscriptListener* listener_ = nullptr;
  size_t limit_;
  size_t total_ = 0;
  std::vector<TranscriptEntry> entries_;
};
