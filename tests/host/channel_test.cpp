// The channel between a child and modhost: what the child sends arrives
// whole and in order; a line in its form with another key, a line sent
// again, one out of order and one cut short end it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "host/isolation/data_stream.h"
#include "host/isolation/protocol_messages.h"
#include "host/isolation/protocol.h"
#include "host/isolation/sample_ring.h"

namespace {

// What the child side writes for `send`, under `key`, as bytes.
std::string sentBytes(const ChannelKey& key, void (*send)()) {
#if defined(_WIN32)
  HANDLE readEnd, writeEnd;
  // Nothing reads until send() has returned, so the pipe has to hold everything sent; a 1 MiB
  // buffer is asked for.
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 20)) return "";
  openChannel(key, reinterpret_cast<intptr_t>(writeEnd));
  send();
  // Closed before reading: while a write end is open, the loop below would wait for more bytes and
  // never see the end.
  CloseHandle(writeEnd);
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(readEnd);
#else
  int fds[2];
  if (pipe(fds) != 0) return "";
  openChannel(key, fds[1]);
  send();
  // As on Windows, read() answers 0 only once the write end is closed.
  close(fds[1]);
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
#endif
  return bytes;
}

// The text field holds a tab, a line end and a backslash, which must survive a form that is itself
// made of lines and tabs; the last field is empty.
void twoMessages() {
  sendMessage(Tag::Begin, {"exports.present"});
  sendMessage(Tag::Result, {"exports.present", "pass", "12", "a\ttab, a\nline end and a \\ backslash", ""});
}

// Bytes count up from the seed, so keyOf(1) and keyOf(2) differ at each position.
ChannelKey keyOf(uint8_t seed) {
  ChannelKey key;
  for (size_t i = 0; i < kKeySize; ++i) key.bytes[i] = static_cast<uint8_t>(seed + i);
  return key;
}

struct Read {
  bool ok;
  std::vector<std::string> tags;
};

// Fed in pieces of `piece` bytes.
Read readAll(const ChannelKey& key, const std::string& bytes, size_t piece) {
  ChannelReader reader(key);
  Read got{true, {}};
  // The last piece is cut to the bytes left, so a piece larger than the whole feeds it in one go.
  for (size_t at = 0; at < bytes.size(); at += piece)
    reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at), [&](Tag tag, const std::vector<std::string>& fields) {
    got.tags.push_back(tagName(tag));
    if (tag == Tag::Result) {
      EXPECT_EQ(fields.at(3), "a\ttab, a\nline end and a \\ backslash");
    }
  });
  got.ok = reader.finish();
  return got;
}

TEST(Channel, TakesTheChildsMessagesAndNothingElse) {
  const ChannelKey key = keyOf(1);
  const std::string sent = sentBytes(key, twoMessages);
  // Without a line end, npos + 1 wraps to 0, which the assertion below catches.
  const size_t firstEnd = sent.find('\n') + 1;
  ASSERT_GT(firstEnd, 0u);
  const std::string first = sent.substr(0, firstEnd), second = sent.substr(firstEnd);
  struct Case {
    const char* what;
    ChannelKey key;
    std::string bytes;
    bool ok;
    size_t taken;  // messages handed on before the end
    size_t piece = 1 << 20;
  };
  // Messages accepted before the fault still count as taken: a repeated first line gives 1, as
  // does a second line without its last byte, but a wrong start gives 0 even when valid lines
  // follow.
  const Case cases[] = {
      {"as sent", key, sent, true, 2},
      {"in pieces of one byte", key, sent, true, 2, 1},
      {"under another key", keyOf(2), sent, false, 0},
      {"a message again", key, first + first + second, false, 1},
      {"out of order", key, second + first, false, 0},
      {"cut short", key, sent.substr(0, sent.size() - 1), false, 1},
      {"a line in the same form, sealed with nothing", key,
       "@@begin\texports.present\t0\t0123456789abcdef0123456789abcdef\n", false, 0},
      {"another line before them", key, "hello\n" + sent, false, 0},
  };
  for (const Case& c : cases) {
    const Read got = readAll(c.key, c.bytes, c.piece);
    EXPECT_EQ(got.ok, c.ok) << c.what;
    EXPECT_EQ(got.tags.size(), c.taken) << c.what;
  }
}

// Bytes for a parent's output, line ends and tabs among them, over more than one slot.
std::string payload() {
  std::string bytes;
  for (size_t i = 0; i < 2 * kRingSlotBytes + 70000; ++i) bytes += static_cast<char>("\n\t@\\x\0"[i % 6] + i / 6 % 3);
  return bytes;
}

void sendPayload() {
  DataSender sender(3);
  const std::string bytes = payload();
  sender.write(bytes.data(), 1000);
  sender.write(bytes.data() + 1000, bytes.size() - 1000);
  sender.end();
}

// What the parent makes of a stream: its bytes, and whether its sealed end agrees.
struct Streamed {
  bool channelWhole = false, endAgrees = false;
  std::string bytes;
};

Streamed readStream(const ChannelKey& key, const std::string& sent, size_t piece, SampleRing& ring) {
  ChannelReader reader(key);
  DataCheck check;
  Streamed got;
  std::string slot;
  for (size_t at = 0; at < sent.size(); at += piece)
    reader.feed(sent.data() + at, std::min(piece, sent.size() - at), [&](Tag tag, const std::vector<std::string>& fields) {
      const std::optional<ChildMessage> m = decodeMessage(tag, fields);
      ASSERT_TRUE(m.has_value()) << tagName(tag);
      if (const auto* data = std::get_if<DataMessage>(&*m)) {
        EXPECT_EQ(data->stream, 3);
        ASSERT_TRUE(ring.take(static_cast<size_t>(data->bytes), slot));
        got.bytes += slot;
        check.take(slot);
      } else if (const auto* end = std::get_if<DataEndMessage>(&*m)) {
        got.endAgrees = check.agrees(*end);
      }
    });
  got.channelWhole = reader.finish();
  return got;
}

TEST(Channel, DataComesThroughTheRingAsSentAndItsSealedEndFindsAnyLoss) {
  const ChannelKey key = keyOf(3);
  struct Case {
    const char* what;
    size_t piece;
    bool parentAhead;  // a slot taken before the child's first: each message then gets the next one's bytes
    bool endAgrees;
  } cases[] = {
      {"as sent", 1 << 20, false, true},
      {"in pieces of 7 bytes", 7, false, true},
      {"the parent a slot ahead of the child", 1 << 20, true, false},
  };
  for (const Case& c : cases) {
    SampleRing ring;
    ASSERT_TRUE(ring.ok());
    useSampleRing(&ring);
    std::string sent = sentBytes(key, sendPayload);
    useSampleRing(nullptr);
    if (c.parentAhead) {
      std::string skipped;
      ASSERT_TRUE(ring.take(1, skipped));
    }
    const Streamed got = readStream(key, sent, c.piece, ring);
    EXPECT_TRUE(got.channelWhole) << c.what;
    EXPECT_EQ(got.endAgrees, c.endAgrees) << c.what;
    if (c.endAgrees) {
      EXPECT_EQ(got.bytes, payload()) << c.what;
    }
  }
}

// The slot a put fills, by its number: every byte of it.
std::string slotFill(uint32_t n) { return std::string(kRingSlotBytes, static_cast<char>('a' + n % 26)); }

TEST(SampleRing, ThePartsComeInOrderWhileTheChildWaitsForFreeSlots) {
  SampleRing ring;
  ASSERT_TRUE(ring.ok());
  constexpr uint32_t kPuts = 8 * kRingSlots + 1;
  std::vector<std::string> fills;
  for (uint32_t n = 0; n < kPuts; ++n) fills.push_back(slotFill(n));
  std::atomic<uint32_t> told{0};  // as the child's Data messages would
  std::thread child([&] {
    for (uint32_t n = 0; n < kPuts; ++n) {
      ring.put(fills[n].data(), kRingSlotBytes);
      told.store(n + 1);
    }
  });
  // The parent lets the child fill the ring first, then takes its time: a
  // child that did not wait for a free slot would get further ahead than the
  // ring holds, and overwrite slots not yet taken.
  while (told.load() < kRingSlots) {
  }
  std::string bytes;
  uint32_t inOrder = 0, furthestAhead = 0;
  for (uint32_t n = 0; n < kPuts; ++n) {
    while (told.load() <= n) {
    }
    inOrder += ring.take(kRingSlotBytes, bytes) && bytes == fills[n];
    furthestAhead = std::max(furthestAhead, told.load() - n);
  }
  child.join();
  EXPECT_EQ(inOrder, kPuts);
  EXPECT_LE(furthestAhead, kRingSlots + 1);
}

TEST(SampleRing, TakesNoSizeASlotCannotHold) {
  SampleRing ring;
  ASSERT_TRUE(ring.ok());
  ring.put("abc", 3);
  std::string bytes = "kept";
  for (size_t size : {size_t{0}, kRingSlotBytes + 1, size_t{0xFFFFFFFFu}}) {
    EXPECT_FALSE(ring.take(size, bytes)) << size;
    EXPECT_EQ(bytes, "kept") << size;
  }
  ASSERT_TRUE(ring.take(3, bytes));
  EXPECT_EQ(bytes, "abc");
}

TEST(Channel, EachKeyIsNew) {
  const ChannelKey a = freshKey(), b = freshKey();
  // Compared with an explicit length, because a key may contain zero bytes.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(a.bytes), kKeySize),
            std::string(reinterpret_cast<const char*>(b.bytes), kKeySize));
}

}  // namespace
