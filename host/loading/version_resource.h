#pragma once
// The version resource of a PE32 file, read from its bytes as the export
// table is: the numbers of its fixed part and the texts of its first string
// table. The bytes are untrusted; every offset and length is checked
// against the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct VersionResource {
  using Number = std::array<uint16_t, 4>;  // most significant part first

  bool present = false;     // false: the file has none
  bool hasNumbers = false;  // the fixed part, which a resource may leave out
  Number fileVersion{}, productVersion{};
  // UTF-8, in the order of the file; of a key given twice, the first.
  std::vector<std::pair<std::string, std::string>> strings;

  // The text given for `key`; empty when there is none.
  std::string text(const std::string& key) const;
};

// "1.0.0.0"
std::string versionText(const VersionResource::Number& number);

// Answers "" when the file was read, whether it has a version resource or
// not, else one phrase saying what is wrong; `version` is then empty.
std::string readPeVersion(const uint8_t* data, size_t size, VersionResource& version);
