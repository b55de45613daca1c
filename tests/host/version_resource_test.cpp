// The version resource reader on a small PE file built here: its resource
// directory (type, name, language, data entry) and its tree of blocks, with
// strings whose lengths leave them unaligned, as compilers write them. On
// Windows also the files the build makes, read as modhost reads a library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/loading/library_file.h"
#include "host/loading/version_resource.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
void pad4(Bytes& b) { b.resize((b.size() + 3) & ~size_t{3}); }
void appendUtf16(Bytes& b, std::u16string_view text) {
  for (char16_t c : text) b.insert(b.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  b.insert(b.end(), {0, 0});
}

// One block: header, key, value and children, each part aligned to 4 bytes
// from the block's start; its length ends with its last part, unpadded.
Bytes block(std::u16string_view key, uint16_t type, uint16_t valueLength, const Bytes& value,
            const std::vector<Bytes>& children = {}) {
  Bytes b(6);
  appendUtf16(b, key);
  if (!value.empty()) {
    pad4(b);
    b.insert(b.end(), value.begin(), value.end());
  }
  for (const Bytes& child : children) {
    pad4(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  put16(b, 0, static_cast<uint16_t>(b.size()));
  put16(b, 2, valueLength);
  put16(b, 4, type);
  return b;
}
Bytes text(std::u16string_view key, std::u16string_view value) {
  Bytes v;
  appendUtf16(v, value);
  return block(key, 1, static_cast<uint16_t>(value.size() + 1), v);
}

Bytes fixedPart() {
  Bytes f(52);
  put32(f, 0, 0xFEEF04BD);
  put32(f, 4, 0x10000);
  put32(f, 8, 1 << 16 | 2);   // file version 1.2.3.4
  put32(f, 12, 3 << 16 | 4);
  put32(f, 16, 5 << 16 | 6);  // product version 5.6.7.8
  put32(f, 20, 7 << 16 | 8);
  return f;
}

Bytes versionInfo(bool withFixedPart = true) {
  const Bytes fixed = withFixedPart ? fixedPart() : Bytes{};
  const Bytes strings = block(u"StringFileInfo", 1, 0, {},
                              {block(u"040904B0", 1, 0, {},
                                     {text(u"FileDescription", u"W\u00e4rpel \u2248 \U0001D11E"),
                                      text(u"FileVersion", u"1.2.3"), text(u"Lone", u"a\xD800z"),
                                      text(u"OriginalFilename", u"NQ_Warpel.sep"), text(u"FileVersion", u"9")})});
  const Bytes translation = block(u"VarFileInfo", 1, 0, {}, {block(u"Translation", 0, 4, {9, 4, 0xB0, 4})});
  return block(u"VS_VERSION_INFO", 0, static_cast<uint16_t>(fixed.size()), fixed, {strings, translation});
}

// Where things are in the file pe() builds.
constexpr size_t kOptional = 0x58, kResources = 0x200, kRva = 0x1000;
constexpr size_t kTypeEntry = kResources + 0x10, kNameTable = kResources + 0x18, kNameEntry = kResources + 0x28,
                 kLanguageEntry = kResources + 0x40, kDataEntry = kResources + 0x48, kInfo = kResources + 0x58;

// A PE32 file with one section, .rsrc, holding the version resource.
Bytes pe(const Bytes& info) {
  Bytes f(kInfo + info.size());
  put16(f, 0, 0x5A4D);
  put32(f, 0x3C, 0x40);
  put32(f, 0x40, 0x00004550);
  put16(f, 0x44, 0x14C);
  put16(f, 0x46, 1);
  put16(f, 0x54, 0xE0);
  put16(f, kOptional, 0x10B);
  put32(f, kOptional + 92, 16);
  const uint32_t size = static_cast<uint32_t>(f.size() - kResources);
  put32(f, kOptional + 96 + 16, kRva);
  put32(f, kOptional + 96 + 20, size);
  const size_t section = kOptional + 0xE0;
  put32(f, section + 8, size);
  put32(f, section + 12, kRva);
  put32(f, section + 16, size);
  put32(f, section + 20, kResources);
  // Type 16, name 1, language 0x409: one entry each, by number.
  for (const auto& [table, id, value] : {std::tuple{kResources, 16u, 0x80000018u}, std::tuple{kNameTable, 1u, 0x80000030u},
                                         std::tuple{kResources + 0x30, 0x409u, 0x48u}}) {
    put16(f, table + 14, 1);
    put32(f, table + 16, id);
    put32(f, table + 20, value);
  }
  put32(f, kDataEntry, kRva + 0x58);
  put32(f, kDataEntry + 4, static_cast<uint32_t>(info.size()));
  std::copy(info.begin(), info.end(), f.begin() + kInfo);
  return f;
}

// The file offset of the last block with this key.
size_t lastBlockOf(const Bytes& f, std::u16string_view key) {
  Bytes needle;
  appendUtf16(needle, key);
  return static_cast<size_t>(std::find_end(f.begin(), f.end(), needle.begin(), needle.end()) - f.begin()) - 6;
}

std::string read(const Bytes& f, VersionResource& version) { return readPeVersion(f.data(), f.size(), version); }

TEST(VersionResource, NumbersAndStringsOfTheFirstTable) {
  VersionResource v;
  ASSERT_EQ(read(pe(versionInfo()), v), "");
  EXPECT_TRUE(v.present);
  EXPECT_TRUE(v.hasNumbers);
  EXPECT_EQ(versionText(v.fileVersion), "1.2.3.4");
  EXPECT_EQ(versionText(v.productVersion), "5.6.7.8");
  // UTF-8 however many units a character takes; a lone surrogate is U+FFFD; a key given twice keeps its first.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"FileDescription", "W\xC3\xA4rpel \xE2\x89\x88 \xF0\x9D\x84\x9E"},
      {"FileVersion", "1.2.3"},
      {"Lone", "a\xEF\xBF\xBDz"},
      {"OriginalFilename", "NQ_Warpel.sep"}};
  EXPECT_EQ(v.strings, expected);
  EXPECT_EQ(v.text("OriginalFilename"), "NQ_Warpel.sep");
  EXPECT_EQ(v.text("ProductName"), "");
}

TEST(VersionResource, FixedPartMayBeLeftOut) {
  VersionResource v;
  ASSERT_EQ(read(pe(versionInfo(false)), v), "");
  EXPECT_TRUE(v.present);
  EXPECT_FALSE(v.hasNumbers);
  EXPECT_EQ(v.text("FileVersion"), "1.2.3");
}

// No resources, or resources without a version: none, and no complaint.
TEST(VersionResource, NoneIsNoFault) {
  const Bytes intact = pe(versionInfo());
  for (const auto& [name, change] : std::vector<std::pair<const char*, std::function<void(Bytes&)>>>{
           {"no resource directory", [](Bytes& f) { put32(f, kOptional + 96 + 16, 0), put32(f, kOptional + 96 + 20, 0); }},
           {"fewer data directories", [](Bytes& f) { put32(f, kOptional + 92, 2); }},
           {"another type", [](Bytes& f) { put32(f, kTypeEntry, 3); }}}) {
    SCOPED_TRACE(name);
    Bytes f = intact;
    change(f);
    VersionResource v;
    EXPECT_EQ(read(f, v), "");
    EXPECT_FALSE(v.present);
  }
}

// Each damage gives its phrase and an empty resource, never a read outside the bytes.
TEST(VersionResource, DamageIsOnePhrase) {
  const Bytes intact = pe(versionInfo());
  // The last string, the second FileVersion: what a fault in it would leave unread is not read anyway.
  const size_t root = kInfo, stringFileInfo = lastBlockOf(intact, u"StringFileInfo"),
               fileVersion = lastBlockOf(intact, u"FileVersion");
  const std::string b = "broken version resource: ";
  const std::vector<std::tuple<const char*, std::function<void(Bytes&)>, std::string>> cases = {
      {"cut short", [](Bytes& f) { f.resize(kResources + 0x40); }, "file cut short: section 0 ends past the end of the file"},
      {"not a PE file", [](Bytes& f) { put16(f, 0, 0x457F); }, "not a PE file"},
      {"type not a directory", [](Bytes& f) { put32(f, kTypeEntry + 4, 0x48); }, b + "its type is not a directory"},
      {"directory past the end", [](Bytes& f) { put32(f, kTypeEntry + 4, 0xFFFFFFF0); },
       b + "its name directory lies outside the file's sections"},
      {"more entries than bytes", [](Bytes& f) { put16(f, kNameTable + 14, 0xFFFF); },
       b + "its name directory lies outside the file's sections"},
      {"empty name directory", [](Bytes& f) { put16(f, kNameTable + 14, 0); }, b + "its name directory is empty"},
      {"a name that is data", [](Bytes& f) { put32(f, kNameEntry + 4, 0x48); }, b + "its name is not a directory"},
      {"a name directory that holds itself", [](Bytes& f) { put32(f, kNameEntry + 4, 0x80000018); },
       b + "a directory stands where its data belongs"},
      {"a language back to the root", [](Bytes& f) { put32(f, kLanguageEntry + 4, 0x80000000); },
       b + "a directory stands where its data belongs"},
      {"data entry past the end", [](Bytes& f) { put32(f, kLanguageEntry + 4, 0x7FFFFFF8); },
       b + "its data entry lies outside the file's sections"},
      {"data size that wraps", [](Bytes& f) { put32(f, kDataEntry + 4, 0xFFFFFFFF); },
       b + "its data lies outside the file's sections"},
      {"data address that wraps", [](Bytes& f) { put32(f, kDataEntry, 0xFFFFFFF0), put32(f, kDataEntry + 4, 0x20); },
       b + "its data lies outside the file's sections"},
      {"root longer than its data", [](Bytes& f) { put32(f, kDataEntry + 4, 64); }, b + "a block runs past what holds it"},
      {"data too short for a block", [](Bytes& f) { put32(f, kDataEntry + 4, 4); }, b + "a block runs past what holds it"},
      {"another root", [](Bytes& f) { f[kInfo + 6] = 'W'; }, b + "it does not start with VS_VERSION_INFO"},
      {"short fixed part", [](Bytes& f) { put16(f, kInfo + 2, 51); }, b + "its fixed part is 51 bytes, not 52"},
      {"wrong signature", [](Bytes& f) { put32(f, kInfo + 40, 0xFEEF04BE); }, b + "its fixed part has the wrong signature"},
      {"block of no bytes", [=](Bytes& f) { put16(f, stringFileInfo, 0); }, b + "a block of 0 bytes"},
      {"child longer than its parent", [=](Bytes& f) { put16(f, stringFileInfo, 0xFFF0); },
       b + "a block runs past what holds it"},
      {"key cut by its block", [=](Bytes& f) { put16(f, fileVersion, 10); }, b + "a key runs past its block"},
      // The key ends 2 bytes short of a 4-byte boundary: its value starts past the block's end.
      {"value past its block by alignment", [=](Bytes& f) { put16(f, fileVersion, 6 + 24); },
       b + "a value runs past its block"},
      {"value longer than its block", [=](Bytes& f) { put16(f, fileVersion + 2, 0x7FFF); },
       b + "a value runs past its block"},
      {"root value longer than the root", [=](Bytes& f) { put16(f, root + 2, 0xFFFF); }, b + "a value runs past its block"},
  };
  for (const auto& [name, change, phrase] : cases) {
    SCOPED_TRACE(name);
    Bytes f = intact;
    change(f);
    VersionResource v;
    EXPECT_EQ(read(f, v), phrase);
    EXPECT_FALSE(v.present);
    EXPECT_TRUE(v.strings.empty());
  }
}

#if defined(BUILT_FILES)
// What this build makes for Windows, read as modhost reads a library: each
// file's own version and name, the project's version as the product's.
// BUILT_FILES: <path>=<file version in four parts>, between "|".
TEST(VersionResource, OfTheBuiltFiles) {
  std::istringstream entries(BUILT_FILES);
  for (std::string entry; std::getline(entries, entry, '|');) {
    SCOPED_TRACE(entry);
    const std::string path = entry.substr(0, entry.rfind('='));
    const std::string number = entry.substr(entry.rfind('=') + 1);
    const LibraryFile file = readLibraryFile(path);
    ASSERT_EQ(file.refusal, "");
    ASSERT_EQ(file.versionError, "");
    const VersionResource& v = file.version;
    ASSERT_TRUE(v.present && v.hasNumbers);
    EXPECT_EQ(versionText(v.fileVersion), number);
    // The text as the build gave it, "2.0" for 2.0.0.0.
    EXPECT_EQ(number.rfind(v.text("FileVersion"), 0), 0u) << v.text("FileVersion");
    EXPECT_EQ(versionText(v.productVersion), VERSION_NUMBER);
    EXPECT_EQ(v.text("ProductVersion"), VERSION);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    EXPECT_EQ(v.text("OriginalFilename"), name);
    EXPECT_EQ(v.text("InternalName"), name.substr(0, name.rfind('.')));
    EXPECT_NE(v.text("FileDescription"), "");
    EXPECT_NE(v.text("ProductName"), "");
    EXPECT_NE(v.text("LegalCopyright").find("MIT No Attribution"), std::string::npos);
  }
}

// The system loader never reads the resource: a damaged one is told, and the file still loads.
TEST(VersionResource, DamageInABuiltFileIsToldNotRefused) {
  std::istringstream paths(BUILT_FILES);
  std::string path;
  std::getline(paths, path, '|');
  path.erase(path.rfind('='));
  std::ifstream in(path, std::ios::binary);
  Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Bytes signature = {0xBD, 0x04, 0xEF, 0xFE};
  const auto at = std::search(f.begin(), f.end(), signature.begin(), signature.end());
  ASSERT_NE(at, f.end());
  *at ^= 1;
  const std::string damaged = (std::filesystem::temp_directory_path() / "damaged_version.sem").string();
  std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
  const LibraryFile file = readLibraryFile(damaged);
  std::filesystem::remove(damaged);
  EXPECT_EQ(file.refusal, "");
  EXPECT_EQ(file.versionError, "broken version resource: its fixed part has the wrong signature");
  EXPECT_FALSE(file.version.present);
}
#endif

}  // namespace
