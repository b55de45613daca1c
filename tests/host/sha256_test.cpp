// The hash a report gives for the library file: the published test vectors,
// and a file read in pieces that cross block boundaries.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "host/loading/sha256.h"

namespace {

struct Vector {
  const char* what;
  std::string message;
  const char* digest;
};

const Vector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits: the length spills into a second block", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"896 bits", "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"exactly one block", std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
    {"55 bytes: the padding fits the block", std::string(55, 'a'),
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"56 bytes: the padding needs a second block", std::string(56, 'a'),
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
};

TEST(Sha256, PublishedVectors) {
  for (const Vector& v : kVectors) EXPECT_EQ(sha256OfBytes(v.message), v.digest) << v.what;
}

TEST(Sha256, FileHashIsTheHashOfItsBytesAndEmptyWhenUnreadable) {
  const std::string path = ::testing::TempDir() + "sha256_test_file.bin";
  // Longer than the read buffer, its end not on a block boundary, bytes a text read would change.
  const std::string bytes = std::string(70000, 'a') + std::string("\0\r\n\x1A", 4);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  EXPECT_EQ(fileSha256(path), sha256OfBytes(bytes));
  std::remove(path.c_str());
  EXPECT_EQ(fileSha256(path), "");
}

// RFC 4231: a short key, and one longer than a block, which is hashed first;
// a message longer than a block. A key's object signs any number of messages.
TEST(HmacSha256, PublishedVectors) {
  struct Case {
    std::string key, message, mac;
  };
  const Case cases[] = {
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  const auto hex = [](const uint8_t* mac) {
    std::string text;
    for (int i = 0; i < 32; ++i) text += fmt::format("{:02x}", mac[i]);
    return text;
  };
  for (const Case& c : cases) {
    const auto* key = reinterpret_cast<const uint8_t*>(c.key.data());
    uint8_t mac[32];
    hmacSha256(key, c.key.size(), c.message.data(), c.message.size(), mac);
    EXPECT_EQ(hex(mac), c.mac) << c.message;
    const HmacSha256 signer(key, c.key.size());
    for (int time = 0; time < 2; ++time) {
      signer.sign(c.message.data(), c.message.size(), mac);
      EXPECT_EQ(hex(mac), c.mac) << c.message << ", signed a second time: " << time;
    }
  }
}

}  // namespace
