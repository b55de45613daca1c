/*
 * Builds a PNG in memory by appending chunks to a string in the order the format asks for: header,
 * palette, zlib-packed rows, end. A separate function turns bytes into Base64 text.
 */
#include "demo/png.h"

#include <zlib.h>

namespace {
// Highest byte first, as PNG wants: 0x01020304 is written as 01 02 03 04.
void putWord(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void putChunk(std::string& out, const char* type, const std::string& data) {
  putWord(out, static_cast<uint32_t>(data.size()));
  // The checksum covers the type and the data, but the length written before counts the data
  // alone.
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  putWord(out, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}
}  // namespace

std::string pngOf(const IndexedImage& image) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  putWord(header, static_cast<uint32_t>(image.width));
  putWord(header, static_cast<uint32_t>(image.height));
  // The explicit 5 is needed, since a plain conversion would stop at the first zero byte.
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits of palette index, deflate, no interlace
  putChunk(out, "IHDR", header);
  std::string palette;
  for (const auto& rgb : image.palette) palette.append(rgb.begin(), rgb.end());
  putChunk(out, "PLTE", palette);
  // Each row unfiltered (filter byte 0): a palette picture compresses best so.
  std::string rows;
  // Reads width * height pixels, so the image must hold at least that many.
  for (int y = 0; y < image.height; ++y) {
    rows.push_back('\0');
    rows.append(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width,
                image.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * image.width);
  }
  // Room for the worst case; compress2 then sets `size` to what it used, and the string is cut to
  // it.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
                static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
    return "";
  packed.resize(size);
  putChunk(out, "IDAT", packed);
  putChunk(out, "IEND", "");
  return out;
}

std::string base64Of(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, read as four digits of 6 bits. Missing bytes count as zero and
    // their digits become '=': "Ma" gives "TWE=". The cast keeps bytes above 0x7f from spreading
    // their sign into the higher bits.
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}
