/*
 * Composes, seals and writes a child's messages, and on the parent's side checks them and takes
 * them apart. A message gets its fields escaped, then the next number and a seal, and is either
 * written at once or queued; both paths end in writeOrEnd, which ends the process when the channel
 * has changed or a write fails. The child's half works on file-wide state that openChannel sets,
 * so that call comes before any sending. ChannelReader keeps its own key, number and partial line,
 * and stops for good at the first line that does not fit.
 */
#include "host/isolation/protocol.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "host/isolation/held_handles.h"

namespace {
// Indexed by the value of Tag, so the order must be that of the enum; the assertion below catches
// a wrong count, not a swapped pair.
constexpr const char* kTagNames[] = {"begin", "result", "call", "answer", "more", "crash",
                                     "timeout", "step", "out", "err", "exit", "work", "data", "dataend", "progress"};
static_assert(sizeof kTagNames / sizeof kTagNames[0] == static_cast<size_t>(Tag::Progress) + 1);
constexpr char kMark[] = "@@";
// Bytes of the HMAC a message carries, in hex.
constexpr size_t kSealBytes = 16;
// A longer line is no message of the child's.
constexpr size_t kLongestMessage = 1 << 24;

HmacSha256 sealer;
long long channel = -1;
HandleState channelState;  // as the parent handed it over
volatile uint64_t nextNumber = 0;

char queue[1 << 15];
volatile size_t queued = 0;

// Tabs, line ends and backslashes in a field are escaped so that a field is
// one piece of one line whatever it holds.
size_t escapeInto(char* out, size_t at, size_t capacity, const char* text, size_t size) {
  // Goes on only while a two-byte escape still fits, so a field cut short never ends in half of
  // one.
  for (size_t i = 0; i < size && at + 2 < capacity; ++i) {
    const char c = text[i];
    const char escaped = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\\' ? '\\' : '\0';
    if (escaped != '\0') {
      out[at++] = '\\';
      out[at++] = escaped;
    } else {
      out[at++] = c;
    }
  }
  return at;
}

std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

void appendText(char* out, size_t& at, size_t capacity, const char* text) {
  while (*text != '\0' && at + 1 < capacity) out[at++] = *text++;
}

// Digits are found lowest first and copied backwards: 120 is stored as 0, 2, 1. The do loop gives
// 0 its one digit, and 24 places hold the 20 digits of the largest value.
void appendNumber(char* out, size_t& at, size_t capacity, uint64_t value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0 && at + 1 < capacity) out[at++] = digits[--n];
}

void sealOf(const HmacSha256& signer, const char* bytes, size_t size, char hex[2 * kSealBytes]) {
  uint8_t mac[32];
  signer.sign(bytes, size, mac);
  for (size_t i = 0; i < kSealBytes; ++i) {
    hex[2 * i] = "0123456789abcdef"[mac[i] >> 4];
    hex[2 * i + 1] = "0123456789abcdef"[mac[i] & 15];
  }
}

// "@@tag\tfield..." in `out` up to `at`: adds the number and the seal and the line end.
size_t seal(char* out, size_t at, size_t capacity) {
  out[at++] = '\t';
  // The number goes in before the signing, so that the seal covers it: a copied line has a valid
  // seal but a number already used.
  appendNumber(out, at, capacity, nextNumber);
  nextNumber = nextNumber + 1;
  if (at + 2 * kSealBytes + 2 > capacity) return 0;
  char hex[2 * kSealBytes];
  sealOf(sealer, out, at, hex);
  out[at++] = '\t';
  std::memcpy(out + at, hex, sizeof hex);
  at += sizeof hex;
  out[at++] = '\n';
  return at;
}

size_t startMessage(char* out, size_t capacity, Tag tag) {
  size_t at = 0;
  appendText(out, at, capacity, kMark);
  appendText(out, at, capacity, tagName(tag));
  return at;
}

template <class Fields>
std::string compose(Tag tag, const Fields& fields) {
  // Room for the worst case, every byte escaped to two and a tab per field, plus the mark, tag,
  // number and seal, so escapeInto never cuts a field here.
  size_t size = 64;
  for (std::string_view f : fields) size += 2 * f.size() + 1;
  std::string out(size + 2 * kSealBytes + 32, '\0');
  size_t at = startMessage(out.data(), out.size(), tag);
  for (std::string_view f : fields) {
    out[at++] = '\t';
    at = escapeInto(out.data(), at, out.size(), f.data(), f.size());
  }
  out.resize(seal(out.data(), at, out.size()));
  return out;
}

void writeOrEnd(const char* bytes, size_t size) {
  if (size == 0) return;
  // Else the messages would go wherever the library put in its place.
  if (const HandleChange change = handleChange(channelState, handleState(channel)); change != HandleChange::None)
    std::_Exit(kChannelLostStatus + static_cast<int>(change));
  // A child that cannot reach its parent has nothing left to do.
  if (!writeChannel(channel, bytes, size)) std::_Exit(4);
}

// The queued messages bear lower numbers than this one, which is already composed, and the parent
// takes numbers only in order: they must go first.
void sendNow(const std::string& message) {
  flushQueued();
  writeOrEnd(message.data(), message.size());
}

void enqueue(const std::string& message) {
  if (queued + message.size() > sizeof queue) flushQueued();
  if (message.size() > sizeof queue) return writeOrEnd(message.data(), message.size());
  std::memcpy(queue + queued, message.data(), message.size());
  queued = queued + message.size();
}
}  // namespace

const char* tagName(Tag tag) { return kTagNames[static_cast<int>(tag)]; }

bool tagFromName(std::string_view name, Tag& tag) {
  for (size_t i = 0; i < sizeof kTagNames / sizeof kTagNames[0]; ++i)
    if (name == kTagNames[i]) {
      tag = static_cast<Tag>(i);
      return true;
    }
  return false;
}

void openChannel(const ChannelKey& k, long long handle) {
  sealer = HmacSha256(k.bytes, kKeySize);
  channel = handle;
  // writeOrEnd compares the handle with this state before it writes, so this has to run before the
  // library can touch the channel.
  channelState = handleState(handle);
  nextNumber = 0;
  queued = 0;
}

long long channelHandle() { return channel; }

const char* channelLoss(long long status) {
  for (HandleChange change : {HandleChange::Closed, HandleChange::Replaced, HandleChange::Flags})
    if (status == kChannelLostStatus + static_cast<int>(change)) return name(change);
  return nullptr;
}

void flushQueued() {
  const size_t size = queued;
  // Emptied before the write, so that a handler that interrupts it does not send the same bytes
  // again.
  queued = 0;
  writeOrEnd(queue, size);
}

void sendMessage(Tag tag, std::initializer_list<std::string_view> fields) { sendNow(compose(tag, fields)); }
void sendFields(Tag tag, const std::vector<std::string>& fields) { sendNow(compose(tag, fields)); }
void queueMessage(Tag tag, std::initializer_list<std::string_view> fields) { enqueue(compose(tag, fields)); }
void queueFields(Tag tag, const std::vector<std::string>& fields) { enqueue(compose(tag, fields)); }

std::string joinFields(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    if (i > 0) out += '\t';
    std::string escaped(2 * f.size() + 2, '\0');
    escaped.resize(escapeInto(escaped.data(), 0, escaped.size(), f.data(), f.size()));
    out += escaped;
  }
  return out;
}

// Yields at least one field: an empty line gives one empty field, and two tabs in a row have an
// empty one between them. Tabs inside a field were escaped, so splitting comes before unescaping.
std::vector<std::string> splitFields(std::string_view line) {
  std::vector<std::string> fields;
  while (true) {
    const size_t tab = line.find('\t');
    fields.push_back(unescape(line.substr(0, tab)));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

void sendFromHandler(Tag tag, const char* const* fields, size_t count) {
  flushQueued();
  static char out[4096];
  // Holds back 64 bytes for the number, the seal and their separators. A field that uses up the
  // rest leaves the later ones empty, but each still gets its tab, so the count of fields stays
  // right.
  size_t at = startMessage(out, sizeof out - 2 * kSealBytes - 32, tag);
  for (size_t i = 0; i < count; ++i) {
    out[at++] = '\t';
    at = escapeInto(out, at, sizeof out - 2 * kSealBytes - 32, fields[i], std::strlen(fields[i]));
  }
  writeOrEnd(out, seal(out, at, sizeof out));
}

// The step last noted, kept here: the text it came from may be gone by
// the time the process ends.
char lastStep[512];
volatile bool lastStepSent = true;

void noteStep(const char* step, bool now) {
  // A render sets a step per block: the parent hears of the first few in
  // each stretch of time, not of each.
  using Clock = std::chrono::steady_clock;
  constexpr int kStepsPerStretch = 8;
  static Clock::time_point stretch;
  static int sent = 0;
  if (channel < 0) return;
  // Compares addresses, not texts: flushStep passes lastStep itself, which must not be copied onto
  // itself.
  if (step != lastStep) {
    std::strncpy(lastStep, step, sizeof lastStep - 1);
    lastStep[sizeof lastStep - 1] = '\0';
    lastStepSent = false;
  }
  const Clock::time_point at = Clock::now();
  if (at - stretch >= std::chrono::milliseconds(20)) {
    stretch = at;
    sent = 0;
  }
  // Of ten steps in one stretch of 20 ms the first eight are sent; the other two are only noted,
  // and flushStep can still send the last.
  if (!now && sent >= kStepsPerStretch) return;
  ++sent;
  lastStepSent = true;
  sendMessage(Tag::Step, {lastStep});
}

void flushStep() {
  if (!lastStepSent && lastStep[0] != '\0') noteStep(lastStep, true);
}

bool ChannelReader::feed(const char* bytes, size_t size, const Handler& handler) {
  while (!forged_ && size > 0) {
    const char* end = static_cast<const char*>(std::memchr(bytes, '\n', size));
    const size_t upTo = end == nullptr ? size : static_cast<size_t>(end - bytes);
    // Checked before the append, so a line without an end cannot grow the buffer past the limit.
    if (partial_.size() + upTo > kLongestMessage) {
      forged_ = true;
      break;
    }
    partial_.append(bytes, upTo);
    if (end == nullptr) break;
    bytes += upTo + 1;
    size -= upTo + 1;
    const std::string text = std::move(partial_);
    partial_.clear();
    if (!line(text, handler)) forged_ = true;
  }
  return !forged_;
}

bool ChannelReader::line(const std::string& text, const Handler& handler) {
  // "@@tag ... \t<number>\t<seal>": the seal covers everything before its tab.
  const size_t sealAt = text.rfind('\t');
  if (text.rfind(kMark, 0) != 0 || sealAt == std::string::npos || text.size() - sealAt - 1 != 2 * kSealBytes)
    return false;
  char expected[2 * kSealBytes];
  sealOf(sealer_, text.data(), sealAt, expected);
  if (std::memcmp(expected, text.data() + sealAt + 1, sizeof expected) != 0) return false;
  // The number is compared as text, so "07" does not pass for 7; a repeated, skipped or reordered
  // message fails here even with a good seal.
  const size_t numberAt = text.rfind('\t', sealAt - 1);
  if (numberAt == std::string::npos || text.substr(numberAt + 1, sealAt - numberAt - 1) != std::to_string(next_))
    return false;
  ++next_;
  // Takes what lies between the mark and the number: of "@@step\tabc\t4\t<seal>" that is
  // "step\tabc", whose first field, the tag, is then dropped.
  std::vector<std::string> fields = splitFields(std::string_view(text).substr(sizeof kMark - 1, numberAt - (sizeof kMark - 1)));
  Tag tag;
  if (!tagFromName(fields[0], tag)) return false;
  fields.erase(fields.begin());
  handler(tag, fields);
  return true;
}
