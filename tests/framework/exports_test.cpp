// The two exports, as a host calls them.
#include "tests/framework/part_fixture.h"
#include "tests/support/host_properties_record.h"

namespace {

using ExportsTest = PartTest;

// One record goes through both refused calls and is then compared whole with a fresh one, so a
// write by either call would show.
TEST_F(ExportsTest, OnlyModuleIndexZeroIsDescribed) {
  HostRecord record = untouchedRecord();
  auto* p = record.properties();
  EXPECT_EQ(getModuleProperties(1, p), 0);
  EXPECT_EQ(getModuleProperties(-1, p), 0);
  HostRecord expected = untouchedRecord();
  // Word 5 holds the framework version, the one field that some revisions fill in even when they
  // refuse the index.
  if (writesVersionForEveryIndex(kFrameworkRevision)) expected.words[5] = 2100;  // for every index
  EXPECT_EQ(bytes(&record, sizeof record), bytes(&expected, sizeof expected));
  // Index 0 is valid, so it is the null record alone that turns the answer into 0.
  EXPECT_EQ(getModuleProperties(0, nullptr), 0);
}

TEST_F(ExportsTest, DescriptionLeavesTheHostsWords) {
  HostRecord record = untouchedRecord();
  auto* p = record.properties();
  ASSERT_EQ(getModuleProperties(0, p), 1);
  EXPECT_STREQ(p->name, "Test");
  EXPECT_STREQ(p->identifier, "TS_Test");
  EXPECT_EQ(record.words[3], kUntouched);
  EXPECT_EQ(record.words[4], kUntouched) << "this module reports no flags";
  EXPECT_EQ(p->frameworkVersion, kFrameworkRevision == FrameworkRevision::Current ? 2190 : 2100)
      << "written by the exports: the description writes none";
  // Word 5 is left out because it carries the version checked above; the words after it must keep
  // the host's values.
  for (int i = 6; i < 10; ++i) EXPECT_EQ(record.words[i], kUntouched) << "word " << i;
}

TEST_F(ExportsTest, MakeModuleCreatesOnlyTheKindsTheLibraryHas) {
  struct Row {
    const char* name;
    int32_t index, kind;
  };
  // Each row has one wrong argument: the first two pair kind 1 with a bad index, the others pair
  // index 0 with a kind that cannot be made.
  const Row refused[] = {
      {"module index 1", 1, 1}, {"module index -1", -1, 1}, {"GUI part of a module without one", 0, 2},
      {"kind 0", 0, 0},         {"kind 3", 0, 3},           {"kind -1", 0, -1},
  };
  for (const Row& row : refused) EXPECT_EQ(makeModule(row.index, row.kind, host.hostCallback(), 1), nullptr) << row.name;
  EXPECT_TRUE(TestModule::journal.empty()) << "nothing was created";
}

TEST_F(ExportsTest, EveryAudioPartIsNew) {
  AudioPlugRecord* a = make();
  AudioPlugRecord* b = make();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a->object, b->object);
  // The cookie is the value the fixture's constructor hands to its driver.
  EXPECT_EQ(a->hostCookie, 0x600Du);
}

}  // namespace
