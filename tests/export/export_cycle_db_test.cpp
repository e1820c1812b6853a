// End-to-end export cycles against the real server: files compared byte for byte, markers read
// back from the table.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/attendance_database.h"
#include "export/export_cycle.h"
#include "settings/program_dir.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace punchvane {
namespace {

using test::errorText;
using test::readFileBytes;
using test::TempDir;
using test::TestDatabase;
using test::writeFileBytes;

using test::FixedClock;
constexpr DateTime kNow{2024, 1, 15, 8, 30, 0, 0};
constexpr const char* kNowText = "15.01.2024 08:30:00";

class ExportCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db().reset();
    std::filesystem::create_directories(exportDir());
  }

  static TestDatabase& db() { return TestDatabase::instance(); }
  std::string programDirectory() const { return temp_.file("prog"); }
  std::string exportDir() const { return temp_.file("export"); }
  std::string exportFile(const std::string& name) const { return exportDir() + "/" + name; }

  void writeKonfig(const std::string& type) {
    std::filesystem::create_directories(programDirectory());
    writeFileBytes(programDirectory() + "/Konfig.ini", "[Exporttyp]\r\nTyp=" + type + "\r\n\r\n[" +
                                                           type + "]\r\nExportpfad=" + exportDir() +
                                                           "\r\n");
  }

  // Starts as the program does (connect, start-up statement, open), then runs one cycle.
  CycleReport runCycle() {
    database_ = std::make_unique<AttendanceDatabase>(db().settings());
    database_->prepareExportQuery();
    return startCycle();
  }

  // Runs a cycle on a database whose start-up steps did not run (or failed).
  CycleReport runCycleWithoutStartUp(const ConnectionSettings& settings) {
    database_ = std::make_unique<AttendanceDatabase>(settings);
    return startCycle();
  }

  CycleReport startCycle() {
    cycle_ = std::make_unique<ExportCycle>(*database_, timer_, pump_, clock_);
    cycle_->setRegionalSettings(RegionalSettings::german());
    return cycle_->run();
  }

  // Runs a cycle on the database of the previous one (the program keeps its connection).
  CycleReport runNextCycle() { return cycle_->run(); }

  std::string timerLog(size_t count) const {
    return "Datens\xC3\xA4tze: " + std::to_string(count) + "\r\nLast tick : " + kNowText + "\r\n";
  }

  TempDir temp_;
  test::ScopedProgramDir programDir_{temp_.file("prog")};
  ManualTimer timer_;
  NoMessagePump pump_;
  FixedClock clock_{kNow};
  std::unique_ptr<AttendanceDatabase> database_;
  std::unique_ptr<ExportCycle> cycle_;
};

// The bookings of the mixed set and the ids they get.
struct MixedSet {
  int exported;      // badge 1234, 2012-11-05 07:03:09, I
  int sameLine;      // the same booking again: gives the same line
  int typeThree;     // badge 42, 2013-03-28 16:45:00, type 3
  int emptyBadge;    // fails: empty badge number
  int letterBadge;   // fails: badge "abc"
  int beforeCutOff;  // 2012-10-26 09:59:59
  int noEmployee;    // no userinfo row
};

MixedSet loadMixedSet() {
  TestDatabase& db = TestDatabase::instance();
  db.addEmployee(1, "1234");
  db.addEmployee(2, "42");
  db.addEmployee(3, "");
  db.addEmployee(4, "abc");
  MixedSet set;
  set.exported = db.addBooking(1, "2012-11-05 07:03:09", "I");
  set.sameLine = db.addBooking(1, "2012-11-05 07:03:09", "I");
  set.typeThree = db.addBooking(2, "2013-03-28 16:45:00", "3");
  set.emptyBadge = db.addBooking(3, "2013-05-01 10:00:00", "I");
  set.letterBadge = db.addBooking(4, "2013-04-01 10:00:00", "O");
  set.beforeCutOff = db.addBooking(1, "2012-10-26 09:59:59", "I");
  set.noEmployee = db.addBooking(99, "2013-01-01 12:00:00", "I");
  return set;
}

TEST_F(ExportCycleTest, MixedSetInEachFormat) {
  struct Case {
    const char* type;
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
    db().reset();
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    writeKonfig(c.type);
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
    EXPECT_TRUE(timer_.enabled());
  }
}

TEST_F(ExportCycleTest, FailedRowsAreTriedAgainUntilMended) {
  writeKonfig("Kestrolan");
  db().addEmployee(3, "");
  const int id = db().addBooking(3, "2013-05-01 10:00:00", "I");
  runCycle();
  EXPECT_EQ(db().marker(id), "998");

  db().exec("update icdat.userinfo set badgenumber = '77' where userid = 3");
  const CycleReport report = runNextCycle();
  EXPECT_EQ(report.rowsExported, 1u);
  EXPECT_EQ(db().marker(id), "999");
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), "13-05-01 10:00  0077 01 0000000000\r\n");
}

TEST_F(ExportCycleTest, TypeWithoutALineFormatFailsBeforeAnythingIsWrittenOrMarked) {
  writeKonfig("SAP");
  db().addEmployee(1, "1234");
  const int first = db().addBooking(1, "2012-11-05 07:03:09", "I");
  const int second = db().addBooking(1, "2013-11-05 07:03:09", "O");

  EXPECT_EQ(test::errorText([&] { runCycle(); }),
            "Export type in Konfig.ini [Exporttyp] Typ: \"SAP\" has no line format; use "
            "Kestrolan, GBODatacomp or XPlan");

  EXPECT_TRUE(std::filesystem::is_empty(exportDir()));
  EXPECT_EQ(db().marker(first), "0");
  EXPECT_EQ(db().marker(second), "0");
  EXPECT_FALSE(timer_.enabled());
}

TEST_F(ExportCycleTest, NoPendingRowsWritesOnlyTheLog) {
  writeKonfig("Kestrolan");
  const CycleReport report = runCycle();
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
  EXPECT_EQ(readFileBytes(exportFile("timer.log")), timerLog(0));
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), "<missing>");
  EXPECT_EQ(readFileBytes(exportFile("Sicherung Buchungen.txt")), "<missing>");
  EXPECT_EQ(readFileBytes(exportFile("fehler.txt")), "<missing>");
  EXPECT_TRUE(timer_.enabled());
}

TEST_F(ExportCycleTest, MissingExportDirectoryMarksNothingAndALaterCycleExportsAll) {
  writeKonfig("Kestrolan");
  std::filesystem::remove_all(exportDir());
  db().addEmployee(1, "1234");
  const int id = db().addBooking(1, "2012-11-05 07:03:09", "I");

  try {
    runCycle();
    FAIL() << "the cycle did not fail";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to create file \"" + exportFile("buchungen.txt") +
                  "\": No such file or directory (export directory from Konfig.ini [Kestrolan] "
                  "Exportpfad)");
  }
  EXPECT_EQ(db().marker(id), "0");
  EXPECT_FALSE(timer_.enabled());
  EXPECT_FALSE(std::filesystem::exists(exportDir()));

  std::filesystem::create_directories(exportDir());
  EXPECT_EQ(runNextCycle().outcome, CycleReport::Outcome::Completed);
  EXPECT_EQ(db().marker(id), "999");
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), "12-11-05 07:03  1234 01 0000000000\r\n");
}

TEST_F(ExportCycleTest, UnreachableDatabaseFailsWithoutTouchingFiles) {
  writeKonfig("Kestrolan");
  ConnectionSettings unreachable = db().settings();
  unreachable.port = "1";
  try {
    runCycleWithoutStartUp(unreachable);
    FAIL() << "the cycle did not fail";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "MySQL50Connection1 : Server connect failed. (127.0.0.1:1: Connection refused)");
  }
  EXPECT_TRUE(std::filesystem::is_empty(exportDir()));
  EXPECT_FALSE(timer_.enabled());
}

// A pump that ticks the timer again in the middle of a cycle, as an operator pressing Stop and
// Start during a long export would make it.
class ReenteringPump : public MessagePump {
 public:
  void processMessages() override {
    if (cycle != nullptr && !nested) nested.emplace(cycle->run());
  }
  ExportCycle* cycle = nullptr;
  std::optional<CycleReport> nested;
};

TEST_F(ExportCycleTest, NestedTickIsIgnored) {
  writeKonfig("Kestrolan");
  db().addEmployee(1, "1234");
  db().addBooking(1, "2012-11-05 07:03:09", "I");
  AttendanceDatabase database(db().settings());
  ReenteringPump pump;
  ExportCycle cycle(database, timer_, pump, clock_);
  cycle.setRegionalSettings(RegionalSettings::german());
  pump.cycle = &cycle;

  const CycleReport report = cycle.run();

  ASSERT_TRUE(pump.nested.has_value());
  EXPECT_EQ(pump.nested->outcome, CycleReport::Outcome::Skipped);
  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), "12-11-05 07:03  1234 01 0000000000\r\n");
}

class ReexportTest : public ExportCycleTest {
 protected:
  void SetUp() override {
    ExportCycleTest::SetUp();
    writeKonfig("Kestrolan");
    db().addEmployee(1, "1234");
    inRange = db().addBooking(1, "2013-03-01 08:00:00", "I", "999");
    alsoInRange = db().addBooking(1, "2013-03-02 08:00:00", "O", "999");
    outside = db().addBooking(1, "2013-06-01 08:00:00", "I", "999");
    neverExported = db().addBooking(1, "2013-03-03 08:00:00", "I", "500");
  }

  std::string requestPath() const { return programDirectory() + "/Restoredaten.ini"; }
  void writeRequest(const std::string& from, const std::string& to) {
    writeFileBytes(requestPath(), "[1]\r\nvon=" + from + "\r\nbis=" + to + "\r\n");
  }

  int inRange = 0, alsoInRange = 0, outside = 0, neverExported = 0;
};

TEST_F(ReexportTest, RangeIsResetAndExportedAgainInTheSameCycle) {
  writeRequest("2013-03-01 00:00:00", "2013-03-31 23:59:59");

  const CycleReport report = runCycle();

  EXPECT_EQ(report.rowsExported, 3u);  // the two reset bookings and the pending one
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")),
            "13-03-01 08:00  1234 01 0000000000\r\n"
            "13-03-02 08:00  1234 01 0000000000\r\n"
            "13-03-03 08:00  1234 01 0000000000\r\n");
  EXPECT_EQ(db().marker(inRange), "999");
  EXPECT_EQ(db().marker(outside), "999");
  EXPECT_FALSE(std::filesystem::exists(requestPath()));
}

TEST_F(ReexportTest, RequestsThatSelectNothingResetNothingAndAreConsumed) {
  struct Case {
    const char* label;
    const char* from;
    const char* to;
  } cases[] = {
      {"reversed range", "2013-12-31 00:00:00", "2013-01-01 00:00:00"},
      {"quote injection", "2012-01-01' OR '1'='1", "2012-01-02' OR '1'='1"},
      {"comment injection", "2012-01-01' --", "2012-01-02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeRequest(c.from, c.to);
    db().exec("update icdat.checkinout set sensorid = '999' where id <> " +
              std::to_string(neverExported));

    runCycle();

    EXPECT_EQ(db().marker(inRange), "999");
    EXPECT_EQ(db().marker(alsoInRange), "999");
    EXPECT_EQ(db().marker(outside), "999");
    EXPECT_FALSE(std::filesystem::exists(requestPath()));
    std::filesystem::remove(exportFile("buchungen.txt"));
  }
  EXPECT_EQ(db().scalar("select count(*) from icdat.checkinout"), "4");
}

TEST_F(ReexportTest, DatabaseErrorWhileServingLeavesTheRequest) {
  writeRequest("2013-03-01 00:00:00", "2013-03-31 23:59:59");
  db().exec(
      "create trigger icdat.refuse_reset before update on icdat.checkinout for each row "
      "if new.sensorid = '1' then signal sqlstate '45000' set message_text = 'no reset'; end if");

  EXPECT_THROW(runCycle(), std::runtime_error);

  EXPECT_TRUE(std::filesystem::exists(requestPath()));
  EXPECT_EQ(db().marker(inRange), "999");
  EXPECT_EQ(db().marker(neverExported), "500");
  EXPECT_FALSE(timer_.enabled());
}

// Cycles with [Sommerzeit] automatisch=1: a backlog around the spring change of 2013 in
// Europe/Berlin (02:00 standard time became 03:00 summer time on 31 March), exported as XPlan.
class SummerTimeCycleTest : public ExportCycleTest {
 protected:
  void SetUp() override {
    ExportCycleTest::SetUp();
    db().addEmployee(1, "1234");
    for (const auto& [checktime, type] : kBacklog)
      backlog_.push_back(db().addBooking(1, checktime, type));
  }

  void writeKonfigWithSummerTime(const std::string& summerTimeLines) {
    std::filesystem::create_directories(programDirectory());
    writeFileBytes(programDirectory() + "/Konfig.ini",
                   "[Exporttyp]\r\nTyp=XPlan\r\n\r\n[XPlan]\r\nExportpfad=" + exportDir() +
                       "\r\n\r\n[Sommerzeit]\r\n" + summerTimeLines);
  }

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
  static constexpr const char* kUnmovedLines =
      "2013-03-29 16:30  1234 1\r\n"
      "2013-03-31 01:45  1234 1\r\n"
      "2013-03-31 02:30  1234 1\r\n"
      "2013-03-31 03:15  1234 1\r\n"
      "2013-04-01 00:10  1234 1\r\n"
      "2013-04-02 07:55  1234 1\r\n";
  static constexpr const char* kBerlinLines =
      "2013-03-29 16:30  1234 1\r\n"
      "2013-03-31 01:45  1234 1\r\n"
      "2013-03-31 02:15  1234 1\r\n"
      "2013-03-31 02:30  1234 1\r\n"
      "2013-03-31 23:10  1234 1\r\n"
      "2013-04-02 06:55  1234 1\r\n";

  std::vector<int> backlog_;
};

TEST_F(SummerTimeCycleTest, BacklogAcrossTheSpringChangeIsRightByEachDate) {
  // aktiv=1 is left over from the hand-set switch; automatisch=1 overrides it.
  writeKonfigWithSummerTime("aktiv=1\r\nautomatisch=1\r\nZeitzone=Europe/Berlin\r\n");

  const CycleReport report = runCycle();

  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
  EXPECT_EQ(report.rowsExported, 6u);
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kBerlinLines);
  expectBacklogMarked("999");
}

TEST_F(SummerTimeCycleTest, ZonesWithoutSummerTimeMoveNothing) {
  for (const char* zone : {"UTC", "Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    db().exec("update icdat.checkinout set sensorid = '0'");
    std::filesystem::remove(exportFile("buchungen.txt"));
    writeKonfigWithSummerTime(std::string("aktiv=1\r\nautomatisch=1\r\nZeitzone=") + zone + "\r\n");

    runCycle();

    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), kUnmovedLines);
    expectBacklogMarked("999");
  }
}

TEST_F(SummerTimeCycleTest, UnknownZoneFailsBeforeAnythingIsWrittenOrMarked) {
  const int exported = db().addBooking(1, "2013-03-28 08:00:00", "I", "999");
  const std::string request = programDirectory() + "/Restoredaten.ini";
  writeKonfigWithSummerTime("automatisch=1\r\nZeitzone=Mars/Olympus\r\n");
  writeFileBytes(request, "[1]\r\nvon=2013-03-28 00:00:00\r\nbis=2013-03-28 23:59:59\r\n");

  EXPECT_EQ(errorText([this] { runCycle(); }),
            "Unknown time zone in Konfig.ini [Sommerzeit] Zeitzone: \"Mars/Olympus\"");
  EXPECT_TRUE(std::filesystem::is_empty(exportDir()));
  expectBacklogMarked("0");
  EXPECT_EQ(db().marker(exported), "999");
  EXPECT_TRUE(std::filesystem::exists(request));
  EXPECT_FALSE(timer_.enabled());

  // Once the name is mended, the next cycle serves the request and exports everything.
  writeKonfigWithSummerTime("automatisch=1\r\nZeitzone=Europe/Berlin\r\n");
  EXPECT_EQ(runNextCycle().outcome, CycleReport::Outcome::Completed);
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")),
            std::string("2013-03-28 08:00  1234 1\r\n") + kBerlinLines);
  expectBacklogMarked("999");
  EXPECT_FALSE(std::filesystem::exists(request));
}

}  // namespace
}  // namespace punchvane
