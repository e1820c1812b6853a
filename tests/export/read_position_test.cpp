// How a cycle decides between reading the whole table and the rows since its position, and the
// position's file: written and read back, and a damaged one taken for none.

#include "export/read_position.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace punchvane {
namespace {

using std::chrono::hours;
using test::readFileBytes;
using test::writeFileBytes;

constexpr int64_t kNow = 1'800'000'000;

ReadPosition positionAt(int64_t highestId, int64_t fullScanAt = kNow - 3600) {
  ReadPosition position;
  position.databaseName = "icdat";
  position.highestId = highestId;
  position.fullScanAt = fullScanAt;
  position.fullScanHighestId = highestId;
  position.pendingIds = {9500, 40, 7, 40};
  return position;
}

TEST(ReadPlanTest, PlanReadsTheWholeTableOnlyWhenItMust) {
  struct Case {
    const char* label;
    std::optional<ReadPosition> position;
    std::string database = "icdat";
    int64_t highestIdNow = 10000;
    int64_t now = kNow;
    hours interval = hours(24);
    bool requested = false;
    std::string wholeTableReason;  // empty: the rows since the position
  } cases[] = {
      {.label = "nothing remembered",
       .position = std::nullopt,
       .wholeTableReason = "nothing remembered"},
      {.label = "another database",
       .position = positionAt(10000),
       .database = "werk2",
       .wholeTableReason = "another database"},
      {.label = "asked for",
       .position = positionAt(10000),
       .requested = true,
       .wholeTableReason = "asked for"},
      {.label = "every cycle",
       .position = positionAt(10000),
       .interval = hours(0),
       .wholeTableReason = "every cycle"},
      {.label = "interval passed",
       .position = positionAt(10000, kNow - 24 * 3600),
       .wholeTableReason = "interval passed"},
      {.label = "clock set back",
       .position = positionAt(10000, kNow + 60),
       .wholeTableReason = "interval passed"},
      {.label = "table emptied and filled again",
       .position = positionAt(10000),
       .highestIdNow = 9999,
       .wholeTableReason = "highest id went down"},
      {.label = "steady", .position = positionAt(10000), .wholeTableReason = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ReadPlan plan =
        planRead(c.position, c.database, c.highestIdNow, c.now, c.interval, c.requested);
    EXPECT_EQ(plan.wholeTable, !c.wholeTableReason.empty());
    EXPECT_EQ(plan.reason, c.wholeTableReason);
  }
}

TEST(ReadPlanTest, SteadyPlanReadsAboveTheMarginAndTheRememberedIdsBelowIt) {
  const ReadPlan plan = steadyPlan(positionAt(10000));
  EXPECT_FALSE(plan.wholeTable);
  EXPECT_EQ(plan.above, 10000 - kLateCommitMargin);
  // 9500 lies in the range already; the others once each, in order.
  EXPECT_EQ(plan.ids, (std::vector<int64_t>{7, 40}));
  EXPECT_EQ(steadyPlan(positionAt(300)).above, 0);
}

TEST(ReadPositionFileTest, FileIsReadBackAndADamagedOneCountsAsNone) {
  test::TempDir temp;
  test::ScopedProgramDir programDir(temp.str());
  EXPECT_FALSE(readReadPosition(systemPlatform()).has_value());

  ReadPosition written = positionAt(10000);
  written.withoutEmployee = 3;
  written.exportFileIdentity = "68 1800000000.5 2049 1234";
  writeReadPosition(written, systemPlatform());
  const std::optional<ReadPosition> read = readReadPosition(systemPlatform());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->databaseName, "icdat");
  EXPECT_EQ(read->highestId, 10000);
  EXPECT_EQ(read->fullScanAt, kNow - 3600);
  EXPECT_EQ(read->fullScanHighestId, 10000);
  EXPECT_EQ(read->withoutEmployee, 3);
  EXPECT_EQ(read->exportFileIdentity, written.exportFileIdentity);
  EXPECT_EQ(read->pendingIds, written.pendingIds);

  const std::string whole = readFileBytes(readPositionPath());
  const std::string damaged[] = {
      whole.substr(0, whole.size() - 5),                     // cut short
      whole.substr(0, whole.find("highest-id=")) + "x\r\n",  // a line it does not know
      std::string("garbage\r\n"),
  };
  for (const std::string& bytes : damaged) {
    writeFileBytes(readPositionPath(), bytes);
    EXPECT_FALSE(readReadPosition(systemPlatform()).has_value()) << bytes;
  }

  // Too many ids to name: the file goes, and the next cycle reads the whole table.
  written.pendingIds.assign(kMostRememberedIds + 1, 5);
  writeReadPosition(written, systemPlatform());
  EXPECT_FALSE(readReadPosition(systemPlatform()).has_value());
  EXPECT_EQ(readFileBytes(readPositionPath()), "<missing>");
}

// A cycle takes up the request (renamed aside) and removes it once completed: a request made
// while it runs stays for the next cycle, and one that a failed cycle took up still counts.
TEST(ReadPositionFileTest, FullScanRequestMadeDuringACycleStaysForTheNext) {
  test::TempDir temp;
  test::ScopedProgramDir programDir(temp.str());
  Platform& platform = systemPlatform();
  EXPECT_FALSE(takeFullScanRequest(platform));

  requestFullScan(platform);
  EXPECT_TRUE(takeFullScanRequest(platform));
  requestFullScan(platform);  // while that cycle runs
  removeFullScanRequest(platform);
  EXPECT_EQ(readFileBytes(temp.file(kFullScanTakenFileName)), "<missing>");
  EXPECT_TRUE(takeFullScanRequest(platform)) << "the request made meanwhile was lost";
  // That cycle fails: the next one still reads the whole table, then none after it.
  EXPECT_TRUE(takeFullScanRequest(platform));
  removeFullScanRequest(platform);
  EXPECT_FALSE(takeFullScanRequest(platform));
}

}  // namespace
}  // namespace punchvane
