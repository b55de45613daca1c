// The countdown every static routine shares.
#include "framework/sleep_countdown.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/framework/sleep_rows.h"

namespace {

TEST(SleepCountdownTest, EachRowAsksAndCountsAsListed) {
  // In the row of 1000s, 1024 falls to 24 without a request, then to -976 with one. The last
  // sample asks again but leaves -976 as it is.
  for (const SleepRow& row : sleepRows()) {
    SleepCountdown countdown;
    countdown.restart(row.blockSize);
    std::vector<bool> asked;
    for (int32_t count : row.counts) asked.push_back(countdown.countOff(count));
    EXPECT_EQ(asked, row.asks) << row.name;
    EXPECT_EQ(countdown.left(), row.left) << row.name;
  }
}

TEST(SleepCountdownTest, ARestartCountsAWholeBlockAgain) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  SleepCountdown countdown;
  countdown.restart(1024);
  EXPECT_FALSE(countdown.countOff(768));
  // 256 were left here. Without the restart the next 768 would pass zero and ask for sleep. With
  // it they leave 256, which the following call uses up exactly.
  countdown.restart(1024);
  EXPECT_FALSE(countdown.countOff(768)) << "the first 768 no longer count";
  EXPECT_TRUE(countdown.countOff(256));
  countdown.restart(kMax);
  EXPECT_EQ(countdown.left(), kMax) << "asleep, then restarted";
  // One sample is left after this, so no request is due yet.
  EXPECT_FALSE(countdown.countOff(kMax - 1));
}

}  // namespace
