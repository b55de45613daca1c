// The export readers on small libraries of both formats, whatever the
// platform: both symbol-count sources of ELF (DT_HASH, DT_GNU_HASH) and the
// PE export directory with its name and ordinals.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/loading/export_reader.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error, so the tests that expect a
// successful read first assert that the bytes are not empty.
std::vector<uint8_t> fileBytes(const std::string& name) {
  std::ifstream in(std::string(CORPUS) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sorting makes the comparison independent of the order in which a reader fills the table, and a
// duplicate entry would still show as an extra pair.
std::vector<std::pair<std::string, int>> entries(const ExportTable& table) {
  std::vector<std::pair<std::string, int>> out;
  for (const ExportEntry& e : table.entries) out.push_back({e.name, e.ordinal});
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ExportReader, ElfThroughEitherHashTable) {
  for (const char* name : {"elf_exports/two-exports-gnu-hash.so", "elf_exports/two-exports-sysv-hash.so"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = fileBytes(name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(fileFormat(bytes.data(), bytes.size()), FileFormat::Elf);
    ExportTable table;
    EXPECT_EQ(readElfExports(bytes.data(), bytes.size(), table), "");
    // ELF symbols carry no ordinals, so the entries hold 0 and hasOrdinals is what tells that 0
    // from a real ordinal.
    EXPECT_EQ(entries(table), (std::vector<std::pair<std::string, int>>{{"getModuleProperties", 0}, {"makeModule", 0}}));
    EXPECT_FALSE(table.hasOrdinals);
  }
}

TEST(ExportReader, PeDirectoryNameAndOrdinals) {
  const std::vector<uint8_t> bytes = fileBytes("pe_exports/two-exports.dll");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(fileFormat(bytes.data(), bytes.size()), FileFormat::Pe);
  EXPECT_TRUE(isPe32(bytes.data(), bytes.size()));
  ExportTable table;
  EXPECT_EQ(readPeExports(bytes.data(), bytes.size(), table), "");
  // This is the name stored inside the export directory, which differs from the file's own name,
  // two-exports.dll.
  EXPECT_EQ(table.directoryName, "Module.tst");
  EXPECT_TRUE(table.hasOrdinals);
  EXPECT_EQ(entries(table), (std::vector<std::pair<std::string, int>>{{"getModuleProperties", 1}, {"makeModule", 2}}));
}

// Each reader refuses the other's format and anything short, with a reason and no entries.
TEST(ExportReader, OtherFormatsAndShortFilesAreRefused) {
  const std::vector<uint8_t> elf = fileBytes("elf_exports/two-exports-gnu-hash.so");
  const std::vector<uint8_t> pe = fileBytes("pe_exports/two-exports.dll");
  ExportTable table;
  EXPECT_EQ(readElfExports(pe.data(), pe.size(), table), "not an ELF file");
  EXPECT_EQ(readPeExports(elf.data(), elf.size(), table), "not a PE file");
  // Only the size passed shrinks, while the buffers stay whole. A size of 3 cuts into the
  // four-byte ELF magic, and 60 ends just before the PE header offset, which the DOS header keeps
  // at bytes 60 to 63. The table is shared by all these calls, so entries left by one would show
  // in the next check.
  for (size_t size : {size_t{0}, size_t{3}, size_t{60}, size_t{200}}) {
    EXPECT_NE(readElfExports(elf.data(), size, table), "");
    EXPECT_TRUE(table.entries.empty());
    EXPECT_NE(readPeExports(pe.data(), size, table), "");
    EXPECT_TRUE(table.entries.empty());
  }
}

}  // namespace
