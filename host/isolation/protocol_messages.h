#pragma once
// Each kind of message a child sends, as a struct that names its fields in
// the order the line carries them; one encoder and one decoder serve them
// all. A sealed line whose fields do not fit its kind (too few, too many, a
// number that is none) decodes to nothing: the child is not to be trusted.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "host/checks/check.h"
#include "host/isolation/protocol.h"

// A check starts.
struct BeginMessage {
  static constexpr Tag kTag = Tag::Begin;
  std::string check;
  std::string limit;  // the option whose limit it runs under: --timeout or --max-time
  template <class M> static auto fields(M& m) { return std::tie(m.check, m.limit); }
};

// A check's verdict.
struct ResultMessage {
  static constexpr Tag kTag = Tag::Result;
  std::string check;
  Status status = Status::Pass;
  int64_t microseconds = 0;
  std::string message, cause;
  int64_t processesLeft = 0;  // it started these, and the child ended them
  std::string touched;        // what it did to the child's own descriptors; empty: nothing
  template <class M> static auto fields(M& m) {
    return std::tie(m.check, m.status, m.microseconds, m.message, m.cause, m.processesLeft, m.touched);
  }
};

// A call made, numbered from 0 in each check.
struct CallMessage {
  static constexpr Tag kTag = Tag::Call;
  int64_t index = 0;
  std::string text, note;
  std::optional<int64_t> answer;  // a call to the host, served
  template <class M> static auto fields(M& m) { return std::tie(m.index, m.text, m.note, m.answer); }
};

// A call into the library returned.
struct AnswerMessage {
  static constexpr Tag kTag = Tag::Answer;
  int64_t index = 0;
  int64_t answer = 0;
  template <class M> static auto fields(M& m) { return std::tie(m.index, m.answer); }
};

// Calls beyond the transcript's limit.
struct MoreCallsMessage {
  static constexpr Tag kTag = Tag::MoreCalls;
  int64_t count = 0;
  template <class M> static auto fields(M& m) { return std::tie(m.count); }
};

// The crash guard's, sent from its handler in this order.
struct CrashMessage {
  static constexpr Tag kTag = Tag::Crash;
  std::string what;
  std::string file;    // the library file that holds the place; empty: none does
  std::string offset;  // from its base, "0x" and hex digits
  std::string entry;   // being called
  std::string step;
  template <class M> static auto fields(M& m) { return std::tie(m.what, m.file, m.offset, m.entry, m.step); }
};

// The crash guard's: a step ran out of time.
struct TimeoutMessage {
  static constexpr Tag kTag = Tag::Timeout;
  std::string entry, step;
  template <class M> static auto fields(M& m) { return std::tie(m.entry, m.step); }
};

// One text: what the library is asked to do now (Step), modhost's own
// standard output or error from the child (Out, Err).
template <Tag T>
struct TextMessage {
  static constexpr Tag kTag = T;
  std::string text;
  template <class M> static auto fields(M& m) { return std::tie(m.text); }
};
using StepMessage = TextMessage<Tag::Step>;
using OutMessage = TextMessage<Tag::Out>;
using ErrMessage = TextMessage<Tag::Err>;

// The command child's last.
struct ExitMessage {
  static constexpr Tag kTag = Tag::Exit;
  int64_t code = 0;
  std::string touched;
  template <class M> static auto fields(M& m) { return std::tie(m.code, m.touched); }
};

// A command's own message to the part of it the parent runs: what the kind
// means, and its fields, the command's alone.
struct WorkMessage {
  static constexpr Tag kTag = Tag::Work;
  std::string kind;
  std::vector<std::string> items;
  template <class M> static auto fields(M& m) { return std::tie(m.kind, m.items); }
};

// Bytes for one of the parent's outputs, in order: the next slot of the
// ring holds them (sample_ring.h). The stream's end seals what came.
struct DataMessage {
  static constexpr Tag kTag = Tag::Data;
  int64_t stream = 0;
  int64_t bytes = 0;  // how many the slot holds
  template <class M> static auto fields(M& m) { return std::tie(m.stream, m.bytes); }
};

// All of a stream was sent: how many bytes, and their digest (dataDigest).
struct DataEndMessage {
  static constexpr Tag kTag = Tag::DataEnd;
  int64_t stream = 0;
  int64_t bytes = 0;
  uint64_t digest = 0;
  template <class M> static auto fields(M& m) { return std::tie(m.stream, m.bytes, m.digest); }
};

// How far a command's work is, in units of its own (samples, curves).
struct ProgressMessage {
  static constexpr Tag kTag = Tag::Progress;
  int64_t done = 0;
  int64_t total = 0;
  template <class M> static auto fields(M& m) { return std::tie(m.done, m.total); }
};

using ChildMessage = std::variant<BeginMessage, ResultMessage, CallMessage, AnswerMessage, MoreCallsMessage,
                                  CrashMessage, TimeoutMessage, StepMessage, OutMessage, ErrMessage, ExitMessage,
                                  WorkMessage, DataMessage, DataEndMessage, ProgressMessage>;

// One field's text, and back; false for a text that is not one. A list is
// one field that holds its items as a line holds fields; an empty text is
// an empty list.
std::string encodeField(const std::string& value);
std::string encodeField(int64_t value);
std::string encodeField(uint64_t value);
std::string encodeField(double value);
std::string encodeField(Status value);
std::string encodeField(const std::optional<int64_t>& value);  // empty: none
std::string encodeField(const std::vector<std::string>& value);
std::string encodeField(const std::vector<std::pair<std::string, std::string>>& value);
bool decodeField(const std::string& text, std::string& value);
bool decodeField(const std::string& text, int64_t& value);
bool decodeField(const std::string& text, uint64_t& value);
bool decodeField(const std::string& text, double& value);
bool decodeField(const std::string& text, Status& value);
bool decodeField(const std::string& text, std::optional<int64_t>& value);
bool decodeField(const std::string& text, std::vector<std::string>& value);
bool decodeField(const std::string& text, std::vector<std::pair<std::string, std::string>>& value);

template <class M>
std::vector<std::string> encode(const M& message) {
  return std::apply([](const auto&... field) { return std::vector<std::string>{encodeField(field)...}; },
                    M::fields(message));
}

template <class M>
std::optional<M> decode(const std::vector<std::string>& fields) {
  M message;
  auto named = M::fields(message);
  if (fields.size() != std::tuple_size_v<decltype(named)>) return std::nullopt;
  size_t at = 0;
  const bool fits = std::apply([&](auto&... field) { return (decodeField(fields[at++], field) && ...); }, named);
  if (!fits) return std::nullopt;
  return message;
}

// The message of `tag` with these fields; none when they do not fit it.
std::optional<ChildMessage> decodeMessage(Tag tag, const std::vector<std::string>& fields);

template <class M>
void sendMessage(const M& message) {
  sendFields(M::kTag, encode(message));
}
template <class M>
void queueMessage(const M& message) {
  queueFields(M::kTag, encode(message));
}
