/*
 * Stores calls up to a limit, counts the rest and turns the stored ones into text. add() hands out
 * a position for setResult() to fill in once the call answers. Past the limit that position is
 * npos, which setResult() stores nowhere but still passes to the listener.
 */
#include <fmt/format.h>

#include "host/calling/transcript.h"

#include "host/text/format.h"

namespace {
// Read only by the constructor, so a change leaves existing transcripts with the listener they
// have.
TranscriptListener* startingListener = nullptr;
}  // namespace

void setTranscriptListener(TranscriptListener* listener) { startingListener = listener; }

Transcript::Transcript(size_t limit) : listener_(startingListener), limit_(limit) {}

size_t Transcript::add(TranscriptEntry entry) {
  ++total_;
  // Done before the limit check, so the listener gets the reader's text for unkept calls too.
  if (reader_ && entry.args.empty()) entry.args = reader_(entry);
  if (entries_.size() >= limit_) {
    if (listener_ != nullptr) listener_->added(static_cast<size_t>(-1), entry);
    return static_cast<size_t>(-1);
  }
  entries_.push_back(std::move(entry));
  if (listener_ != nullptr) listener_->added(entries_.size() - 1, entries_.back());
  return entries_.size() - 1;
}

void Transcript::setResult(size_t at, uint32_t result) {
  if (at < entries_.size()) entries_[at].result = result;
  if (listener_ != nullptr) listener_->answered(at, result);
}

std::string callText(const TranscriptEntry& e) {
  std::string words = e.args;
  if (words.empty())
    for (size_t i = 0; i < e.words.size(); ++i) words += fmt::format("{}{}", i ? ", " : "", Hex{e.words[i]});
  return fmt::format("{} {}({})", e.toHost ? "<-" : "->", e.what, words);
}

namespace {
// A line holds only the call's text: what a call answers is told by the entry's name.
bool startsWithAny(const std::string& call, std::initializer_list<const char*> entries) {
  for (const char* entry : entries)
    if (call.rfind(entry, 0) == 0) return true;
  return false;
}
bool answersAddress(const std::string& call) {
  // Arrow and parenthesis are part of the match, so a longer name or the opposite direction
  // doesn't count.
  return startsWithAny(call, {"-> makeModule(", "-> dispatcher AudioOp::GetProcessFunctionInfo(", "<- HostOp::GetPinBuffer("});
}
bool answersNothing(const std::string& call) { return startsWithAny(call, {"-> process(", "-> event "}); }
}  // namespace

std::string transcriptLine(const std::string& call, const uint32_t* result, const std::string& note) {
  // Null is tested first because the later branches dereference `result`. Decimal results are
  // signed: 0xFFFFFFFF prints as -1.
  std::string line = result == nullptr        ? call + " ... (did not return)"
                     : answersNothing(call)  ? call
                     : answersAddress(call)  ? fmt::format("{} = {}", call, Hex{*result})
                                             : fmt::format("{} = {}", call, static_cast<int32_t>(*result));
  if (!note.empty()) line += fmt::format("  \"{}\"", note);
  return line;
}

std::vector<std::string> Transcript::lines() const {
  std::vector<std::string> out;
  for (const TranscriptEntry& e : entries_) out.push_back(transcriptLine(callText(e), &e.result, e.note));
  // With a limit of 3 and 5 calls added, this reports 2 more.
  if (total_ > entries_.size()) out.push_back(fmt::format("... {} more calls", total_ - entries_.size()));
  return out;
}
