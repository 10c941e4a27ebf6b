// A count from the engine's cache that turns out wrong at the idle check: the dataset corrects
// its numbers and its count in place, on the same current record, and tells its clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dataset_fixture.h"
#include "support/forged_count.h"

using testing_support::TableFixture;

TEST(CountHint, AWrongCachedCountIsCorrectedInPlaceAtTheIdleCheck) {
  constexpr int kRows = 20000;  // more than the open counts at once
  TableFixture f(kRows);
  testing_support::ForgeCountEntry(f.file(), 10000);
  std::vector<std::string> log;
  testing_support::RecordingLink grid(&log);
  grid.SetBufferCount(10);
  grid.SetDataSource(&f.source());
  core::TTable& t = f.table();
  t.Open();
  ASSERT_TRUE(t.IsSequenced()) << "the cached count numbers the records at once";
  EXPECT_EQ(t.RecordCount(), 10000);
  t.Last();
  t.MoveBy(-3);
  const std::string current = f.name();
  EXPECT_EQ(current, "R" + std::to_string(kRows - 3));
  EXPECT_EQ(t.RecNo(), 10000 - 3) << "numbered from the forged count";
  log.clear();
  for (int slice = 0; t.DoBackgroundSlice(); ++slice) {
    ASSERT_LT(slice, 100000);
  }
  EXPECT_EQ(t.RecordCount(), kRows);
  EXPECT_EQ(f.name(), current) << "the current record stays";
  EXPECT_EQ(t.RecNo(), kRows - 3);
  EXPECT_EQ(t.BrokenInvariant(), "");
  EXPECT_NE(std::find(log.begin(), log.end(), "record"), log.end()) << "the clients hear of it";
  t.MoveBy(-5);
  EXPECT_EQ(t.RecNo(), kRows - 8);
  EXPECT_EQ(f.name(), "R" + std::to_string(kRows - 8));
}
