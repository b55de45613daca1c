#pragma once
// What a child process sends its parent on the channel: one message a line,
// "@@<tag>\t<fields...>\t<number>\t<seal>". The number counts from 0 and the
// seal is an HMAC of the rest under a key the parent made for this child
// alone, so a line the library writes, or one it copies, is never taken for
// the child's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/loading/sha256.h"

enum class Tag {
  Begin,     // a check starts: name, the limit it runs under (--timeout or --max-time)
  Result,    // a check's verdict: name, status, microseconds, message, cause, processes it left running,
             // what it did to the child's own descriptors
  Call,      // a call made: index, text, note, answer (calls to the host)
  Answer,    // a call returned: index, answer
  MoreCalls, // calls beyond the transcript's limit: count
  Crash,     // what, library file, offset, entry, step
  Timeout,   // entry, step
  Step,      // what the library is being asked to do now: text
  Out,       // modhost's own standard output from the child: text
  Err,       // modhost's own standard error from the child: text
  Exit,      // the child's last message: its exit code, what the work did to the child's own descriptors
  Work,      // a command's own message for its parent: kind, fields
  Data,      // bytes for one of the parent's outputs, in the ring's next slot: stream, how many
  DataEnd,   // a stream's end: stream, bytes sent, their digest
  Progress,  // how far a command's work is: done, of how many
};
const char* tagName(Tag tag);
bool tagFromName(std::string_view name, Tag& tag);

inline constexpr size_t kKeySize = 32;
struct ChannelKey {
  uint8_t bytes[kKeySize] = {};
};
// From the system's random source; platform-specific.
ChannelKey freshKey();

// The child's side. The channel is a descriptor or handle.
void openChannel(const ChannelKey& key, long long channel);
long long channelHandle();  // -1 before openChannel
// Sends at once, after whatever was queued.
void sendMessage(Tag tag, std::initializer_list<std::string_view> fields);
// Kept until the queue fills, the next sendMessage or flushQueued.
void queueMessage(Tag tag, std::initializer_list<std::string_view> fields);
void flushQueued();
// The same with the fields in a vector.
void sendFields(Tag tag, const std::vector<std::string>& fields);
void queueFields(Tag tag, const std::vector<std::string>& fields);
// For crash handlers: allocates nothing; the fields are C strings.
void sendFromHandler(Tag tag, const char* const* fields, size_t count);
// What the library is asked to do now, for the parent's messages: sent at
// most every few milliseconds unless `now`.
void noteStep(const char* step, bool now);
// The step last noted, if the parent has not heard of it.
void flushStep();
// Writes bytes to the channel; platform-specific. False when it failed.
bool writeChannel(long long channel, const char* bytes, size_t size);

// Fields as one line, as a message carries them (each escaped, a tab
// between them), and back.
std::string joinFields(const std::vector<std::string>& fields);
std::vector<std::string> splitFields(std::string_view line);

// A child whose channel the library closed, replaced or altered before it
// wrote again can tell its parent only by how it ends: this exit status
// plus the change (HandleChange).
inline constexpr int kChannelLostStatus = 112;
// What the library did to the channel of a child that ended with `status`
// ("closed"); null for any other status.
const char* channelLoss(long long status);

// The parent's side.
class ChannelReader {
 public:
  explicit ChannelReader(const ChannelKey& key) : sealer_(key.bytes, kKeySize) {}
  using Handler = std::function<void(Tag, const std::vector<std::string>&)>;
  // Hands on each whole message in order; false from the first byte that is
  // not part of the next sealed message (and from then on).
  bool feed(const char* bytes, size_t size, const Handler& handler);
  // The channel ended: false when it ended inside a message.
  bool finish() const { return !forged_ && partial_.empty(); }
  bool forged() const { return forged_; }

 private:
  bool line(const std::string& text, const Handler& handler);
  HmacSha256 sealer_;
  uint64_t next_ = 0;
  std::string partial_;
  bool forged_ = false;
};
