#pragma once
// The headers and the section table of a PE32 file, read from untrusted
// bytes: what the readers of its directories (the exports, the version
// resource) start from. An RVA maps to the file as the system loader maps
// it, and only where it lies whole within one section's bytes in the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/loading/byte_view.h"

class PeImage {
 public:
  PeImage(const uint8_t* data, size_t size) : file_(data, size) {}

  // Reads the headers and the section table: "" or one phrase saying what is wrong.
  std::string read();
  // Whether the file says it is PE for 32-bit x86, without reading further.
  bool isI386() const;

  const ByteView& file() const { return file_; }
  // Data directory `index`; false when the optional header holds none that far.
  bool directory(uint32_t index, uint64_t& rva, uint64_t& size) const;
  // The file offset of `length` bytes at an RVA, when they lie in one
  // section's file image; `end`, where that image ends in the file.
  bool toOffset(uint64_t rva, uint64_t length, uint64_t& offset, uint64_t* end = nullptr) const;

 private:
  struct Section {
    uint64_t address, size, rawOffset;
  };

  std::string header(uint64_t& at) const;
  std::string readSections(uint64_t at, uint64_t count);

  ByteView file_;
  uint64_t optional_ = 0, optionalSize_ = 0;
  std::vector<Section> sections_;
};
