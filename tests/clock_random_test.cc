/*
 * Checks the system clock and the time-seeded random source, whose results differ from run to run,
 * by ranges and spread instead of exact values.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/clock.h"
#include "platform/random.h"

namespace caps {
namespace {

TEST(SystemClockTest, GivesAPlausibleLocalDateAndTime) {
  SystemClock clock;
  Date date = clock.today();
  TimeOfDay time = clock.now();
  EXPECT_GE(date.year, 2024);
  EXPECT_GE(date.month, 1);
  EXPECT_LE(date.month, 12);
  EXPECT_GE(date.day, 1);
  EXPECT_LE(date.day, 31);
  EXPECT_GE(time.hour, 0);
  EXPECT_LE(time.hour, 23);
  EXPECT_GE(time.minute, 0);
  EXPECT_LE(time.minute, 59);
  EXPECT_GE(time.second, 0);
  // Second 60 is accepted because C calendar time allows it for a leap second.
  EXPECT_LE(time.second, 60);
}

TEST(TimeSeededRandomTest, DrawsSpreadOverTheWholeRange) {
  TimeSeededRandom random;
  std::set<int> tenths;
  for (int i = 0; i < 1000; ++i) {
    int r = random.draw();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, kRandomMax);
    // The + 1 keeps a draw of kRandomMax in tenth 9; without it that draw would give 10.
    tenths.insert(r * 10 / (kRandomMax + 1));
  }
  EXPECT_EQ(tenths.size(), 10u);
}

}  // namespace
}  // namespace caps
