#pragma once
// A picture of palette indices as PNG bytes: small enough to embed in a page.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;                  // row after row, top first
  std::vector<std::array<uint8_t, 3>> palette;  // at most 256 colours
};
// Empty when zlib fails (out of memory).
std::string pngOf(const IndexedImage& image);
std::string base64Of(const std::string& bytes);
