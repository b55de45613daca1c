// The hooks in a library's import table: they see the library's own calls,
// never the host's, and leave the table as they found it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/hosting/audio_path_log.h"
#include "host/hosting/instance.h"
#include "host/hosting/session.h"
#include "host/loading/import_hooks.h"

namespace {
// What `log` holds, one line per use: "process malloc 2 calls 24 bytes".
std::vector<std::string> seen(const AudioPathLog& log) {
  std::vector<std::string> lines;
  for (const AudioPathLog::Use& use : log.uses())
    lines.push_back(use.entry + " " + use.function + " " + std::to_string(use.callsWithIt) + " calls" +
                    (use.mostBytes >= 0 ? " " + std::to_string(use.mostBytes) + " bytes" : ""));
  return lines;
}

// Two blocks of the part that takes 24 bytes and gives them back in each, watched.
void twoBlocks(Session& session, Instance& instance, AudioPathLog& log) {
  session.host->watchAudioPath(&log);
  for (int block = 0; block < 2; ++block) {
    instance.beginBlock();
    instance.process(0, instance.blockSize());
  }
  session.host->watchAudioPath(nullptr);
}

TEST(ImportHooks, SeeTheLibrarysCallsAndNotTheHosts) {
  Session session(FX_ALLOCATES);
  ASSERT_EQ(session.error(), "");
  auto instance = session.createInstance();
  ASSERT_NE(instance, nullptr);
  instance->open();
  AudioPathLog log;
  {
    ImportHooks hooks;
    ASSERT_EQ(hooks.install(session.library), "");
    EXPECT_GT(hooks.patched(), 0u);
    twoBlocks(session, *instance, log);
    // The host's own heap inside a watched entry passes no patched entry.
    const std::string entry = "host";
    const WatchedEntry watched(&log, &entry);
    void* volatile own = std::malloc(24);
    std::free(own);
  }
  EXPECT_EQ(seen(log), (std::vector<std::string>{"process malloc 2 calls 24 bytes", "process free 2 calls"}));
  // Put back: the same blocks are not seen again.
  AudioPathLog after;
  twoBlocks(session, *instance, after);
  EXPECT_TRUE(after.uses().empty());
}

TEST(ImportHooks, LedgerCountsBlocksTheLibraryStillHolds) {
  Session session(FX_LEAKS);
  ASSERT_EQ(session.error(), "");
  ImportHooks hooks;
  ASSERT_EQ(hooks.install(session.library), "");
  const HeapLedger ledger;
  const int64_t before = ledger.liveBytes();
  for (int i = 0; i < 3; ++i) {
    auto instance = session.createInstance();
    ASSERT_NE(instance, nullptr);
    instance->open();
  }
  EXPECT_EQ(ledger.liveBytes() - before, 3 * 400);
}
}  // namespace
