/*
 * Encodes a small indexed picture and takes the PNG bytes apart again. wordAt reads the big-endian
 * numbers, chunksOf uses them to step from chunk to chunk and check each CRC, and the first test
 * then compares the header, palette and inflated rows. The second test holds base64Of to known
 * texts for lengths that leave 0, 1 and 2 bytes over after whole groups of three.
 */
#include "demo/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace png_test {
namespace {
uint32_t wordAt(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The cast through uint8_t stops a byte such as 0xFF from being sign-extended and flooding the
  // upper bits.
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s.at(at + i));
  return v;
}

struct Chunk {
  std::string type, data;
};

// Every chunk after the signature, each checked against its CRC.
std::vector<Chunk> chunksOf(const std::string& png) {
  std::vector<Chunk> chunks;
  // A chunk takes 12 bytes besides its data: length, type and CRC, 4 each. The walk starts after
  // the 8-byte signature.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t size = wordAt(png, at);
    // The CRC covers type and data but not the length, so both are cut out together.
    const std::string typed = png.substr(at + 4, 4 + size);
    EXPECT_EQ(wordAt(png, at + 8 + size),
              crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())))
        << typed.substr(0, 4);
    chunks.push_back({typed.substr(0, 4), typed.substr(4)});
    at += 12 + size;
  }
  return chunks;
}

TEST(Png, AnIndexedPictureReadsBackRowByRow) {
  IndexedImage image;
  image.width = 3;
  image.height = 2;
  image.pixels = {0, 1, 0, 1, 1, 0};
  image.palette = {{0, 0, 0}, {255, 128, 1}};
  const std::string png = pngOf(image);
  ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  const std::vector<Chunk> chunks = chunksOf(png);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(wordAt(chunks[0].data, 0), 3u);
  EXPECT_EQ(wordAt(chunks[0].data, 4), 2u);
  // Bit depth 8, colour type 3 (palette), then zeros for compression, filter and interlace. The
  // explicit length keeps the zero bytes in the string.
  EXPECT_EQ(chunks[0].data.substr(8), std::string("\x08\x03\x00\x00\x00", 5));
  EXPECT_EQ(chunks[1].type, "PLTE");
  EXPECT_EQ(chunks[1].data, std::string("\x00\x00\x00\xff\x80\x01", 6));
  EXPECT_EQ(chunks[2].type, "IDAT");
  std::string rows(8, '\x7f');
  uLongf size = static_cast<uLongf>(rows.size());
  ASSERT_EQ(
      uncompress(reinterpret_cast<Bytef*>(rows.data()), &size, reinterpret_cast<const Bytef*>(chunks[2].data.data()),
                 static_cast<uLong>(chunks[2].data.size())),
      Z_OK);
  // Each row is a filter byte of 0 and three indices, so two rows make 8 bytes.
  EXPECT_EQ(rows.substr(0, size), std::string("\x00\x00\x01\x00\x00\x01\x01\x00", 8));
  EXPECT_EQ(chunks[3].type, "IEND");
  EXPECT_TRUE(chunks[3].data.empty());
}

TEST(Png, Base64PadsTheLastGroup) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                                                       {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64Of(bytes), text) << text;
}
}  // namespace
}  // namespace png_test
