// End-to-end export cycles against the real server: files compared byte for byte, markers read
// back from the table.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "export/export_cycle_fixture.h"
#include "export/read_position.h"
#include "support/test_host.h"

namespace punchvane {
namespace {
// The set holds rows for three outcomes. Three rows are exported but give two lines, because two
// of them produce the same line, and both of those are still marked 999. Two rows fail on their
// badge and get 998. The row before the cut-off and the row without an employee keep 0 and appear
// in neither count.
TEST_F(ExportCycleTest, MixedSetInEachFormat) {
  struct Case {
    const char* type;
    // The complete bytes of the export file. Check type 3 shows the differences between the
    // formats: 03 for Kestrolan, 3 for XPlan, but 13 for GBODatacomp, whose table maps it.
    const char* file;
  } cases[] = {
      {"Kestrolan",
       "12-11-05 07:03  1234 01 0000000000\r\n"
       "13-03-28 16:45  0042 03 0000000000\r\n"},
      {"GBODatacomp",
       "<P>1234</P><A>00000000000002</A><K>00000000</K><D>05.11.12</D><Z>07:03:09</Z>\r\n"
       "<P>42</P><A>00000000000013</A><K>00000000</K><D>28.03.13</D><Z>16:45:00</Z>\r\n"},
      {"XPlan",
       "2012-11-05 07:03  1234 1\r\n"
       "2013-03-28 16:45    42 3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The tables and the export directory are both emptied, since the expected bytes are those of
    // whole files and lines of the format before would otherwise remain.
    db().reset();
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    writeKonfig(c.type);
    // Returns the ids of the loaded bookings, which the marker checks at the end need.
    const MixedSet set = loadMixedSet();

    const CycleReport report = runCycle();

    EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
    EXPECT_EQ(report.rowsExported, 3u);
    EXPECT_EQ(report.rowsFailed, 2u);
    EXPECT_EQ(report.newLines, 2u);
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), c.file);
    EXPECT_EQ(readFileBytes(exportFile("Sicherung Buchungen.txt")), c.file);
    EXPECT_EQ(readFileBytes(exportFile("timer.log")), timerLog(2));
    // Failed rows in the order met: newest booking first.
    EXPECT_EQ(readFileBytes(exportFile("fehler.txt")),
              std::string(kNowText) + " " + std::to_string(set.emptyBadge) + "\r\n" + kNowText +
                  " " + std::to_string(set.letterBadge) + "\r\n");
    EXPECT_EQ(db().marker(set.exported), "999");
    EXPECT_EQ(db().marker(set.sameLine), "999");
    EXPECT_EQ(db().marker(set.typeThree), "999");
    EXPECT_EQ(db().marker(set.emptyBadge), "998");
    EXPECT_EQ(db().marker(set.letterBadge), "998");
    EXPECT_EQ(db().marker(set.beforeCutOff), "0");
    EXPECT_EQ(db().marker(set.noEmployee), "0");
  }
}

// A backlog beyond a slice goes out in slices by the server's statements: the files and marks of
// one cycle, whether the cycle reads the whole table or the rows since its position, and whether
// the marks of a slice go over a connection of their own while the next is read or, for a user
// the server allows no third connection (the cycle's, the exporters' lock), over the cycle's.
TEST_F(ExportCycleTest, BacklogInSlicesLeavesWhatOneCycleLeaves) {
  // All that a cycle leaves behind and that slicing must not change: the four files, the markers
  // of the bookings and the counts from the report.
  struct Outcome {
    std::string exportFile, backup, errors, log, markers;
    size_t exported, failed;
    bool operator==(const Outcome&) const = default;
  };
  // Employee 4's badge "abc" fails; checktimes jump back and forth against the ids.
  const char* const times[] = {"2013-01-03 08:00:00", "2013-01-02 09:00:00", "2013-01-09 10:00:00",
                               "2013-01-01 07:00:00", "2013-01-05 12:00:00", "2013-01-04 08:30:00",
                               "2013-01-08 06:45:00", "2013-01-06 17:00:00", "2013-01-07 16:00:00",
                               "2013-01-02 10:00:00", "2013-01-03 11:00:00"};
  // Starts from an empty site each time, so that the ids, and with them the marker strings, are
  // comparable between runs.
  const auto load = [&] {
    startFreshSite("Kestrolan");
    db().addEmployee(1, "1234");
    db().addEmployee(2, "42");
    db().addEmployee(4, "abc");
    // Indexes 1, 5 and 9 go to employee 4 and fail; of the rest, even ones go to employee 1 and
    // odd ones to employee 2. Index 5 is already marked 998, as if an earlier cycle had failed on
    // it, so the backlog mixes new rows with rows to be tried again.
    for (size_t i = 0; i < std::size(times); ++i) {
      db().addBooking(i % 4 == 1 ? 4 : 1 + static_cast<int>(i % 2), times[i], i % 2 ? "O" : "I",
                      i == 5 ? "998" : "0");
    }
    // A line already waiting in the export file. Employee 2's loaded bookings are on 1 and 6
    // January, so this one of 4 January can only come from the file and shows whether a sliced run
    // treats existing lines as a single run does.
    writeFileBytes(exportFile("buchungen.txt"), "13-01-04 08:30  0042 01 0000000000\r\n");
  };
  const auto outcome = [&](const CycleReport& report) {
    Outcome o{readFileBytes(exportFile("buchungen.txt")),
              readFileBytes(exportFile("Sicherung Buchungen.txt")),
              readFileBytes(exportFile("fehler.txt")),
              readFileBytes(exportFile("timer.log")),
              "",
              report.rowsExported,
              report.rowsFailed};
    // Covers ids 1 to 18: the eleven of the backlog and the seven that are added later. An id
    // without a marker gives "-", so the string has the same number of entries after both cycles.
    for (int id = 1; id <= static_cast<int>(std::size(times)) + 7; ++id) {
      o.markers += db().marker(id).value_or("-") + " ";
    }
    return o;
  };
  // The backlog read from the whole table, then seven new bookings (two failing) and the rows
  // that failed before read from the position.
  const auto scenario = [&](size_t sliceRows, const ConnectionSettings& settings) {
    load();
    // Has to be set before the cycle runs. The reference run passes 0, the others the number of
    // rows in a slice.
    sliceRows_ = sliceRows;
    const CycleReport first = runCycle(settings);
    EXPECT_EQ(first.outcome, CycleReport::Outcome::Completed) << first.failure;
    // A fresh site has no read position yet, so the first cycle must read the whole table. The
    // second must not, or the test would cover the same path twice.
    EXPECT_TRUE(first.wholeTableRead);
    std::vector<Outcome> outcomes{outcome(first)};
    for (int i = 0; i < 7; ++i) {
      // The days run down from 7 to 1 February while the ids go up, so the order by time and the
      // order by id disagree. Only i = 2 and i = 5 go to employee 4 and fail. The day follows a
      // literal 0 and so has to stay a single digit.
      db().addBooking(i % 3 == 2 ? 4 : 1, "2013-02-0" + std::to_string(7 - i) + " 08:00:00", "I");
    }
    const CycleReport steady = runNextCycle();
    EXPECT_EQ(steady.outcome, CycleReport::Outcome::Completed) << steady.failure;
    EXPECT_FALSE(steady.wholeTableRead);
    outcomes.push_back(outcome(steady));
    return outcomes;
  };

  // The limit of two leaves room for the cycle's connection and the lock but not for a separate
  // one that marks. The rights are the least a cycle needs: reading everything and updating the
  // sensorid column alone.
  db().exec(
      "create user if not exists 'pv_two'@'127.0.0.1' identified by 'Zwei-22' "
      "with max_user_connections 2; "
      "grant select on icdat.* to 'pv_two'@'127.0.0.1'; "
      "grant update (sensorid) on icdat.checkinout to 'pv_two'@'127.0.0.1'");
  ConnectionSettings twoConnections = db().settings();
  twoConnections.userName = "pv_two";
  twoConnections.password = "Zwei-22";

  // The run without slices is the yardstick for all the others.
  const std::vector<Outcome> single = scenario(0, db().settings());
  // Guards the comparison against proving too little. The first cycle should fail on the 3 rows of
  // employee 4, the second on those same 3 again plus the 2 new ones, 5 in all; without failures,
  // equal error files would say nothing about slices.
  ASSERT_GT(single[0].failed, 0u);
  ASSERT_GT(single[1].failed, single[0].failed);
  struct Case {
    size_t sliceRows;
    // A reference, so the settings it names must outlive the array; harness and twoConnections are
    // both locals of this test.
    const ConnectionSettings& settings;
    const char* label;
  };
  const ConnectionSettings harness = db().settings();
  // Eleven rows do not divide evenly by 3, which leaves a short last slice, and slices of 1 put a
  // boundary between any two rows.
  const Case cases[] = {{3, harness, "slices of 3 rows"},
                        {1, harness, "slices of 1 row"},
                        {1, twoConnections, "slices of 1 row, two connections at most"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<Outcome> sliced = scenario(c.sliceRows, c.settings);
    for (size_t cycle = 0; cycle < single.size(); ++cycle) {
      SCOPED_TRACE(cycle == 0 ? "whole table" : "steady cycle");
      // The parts are compared one by one, so that a failure names the file or count that differs.
      EXPECT_EQ(sliced[cycle].exportFile, single[cycle].exportFile);
      EXPECT_EQ(sliced[cycle].backup, single[cycle].backup);
      EXPECT_EQ(sliced[cycle].errors, single[cycle].errors);
      EXPECT_EQ(sliced[cycle].log, single[cycle].log);
      EXPECT_EQ(sliced[cycle].markers, single[cycle].markers);
      EXPECT_EQ(sliced[cycle].exported, single[cycle].exported);
      EXPECT_EQ(sliced[cycle].failed, single[cycle].failed);
    }
  }
}

// A read of the whole table whose pending rows fit in a slice: the server walks the table once,
// handing over the pending ids, which are then read by key; the rows without an employee are
// counted on the way for --check.
TEST_F(ExportCycleTest, WholeTableWithFewPendingRowsIsWalkedOnce) {
  // Gives ids 1 to 34. The first 30 are already exported; 31 and 34 are pending with an employee,
  // 32 and 33 belong to employee 9, who is not in the table.
  const auto load = [&] {
    startFreshSite("Kestrolan");
    db().addEmployee(1, "1234");
    for (int i = 0; i < 30; ++i) db().addBooking(1, "2013-01-01 08:00:00", "I", "999");
    db().addBooking(1, "2013-01-02 08:00:00", "I");
    db().addBooking(9, "2013-01-02 09:00:00", "I");
    db().addBooking(9, "2013-01-02 10:00:00", "I", "998");
    db().addBooking(1, "2013-01-03 08:00:00", "O");
  };
  // The files, the markers and the count of bookings without an employee that --check reads.
  const auto outcome = [&] {
    std::string markers;
    for (int id = 1; id <= 34; ++id) markers += db().marker(id).value_or("-") + " ";
    const std::string position = readFileBytes(folder_.file(kReadPositionFileName));
    const size_t at = position.find("without-employee=");
    // Cuts the entry "without-employee=..." out of the position file up to the end of its line, or
    // gives "-" if there is none. The rest of that file is left out of the comparison.
    return readFileBytes(exportFile("buchungen.txt")) + "|" +
           readFileBytes(exportFile("Sicherung Buchungen.txt")) + "|" + markers + "|" +
           (at == std::string::npos ? "-" : position.substr(at, position.find('\n', at) - at));
  };
  load();
  ASSERT_EQ(runCycle().outcome, CycleReport::Outcome::Completed);
  const std::string once = outcome();

  load();
  // Four rows are pending, so they fit in a slice of 5 and the cycle should need no second slice.
  sliceRows_ = 5;
  // Recording starts after load(), which keeps the inserts of the test data out of the list.
  db().recordStatements();
  const CycleReport report = runCycle();
  ASSERT_EQ(report.outcome, CycleReport::Outcome::Completed) << report.failure;
  EXPECT_TRUE(report.wholeTableRead);
  EXPECT_EQ(outcome(), once);
  // Ids 32 and 33 both lack an employee but differ in their marker, 0 and 998, and the expected
  // count is 1. This also makes sure that the entry was found at all, since two "-" would compare
  // equal.
  EXPECT_NE(once.find("|without-employee=1"), std::string::npos) << once;
  // The expected texts come from the same object that builds the statements for the database, so
  // the test pins down which reads are sent and in what order, not their wording.
  const AttendanceStatements& statements = database_->statements();
  // The ids that the walk hands over, those without an employee included; the read by key then
  // gets exactly these. The 6 in the expected walk is the slice size of 5 plus one.
  const int64_t found[] = {31, 32, 33, 34};
  std::vector<std::string> reads;
  for (const std::string& statement : db().recordedStatements()) {
    // Keeps only the reads of bookings, recognised by their table alias; marks and other
    // statements are passed over.
    if (statement.find("checkinout as io") != std::string::npos) reads.push_back(statement);
  }
  // The start-up's read of the rows the window shows, then the cycle's two.
  EXPECT_EQ(reads, (std::vector<std::string>{
                       statements.pendingSelect(),
                       statements.pendingIdsFrom(std::numeric_limits<int64_t>::min(), {}, 6),
                       statements.pendingRangeSelect(34, found)}));
}

// An empty badge is no integer, so the first cycle marks the row 998.
TEST_F(ExportCycleTest, FailedRowsAreTriedAgainUntilMended) {
  writeKonfig("Kestrolan");
  db().addEmployee(3, "");
  const int id = db().addBooking(3, "2013-05-01 10:00:00", "I");
  runCycle();
  EXPECT_EQ(db().marker(id), "998");

  // Only the employee is changed, not the booking or its marker. The next cycle must therefore
  // pick up the 998 row by itself and turn it into 999, with badge 77 padded to 0077.
  db().exec("update icdat.userinfo set badgenumber = '77' where userid = 3");
  const CycleReport report = runNextCycle();
  EXPECT_EQ(report.rowsExported, 1u);
  EXPECT_EQ(db().marker(id), "999");
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), "13-05-01 10:00  0077 01 0000000000\r\n");
}

// Cut to four characters, 10001 and 10002 would both read 1000, the real badge of employee 3. As
// the line has no seconds, the three bookings at 07:03 would then become one line and two of them
// would be lost. XPlan has room for five characters, so there all three go out.
TEST_F(ExportCycleTest, KestrolanRowsWhoseBadgeNumberIsTooWideFailInsteadOfMergingIntoOneLine) {
  struct Case {
    const char* type;
    std::string file;
    bool wideRowsFail;
  } cases[] = {
      {"Kestrolan", "12-11-05 07:03  1000 01 0000000000\r\n", true},
      {"XPlan",
       "2012-11-05 07:03  1000 1\r\n"
       "2012-11-05 07:03 10001 1\r\n"
       "2012-11-05 07:03 10002 1\r\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    db().reset();
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    writeKonfig(c.type);
    db().addEmployee(1, "10001");
    db().addEmployee(2, "10002");
    db().addEmployee(3, "1000");
    // The ids are kept as text because the error file and the report give them that way; the
    // marker lookups turn them back into numbers.
    const std::string first = std::to_string(db().addBooking(1, "2012-11-05 07:03:10", "I"));
    const std::string second = std::to_string(db().addBooking(2, "2012-11-05 07:03:20", "I"));
    const std::string fits = std::to_string(db().addBooking(3, "2012-11-05 07:03:30", "I"));

    const CycleReport report = runCycle();

    EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), c.file);
    EXPECT_EQ(db().marker(std::stoi(fits)), "999");
    if (c.wideRowsFail) {
      EXPECT_EQ(report.rowsExported, 1u);
      EXPECT_EQ(report.rowsFailed, 2u);
      EXPECT_EQ(db().marker(std::stoi(first)), "998");
      EXPECT_EQ(db().marker(std::stoi(second)), "998");
      // Newest booking first.
      EXPECT_EQ(readFileBytes(exportFile("fehler.txt")),
                std::string(kNowText) + " " + second + "\r\n" + kNowText + " " + first + "\r\n");
      // Ends the test if the size is wrong, because the lines below index into the list.
      ASSERT_EQ(report.failedRows.size(), 2u);
      // Newest booking first, as in the error file: the one at 07:03:20 comes before the one at
      // 07:03:10.
      EXPECT_EQ(report.failedRows[0].id, second);
      EXPECT_EQ(report.failedRows[0].reason,
                "badge number 10002 does not fit the Kestrolan line's 4 characters");
      EXPECT_EQ(report.failedRows[1].id, first);
      EXPECT_EQ(report.failedRows[1].reason,
                "badge number 10001 does not fit the Kestrolan line's 4 characters");
    } else {
      EXPECT_EQ(report.rowsExported, 3u);
      EXPECT_EQ(report.rowsFailed, 0u);
      EXPECT_EQ(db().marker(std::stoi(first)), "999");
      EXPECT_EQ(db().marker(std::stoi(second)), "999");
      // readFileBytes() gives "<missing>" for a file that is not there, which tells it apart from
      // an empty one.
      EXPECT_EQ(readFileBytes(exportFile("fehler.txt")), "<missing>");
      EXPECT_TRUE(report.failedRows.empty());
    }
  }
}

TEST_F(ExportCycleTest, TypeWithoutALineFormatFailsBeforeAnythingIsWrittenOrMarked) {
  writeKonfig("SAP");
  db().addEmployee(1, "1234");
  const int first = db().addBooking(1, "2012-11-05 07:03:09", "I");
  const int second = db().addBooking(1, "2013-11-05 07:03:09", "O");

  const CycleReport report = runCycle();
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(report.failure,
            "Export type in Konfig.ini [Exporttyp] Typ: \"SAP\" has no line format; use "
            "Kestrolan, GBODatacomp or XPlan");

  EXPECT_TRUE(std::filesystem::is_empty(exportDir()));
  EXPECT_EQ(db().marker(first), "0");
  EXPECT_EQ(db().marker(second), "0");
}

// A completed cycle logs itself even with nothing to do, but must not create empty export, backup
// or error files.
TEST_F(ExportCycleTest, NoPendingRowsWritesOnlyTheLog) {
  writeKonfig("Kestrolan");
  const CycleReport report = runCycle();
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
  EXPECT_EQ(readFileBytes(exportFile("timer.log")), timerLog(0));
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), "<missing>");
  EXPECT_EQ(readFileBytes(exportFile("Sicherung Buchungen.txt")), "<missing>");
  EXPECT_EQ(readFileBytes(exportFile("fehler.txt")), "<missing>");
}

TEST_F(ExportCycleTest, MissingExportDirectoryMarksNothingAndALaterCycleExportsAll) {
  writeKonfig("Kestrolan");
  // Removed after the configuration was written, so the setting still names the directory and the
  // error can point to it.
  std::filesystem::remove_all(exportDir());
  db().addEmployee(1, "1234");
  const int id = db().addBooking(1, "2012-11-05 07:03:09", "I");

  const CycleReport report = runCycle();
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(report.failure, "Unable to create file \"" + exportFile("buchungen.txt") +
                                "\": " + test::directoryMissingReason() +
                                " (export directory from Konfig.ini [Kestrolan] Exportpfad)");
  EXPECT_EQ(db().marker(id), "0");
  // The cycle must not create the directory itself. The booking keeps its 0, which is what lets
  // the later cycle export it once the directory exists.
  EXPECT_FALSE(std::filesystem::exists(exportDir()));

  std::filesystem::create_directories(exportDir());
  EXPECT_EQ(runNextCycle().outcome, CycleReport::Outcome::Completed);
  EXPECT_EQ(db().marker(id), "999");
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), "12-11-05 07:03  1234 01 0000000000\r\n");
}

TEST_F(ExportCycleTest, UnreachableDatabaseFailsWithoutTouchingFiles) {
  writeKonfig("Kestrolan");
  ConnectionSettings unreachable = db().settings();
  // Only the port is changed, to one where no server is expected to listen, so the attempt ends
  // with a refused connection and not with a login error.
  unreachable.port = "1";
  const CycleReport report = runCycleWithoutStartUp(unreachable);
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(report.failure, "MySQL50Connection1 : Server connect failed. (127.0.0.1:1: " +
                                test::connectionRefusedReason() + ")");
  // The directory exists here, so its being empty shows that a failed connection leaves no log
  // either.
  EXPECT_TRUE(std::filesystem::is_empty(exportDir()));
}

// Cycles with [Sommerzeit] automatisch=1: a backlog around the spring change of 2013 in
// Europe/Berlin (02:00 standard time became 03:00 summer time on 31 March), exported as XPlan.
class SummerTimeCycleTest : public ExportCycleTest {
 protected:
  // The base class prepares the database first. The ids are collected in the order of kBacklog,
  // and the default marker leaves these bookings pending.
  void SetUp() override {
    ExportCycleTest::SetUp();
    db().addEmployee(1, "1234");
    for (const auto& [checktime, type] : kBacklog)
      backlog_.push_back(db().addBooking(1, checktime, type));
  }

  // The caller's lines follow the section heading directly and have to bring their own line ends.
  // The directory is created first because the file goes into it; creating one that exists does
  // nothing.
  void writeKonfigWithSummerTime(const std::string& summerTimeLines) {
    std::filesystem::create_directories(programDirectory());
    folder_.writeKonfig({.type = "XPlan", .extra = "[Sommerzeit]\r\n" + summerTimeLines});
  }

  // Checks the backlog alone; bookings that a test adds itself have to be checked there.
  void expectBacklogMarked(const std::string& marker) {
    for (int id : backlog_) EXPECT_EQ(db().marker(id), marker) << "booking " << id;
  }

  static constexpr std::pair<const char*, const char*> kBacklog[] = {
      {"2013-03-29 16:30:00", "O"},  // winter
      {"2013-03-31 01:45:00", "I"},  // the last hour before the change
      {"2013-03-31 02:30:00", "I"},  // the skipped hour: not yet summer time
      {"2013-03-31 03:15:00", "O"},  // the first hour after
      {"2013-04-01 00:10:00", "I"},  // summer time, moves back to the day before
      {"2013-04-02 07:55:00", "I"},
  };
  // The recorded times as they stand, for zones that move nothing.
  static constexpr const char* kUnmovedLines =
      "2013-03-29 16:30  1234 1\r\n"
      "2013-03-31 01:45  1234 1\r\n"
      "2013-03-31 02:30  1234 1\r\n"
      "2013-03-31 03:15  1234 1\r\n"
      "2013-04-01 00:10  1234 1\r\n"
      "2013-04-02 07:55  1234 1\r\n";
  // The last three bookings move back one hour. As 03:15 becomes 02:15, it now stands before the
  // unmoved 02:30, so the file is in the order of the corrected times and not of the recorded
  // ones. The booking of 1 April 00:10 becomes 31 March 23:10.
  static constexpr const char* kBerlinLines =
      "2013-03-29 16:30  1234 1\r\n"
      "2013-03-31 01:45  1234 1\r\n"
      "2013-03-31 02:15  1234 1\r\n"
      "2013-03-31 02:30  1234 1\r\n"
      "2013-03-31 23:10  1234 1\r\n"
      "2013-04-02 06:55  1234 1\r\n";

  // Ids of the bookings from kBacklog, in the same order.
  std::vector<int> backlog_;
};

TEST_F(SummerTimeCycleTest, BacklogAcrossTheSpringChangeIsRightByEachDate) {
  // aktiv=1 is left over from the hand-set switch; automatisch=1 overrides it.
  writeKonfigWithSummerTime("aktiv=1\r\nautomatisch=1\r\nZeitzone=Europe/Berlin\r\n");

  const CycleReport report = runCycle();

  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
  EXPECT_EQ(report.rowsExported, 6u);
  // The winter bookings must stay where they are while those after the change move, which one
  // setting for the whole backlog could not give.
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kBerlinLines);
  expectBacklogMarked("999");
}

TEST_F(SummerTimeCycleTest, ZonesWithoutSummerTimeMoveNothing) {
  for (const char* zone : {"UTC", "Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    // The cycle for the zone before has marked the bookings 999 and written its file. Without
    // making them pending again and removing the file, the second zone would export nothing or be
    // compared with old lines.
    setAllPending();
    std::filesystem::remove(exportFile("buchungen.txt"));
    writeKonfigWithSummerTime(std::string("aktiv=1\r\nautomatisch=1\r\nZeitzone=") + zone + "\r\n");

    runCycle();

    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kUnmovedLines);
    expectBacklogMarked("999");
  }
}

TEST_F(SummerTimeCycleTest, UnknownZoneFailsBeforeAnythingIsWrittenOrMarked) {
  // Already exported and one day older than the backlog, so only the restore request below can
  // bring it out again.
  const int exported = db().addBooking(1, "2013-03-28 08:00:00", "I", "999");
  const std::string request = programDirectory() + "/Restoredaten.ini";
  writeKonfigWithSummerTime("automatisch=1\r\nZeitzone=Mars/Olympus\r\n");
  // The period covers 28 March alone and therefore takes in the extra booking but none of the
  // backlog, which starts on 29 March.
  writeFileBytes(request, "[1]\r\nvon=2013-03-28 00:00:00\r\nbis=2013-03-28 23:59:59\r\n");

  const CycleReport failed = runCycle();
  EXPECT_EQ(failed.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(failed.failure,
            "Unknown time zone in Konfig.ini [Sommerzeit] Zeitzone: \"Mars/Olympus\"");
  EXPECT_TRUE(std::filesystem::is_empty(exportDir()));
  // The zone has to be checked before the request is served: otherwise the extra booking would
  // have lost its 999 or the request file would be gone, and the restore would be lost with the
  // failed cycle.
  expectBacklogMarked("0");
  EXPECT_EQ(db().marker(exported), "999");
  EXPECT_TRUE(std::filesystem::exists(request));

  // Once the name is mended, the next cycle serves the request and exports everything.
  writeKonfigWithSummerTime("automatisch=1\r\nZeitzone=Europe/Berlin\r\n");
  EXPECT_EQ(runNextCycle().outcome, CycleReport::Outcome::Completed);
  // The restored booking comes first as the oldest line and keeps its 08:00, since 28 March lies
  // before the change. The request file is gone afterwards, so the restore is not repeated.
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")),
            std::string("2013-03-28 08:00  1234 1\r\n") + kBerlinLines);
  expectBacklogMarked("999");
  EXPECT_FALSE(std::filesystem::exists(request));
}

}  // namespace
}  // namespace punchvane
