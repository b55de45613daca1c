// Places in a library by name: the loaded module that holds an address, the
// offset in it, and the nearest function symbol read from the file; and a
// damaged file read without a read outside its bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "host/isolation/crash_guard.h"
#include "host/loading/loader.h"
#include "host/loading/symbols.h"

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SymbolsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(library.open(FX_GAIN), ""); }
  Library library;
};

TEST_F(SymbolsTest, AnExportedFunctionIsFoundInItsLibraryAtItsOffset) {
  const SymbolTable table = readSymbols(FX_GAIN);
  EXPECT_TRUE(table.debug);  // the build tree's file keeps its symbol table
  for (const char* name : {"getModuleProperties", "makeModule"}) {
    SCOPED_TRACE(name);
    const void* entry = library.symbol(name);
    ASSERT_NE(entry, nullptr);
    char path[512];
    uint32_t offset = 0;
    ASSERT_TRUE(locateCode(entry, path, sizeof path, offset));
    EXPECT_EQ(baseName(path), baseName(FX_GAIN));
    EXPECT_EQ(nearestSymbol(table, offset), name);
    EXPECT_EQ(nearestSymbol(table, offset + 3), std::string(name) + "+0x3");
  }
}

TEST_F(SymbolsTest, FunctionsOfTheModuleAreNamedDemangled) {
  const SymbolTable table = readSymbols(FX_GAIN);
  bool found = false;
  for (const Symbol& s : table.symbols) found = found || s.name == "(anonymous namespace)::Gain::open()";
  EXPECT_TRUE(found) << "no symbol for Gain::open among " << table.symbols.size();
}

TEST_F(SymbolsTest, NothingIsNamedBelowTheFirstSymbolOrOutsideAnyModule) {
  const SymbolTable table = readSymbols(FX_GAIN);
  ASSERT_FALSE(table.symbols.empty());
  if (table.symbols.front().offset > 0) {
    EXPECT_EQ(nearestSymbol(table, table.symbols.front().offset - 1), "");
  }
  char path[512];
  uint32_t offset = 0;
  EXPECT_FALSE(locateCode(reinterpret_cast<const void*>(uintptr_t{16}), path, sizeof path, offset));
  EXPECT_TRUE(readSymbols(std::string(FX_GAIN) + ".missing").symbols.empty());
}

// Cut short anywhere, or with bytes of its headers and tables changed, the
// file gives fewer or other symbols but is never read outside its bytes
// (the sanitizer build reports any such read).
TEST_F(SymbolsTest, DamagedFilesAreReadWithinTheirBytes) {
  const std::string whole = fileBytes(FX_GAIN);
  ASSERT_GT(whole.size(), 4096u);
  for (size_t length = 0; length < whole.size(); length += length < 4096 ? 13 : 4093) {
    const std::string cut(whole.data(), length);
    readSymbolsFromBytes(cut, "cut");
  }
  std::mt19937 random(5);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = whole;
    for (int k = 0; k < 4; ++k) {
      // Mostly the headers, where the offsets and counts live; now and then anywhere.
      const size_t limit = round % 4 == 0 ? damaged.size() : 1024;
      damaged[random() % limit] = static_cast<char>(random());
    }
    readSymbolsFromBytes(damaged, "damaged");
  }
}

}  // namespace
