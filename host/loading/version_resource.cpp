// The version resource: resource type 16, its first name, that name's first
// language, and in the data found there the VS_VERSIONINFO tree of blocks.
// The walk goes exactly as deep as what it looks for (type, name, language;
// then the root, StringFileInfo, its first table, the strings) and never
// recurses, so no nesting or loop in the file can take it further.
#include "host/loading/version_resource.h"

#include <set>

#include "host/loading/pe_image.h"

namespace {

constexpr uint32_t kResourceDirectory = 2, kVersionType = 16, kSubdirectory = 0x80000000;
constexpr uint64_t kTableSize = 16, kEntrySize = 8, kDataEntrySize = 16;
constexpr uint64_t kBlockHeaderSize = 6, kFixedSize = 52;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint16_t kTextValue = 1;  // a value counted in UTF-16 units, not bytes

std::string brokenResource(const std::string& what) { return "broken version resource: " + what; }

void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One block of the tree: its key, its value and where its children start.
struct Block {
  std::string key;
  uint64_t end = 0, valueAt = 0, valueSize = 0, childrenAt = 0;
};

class VersionReader {
 public:
  VersionReader(const uint8_t* data, size_t size) : image_(data, size), file_(image_.file()) {}

  std::string read(VersionResource& version) {
    if (std::string why = image_.read(); !why.empty()) return why;
    uint64_t size = 0;
    if (!image_.directory(kResourceDirectory, base_, size) || (base_ == 0 && size == 0)) return "";
    bool found = false;
    uint32_t value = 0;
    if (std::string why = entry(0, "the resource directory", true, found, value); !why.empty() || !found) return why;
    if (!(value & kSubdirectory)) return brokenResource("its type is not a directory");
    if (std::string why = entry(value & ~kSubdirectory, "its name directory", false, found, value); !why.empty())
      return why;
    if (!(value & kSubdirectory)) return brokenResource("its name is not a directory");
    if (std::string why = entry(value & ~kSubdirectory, "its language directory", false, found, value); !why.empty())
      return why;
    if (value & kSubdirectory) return brokenResource("a directory stands where its data belongs");
    uint64_t at = 0;
    if (!image_.toOffset(base_ + value, kDataEntrySize, at))
      return brokenResource("its data entry lies outside the file's sections");
    const uint64_t dataRva = file_.u32(at), dataSize = file_.u32(at + 4);
    if (!image_.toOffset(dataRva, dataSize, at)) return brokenResource("its data lies outside the file's sections");
    return readInfo(at, dataSize, version);
  }

 private:
  // In the directory table `offset` bytes into the resources, the entry of
  // the version type (`versionType`, which may be missing) or the first.
  std::string entry(uint64_t offset, const std::string& what, bool versionType, bool& found, uint32_t& value) const {
    uint64_t at = 0;
    if (!image_.toOffset(base_ + offset, kTableSize, at)) return brokenResource(what + " lies outside the file's sections");
    const uint64_t named = file_.u16(at + 12), count = named + file_.u16(at + 14);
    if (!image_.toOffset(base_ + offset, kTableSize + kEntrySize * count, at))
      return brokenResource(what + " lies outside the file's sections");
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t e = at + kTableSize + kEntrySize * i;
      // Entries named by text come first; the type is a number.
      if (versionType && (i < named || file_.u32(e) != kVersionType)) continue;
      found = true;
      value = file_.u32(e + 4);
      return "";
    }
    found = false;
    return versionType ? "" : brokenResource(what + " is empty");
  }

  // Blocks are aligned to 4 bytes from the start of the data.
  uint64_t aligned(uint64_t at) const { return start_ + ((at - start_ + 3) & ~uint64_t{3}); }

  // UTF-16LE from `at` up to a zero unit or `end`, as UTF-8; a lone surrogate is U+FFFD.
  std::string utf8(uint64_t at, uint64_t end) const {
    std::string out;
    for (; end - at >= 2; at += 2) {
      uint32_t c = file_.u16(at);
      if (c == 0) break;
      if (c >= 0xD800 && c < 0xDC00 && end - at >= 4 && file_.u16(at + 2) >= 0xDC00 && file_.u16(at + 2) < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (file_.u16(at + 2) - 0xDC00);
        at += 2;
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
      appendUtf8(out, c);
    }
    return out;
  }

  // The block at `at`, which must end by `limit`.
  std::string block(uint64_t at, uint64_t limit, Block& b) const {
    if (at > limit || limit - at < kBlockHeaderSize) return brokenResource("a block runs past what holds it");
    const uint64_t length = file_.u16(at), valueLength = file_.u16(at + 2), type = file_.u16(at + 4);
    if (length < kBlockHeaderSize) return brokenResource("a block of " + std::to_string(length) + " bytes");
    if (length > limit - at) return brokenResource("a block runs past what holds it");
    b.end = at + length;
    uint64_t keyEnd = at + kBlockHeaderSize;
    for (;; keyEnd += 2) {
      if (b.end - keyEnd < 2) return brokenResource("a key runs past its block");
      if (file_.u16(keyEnd) == 0) break;
    }
    b.key = utf8(at + kBlockHeaderSize, keyEnd);
    b.valueSize = type == kTextValue ? 2 * valueLength : valueLength;
    b.valueAt = b.valueSize == 0 ? keyEnd + 2 : aligned(keyEnd + 2);
    if (b.valueAt > b.end || b.valueSize > b.end - b.valueAt) return brokenResource("a value runs past its block");
    b.childrenAt = aligned(b.valueAt + b.valueSize);
    return "";
  }

  std::string children(const Block& parent, std::vector<Block>& out) const {
    for (uint64_t at = parent.childrenAt; at < parent.end; at = aligned(out.back().end)) {
      out.emplace_back();
      if (std::string why = block(at, parent.end, out.back()); !why.empty()) return why;
    }
    return "";
  }

  VersionResource::Number number(uint64_t at) const {
    const uint32_t high = file_.u32(at), low = file_.u32(at + 4);
    return {static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high), static_cast<uint16_t>(low >> 16),
            static_cast<uint16_t>(low)};
  }

  std::string readInfo(uint64_t at, uint64_t size, VersionResource& version) {
    start_ = at;
    Block root;
    if (std::string why = block(at, at + size, root); !why.empty()) return why;
    if (root.key != "VS_VERSION_INFO") return brokenResource("it does not start with VS_VERSION_INFO");
    if (root.valueSize != 0) {
      if (root.valueSize < kFixedSize)
        return brokenResource("its fixed part is " + std::to_string(root.valueSize) + " bytes, not 52");
      if (file_.u32(root.valueAt) != kFixedSignature) return brokenResource("its fixed part has the wrong signature");
      version.hasNumbers = true;
      version.fileVersion = number(root.valueAt + 8);
      version.productVersion = number(root.valueAt + 16);
    }
    std::vector<Block> parts, tables, strings;
    if (std::string why = children(root, parts); !why.empty()) return why;
    for (const Block& part : parts) {
      if (part.key != "StringFileInfo") continue;
      if (std::string why = children(part, tables); !why.empty()) return why;
      if (tables.empty()) break;
      if (std::string why = children(tables.front(), strings); !why.empty()) return why;
      std::set<std::string> seen;
      for (const Block& s : strings)
        if (seen.insert(s.key).second) version.strings.push_back({s.key, utf8(s.valueAt, s.valueAt + s.valueSize)});
      break;
    }
    version.present = true;
    return "";
  }

  PeImage image_;
  const ByteView& file_;
  uint64_t base_ = 0;   // the RVA of the resource directory
  uint64_t start_ = 0;  // the file offset of the version data
};

}  // namespace

std::string VersionResource::text(const std::string& key) const {
  for (const auto& [k, value] : strings)
    if (k == key) return value;
  return "";
}

std::string versionText(const VersionResource::Number& number) {
  return std::to_string(number[0]) + "." + std::to_string(number[1]) + "." + std::to_string(number[2]) + "." +
         std::to_string(number[3]);
}

std::string readPeVersion(const uint8_t* data, size_t size, VersionResource& version) {
  version = VersionResource{};
  const std::string why = VersionReader(data, size).read(version);
  if (!why.empty()) version = VersionResource{};
  return why;
}
