// The library's two exports, as a host calls them.
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/support/host_properties_record.h"
#include "tests/warpel/warpel_fixture.h"

namespace {

using LibraryTest = WarpelTest;

TEST_F(LibraryTest, DescribesTheModule) {
  HostRecord record = untouchedRecord();
  auto* p = record.properties();
  ASSERT_EQ(getModuleProperties(0, p), 1);
  EXPECT_STREQ(p->name, "Warpel");
  EXPECT_STREQ(p->identifier, "NQ_Warpel");
  EXPECT_EQ(p->frameworkVersion, 2100);
  EXPECT_EQ(record.words[3], kUntouched) << "word 12";
  EXPECT_EQ(record.words[4], kUntouched) << "flags";
  // Starts at 6 because word 5 receives the framework version, as the next test spells out.
  for (int i = 6; i < 10; ++i) EXPECT_EQ(record.words[i], kUntouched) << "word " << i;

  // Four lines: the maker by its prefix and the year, free use, no warranty, the version.
  const std::string about = p->about;
  EXPECT_EQ(std::count(about.begin(), about.end(), '\n'), 3) << about;
  EXPECT_NE(about.find("NQ"), std::string::npos);
  EXPECT_NE(about.find("2004"), std::string::npos);
  EXPECT_NE(about.find("warranty"), std::string::npos);
  // Takes what follows the last newline, so a trailing newline would leave an empty string and
  // fail.
  EXPECT_EQ(about.substr(about.rfind('\n') + 1), "Version 1");

  // Every call fills the record afresh with the same library-owned texts.
  HostRecord again = untouchedRecord();
  ASSERT_EQ(getModuleProperties(0, again.properties()), 1);
  // A bytewise comparison includes the pointers themselves: equal texts at other addresses would
  // fail here.
  EXPECT_EQ(std::memcmp(&again, &record, sizeof record), 0);
}

// An index other than 0 is refused with a result of 0, yet the version is still written. The
// expected record is an untouched one with that single word changed, so comparing whole records
// also shows that nothing else was written.
TEST_F(LibraryTest, OtherIndicesGetOnlyTheFrameworkVersion) {
  for (int32_t index : {1, -1, 0x7FFFFFFF}) {
    HostRecord record = untouchedRecord();
    EXPECT_EQ(getModuleProperties(index, record.properties()), 0) << "index " << index;
    HostRecord expected = untouchedRecord();
    expected.words[5] = 2100;
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0) << "index " << index;
  }
}

TEST_F(LibraryTest, MakesOnlyTheAudioPart) {
  struct Row {
    const char* name;
    int32_t index, kind;
  };
  // Each row is wrong in one respect only: either the kind is 1 and the index is not 0, or the
  // index is 0 and the kind is not 1.
  const Row refused[] = {
      {"GUI part", 0, 2}, {"module index 1", 1, 1}, {"kind 0", 0, 0}, {"kind 3", 0, 3}, {"kind -1", 0, -1},
      {"module index -1", -1, 1},
  };
  for (const Row& row : refused) EXPECT_EQ(makeModule(row.index, row.kind, host.hostCallback(), 1), nullptr) << row.name;
  // A refused request must not reach the host either.
  EXPECT_TRUE(host.take().empty());
}

TEST_F(LibraryTest, EveryAudioPartIsNewAndCarriesTheLibrarysMagic) {
  AudioPlugRecord* a = make();
  AudioPlugRecord* b = make();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Distinct records alone would not be enough: two records could still share one object, so both
  // pointers are compared.
  EXPECT_NE(a, b);
  EXPECT_NE(a->object, b->object);
  for (AudioPlugRecord* r : {a, b}) {
    EXPECT_EQ(r->magic, 0x00008185u);
    EXPECT_EQ(r->version, 1);
    EXPECT_EQ(r->hostCookie, 0xC00C1Eu);
    EXPECT_EQ(r->blockSize, 1024);
  }
  EXPECT_TRUE(host.take().empty()) << "creation asks the host nothing";
}

}  // namespace
