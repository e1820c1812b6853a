// Re-export requests served by export cycles against the real server: the range reset and
// exported again, requests that select nothing, a database failure while serving.

#include <gtest/gtest.h>

#include <algorithm>

#include "export/export_cycle_fixture.h"
#include "export/reexport_request.h"
#include "settings/program_dir.h"
#include "support/bulk_bookings.h"
#include "support/test_host.h"

namespace punchvane {
namespace {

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

  std::string requestPath() const { return pathInDir(programDirectory(), "Restoredaten.ini"); }
  std::string servedPath() const {
    return pathInDir(programDirectory(), "Restoredaten.in-arbeit.ini");
  }
  void writeRequest(const std::string& from, const std::string& to) {
    writeRequestAs(requestPath(), from, to);
  }
  static void writeRequestAs(const std::string& path, const std::string& from,
                             const std::string& to) {
    writeFileBytes(path, "[1]\r\nvon=" + from + "\r\nbis=" + to + "\r\n");
  }
  std::string markers() {
    std::string text;
    for (const int id : {inRange, alsoInRange, outside, neverExported}) {
      text += db().marker(id).value_or("NULL") + " ";
    }
    return text;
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

TEST_F(ReexportTest, DatabaseErrorWhileServingLeavesTheRequestForTheNextCycle) {
  writeRequest("2013-03-01 00:00:00", "2013-03-31 23:59:59");
  db().exec(
      "create trigger icdat.refuse_reset before update on icdat.checkinout for each row "
      "if new.sensorid = '1' then signal sqlstate '45000' set message_text = 'no reset'; end if");

  const CycleReport report = runCycle();

  EXPECT_EQ(report.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(report.failure,
            "An error occurred while applying the updates in a record: MySQL50Connection1 : Error "
            "executing query: no reset");
  // Set aside under the name that the next cycle serves first.
  EXPECT_FALSE(std::filesystem::exists(requestPath()));
  EXPECT_EQ(readFileBytes(servedPath()),
            "[1]\r\nvon=2013-03-01 00:00:00\r\nbis=2013-03-31 23:59:59\r\n");
  EXPECT_EQ(db().marker(inRange), "999");
  EXPECT_EQ(db().marker(neverExported), "500");

  db().exec("drop trigger icdat.refuse_reset");
  const CycleReport next = runNextCycle();
  EXPECT_EQ(next.reexport.state, ReexportOutcome::State::Served);
  EXPECT_EQ(next.reexport.rowsReset, 2u);
  EXPECT_EQ(next.rowsExported, 3u);
  EXPECT_FALSE(std::filesystem::exists(servedPath()));
}

// A request left set aside by a cycle that did not finish (a crash while it was served) is served
// by the next cycle, before a request written since, which waits for the cycle after.
TEST_F(ReexportTest, RequestLeftSetAsideIsServedBeforeANewerOne) {
  writeRequestAs(servedPath(), "2013-03-01 00:00:00", "2013-03-01 23:59:59");
  writeRequest("2013-06-01 00:00:00", "2013-06-01 23:59:59");

  const CycleReport first = runCycle();
  EXPECT_EQ(reexportText(first.reexport),
            "re-export request served: von 2013-03-01 00:00:00 bis 2013-03-01 23:59:59, 1 row "
            "reset");
  EXPECT_FALSE(std::filesystem::exists(servedPath()));
  EXPECT_TRUE(std::filesystem::exists(requestPath()));

  const CycleReport second = runNextCycle();
  EXPECT_EQ(reexportText(second.reexport),
            "re-export request served: von 2013-06-01 00:00:00 bis 2013-06-01 23:59:59, 1 row "
            "reset");
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")),
            "13-03-01 08:00  1234 01 0000000000\r\n"
            "13-03-03 08:00  1234 01 0000000000\r\n"
            "13-06-01 08:00  1234 01 0000000000\r\n");
  EXPECT_EQ(test::listDir(programDirectory()),
            (std::vector<std::string>{"Datenbank.ini", "Exportstatus.txt", "Konfig.ini",
                                      "Lesestand.txt"}));

  // Served once: the cycle after it finds nothing to export.
  EXPECT_EQ(runNextCycle().rowsExported, 0u);
  EXPECT_EQ(markers(), "999 999 999 999 ");
}

// A request that cannot be renamed before it is served is not served at all: whatever keeps it
// from being renamed would keep it from being deleted afterwards, and it would reset its rows
// again with every cycle.
TEST_F(ReexportTest, RequestThatCannotBeSetAsideIsNotServed) {
  writeRequest("2013-03-01 00:00:00", "2013-03-31 23:59:59");
  // A directory in the place of the name the request is renamed to.
  std::filesystem::create_directories(servedPath() + "/inside");

  const CycleReport report = runCycle();

  EXPECT_EQ(report.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(report.failure, "Re-export request \"" + requestPath() +
                                "\" not served, no row reset: it cannot be renamed to \"" +
                                servedPath() + "\": " + test::directoryInTheWayReason());
  EXPECT_EQ(markers(), "999 999 999 500 ");
  EXPECT_TRUE(std::filesystem::exists(requestPath()));
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), "<missing>");
}

// A request that can be neither renamed nor deleted (immutable: not even root may) resets its
// rows not once, let alone in every cycle.
TEST_F(ReexportTest, RequestThatCannotBeDeletedIsNeverServed) {
  writeRequest("2013-03-01 00:00:00", "2013-03-31 23:59:59");
  const test::ImmutableFile immutable(requestPath());
  if (!immutable.held()) GTEST_SKIP() << "the file system cannot make a file immutable";

  const CycleReport first = runCycle();
  const CycleReport second = runNextCycle();

  EXPECT_EQ(first.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(second.failure, "Re-export request \"" + requestPath() +
                                "\" not served, no row reset: it cannot be renamed to \"" +
                                servedPath() + "\": Operation not permitted");
  EXPECT_EQ(markers(), "999 999 999 500 ");
}

TEST_F(ReexportTest, RangeIsReadOnceAndResetInOnePass) {
  writeRequest("2013-03-01 00:00:00", "2013-03-31 23:59:59");
  db().recordStatements();

  runCycle();

  const std::vector<std::string> statements = db().recordedStatements();
  EXPECT_EQ(std::count_if(statements.begin(), statements.end(),
                          [](const std::string& sql) {
                            return sql.rfind("select id, sensorid from icdat.checkinout where",
                                             0) == 0;
                          }),
            1)
      << ::testing::PrintToString(statements);
  EXPECT_EQ(markers(), "999 999 999 999 ");
}

// An id that is not a number names no row: the cycle fails before any row is reset.
TEST_F(ReexportTest, IdThatIsNoNumberFailsTheCycleBeforeAnyReset) {
  writeRequest("2013-03-01 00:00:00", "2013-03-31 23:59:59");
  // A booking table that keeps its ids as text, one of them beginning like another row's id.
  const std::string textId = std::to_string(inRange) + "a";
  db().exec("alter table icdat.checkinout modify id varchar(20) not null");
  db().exec(
      "insert into icdat.checkinout (id, userid, checktime, checktype, verifycode, SN, sensorid, "
      "WorkCode, Reserved) values ('" +
      textId + "', 1, '2013-03-05 08:00:00', 'I', 1, 'SN0001', '999', '', '')");

  const CycleReport report = runCycle();
  const std::optional<std::string> textIdMarker =
      db().scalar("select sensorid from icdat.checkinout where id = '" + textId + "'");
  db().exec("delete from icdat.checkinout where id = '" + textId + "'");
  db().exec("alter table icdat.checkinout modify id int not null auto_increment");

  EXPECT_EQ(report.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(report.failure, "SQLQuery2 : Invalid id \"" + textId + "\"");
  EXPECT_EQ(textIdMarker, "999");
  EXPECT_EQ(markers(), "999 999 999 500 ");
}

// The marks of a re-export keep the runner's work going: a watchdog is fed after each statement.
TEST_F(ReexportTest, ResetsReportProgressAndYieldAfterEachStatement) {
  // 2500 exported bookings in the range, one minute apart: three statements of up to 1000 ids.
  test::addBulkBookings(db(), {.count = 2500, .from = "2013-04-01 00:00:00", .sensorid = "999"});
  writeRequest("2013-04-01 00:00:00", "2013-04-30 23:59:59");

  // What the observer saw before the cycle fetched the pending rows: the re-export's part.
  class ReexportObserver : public CycleObserver {
   public:
    void rowsFetched(const std::shared_ptr<const FetchedRows>&) override { fetched_ = true; }
    void progress(size_t done, size_t total) override {
      if (!fetched_) events.push_back(std::to_string(done) + "/" + std::to_string(total));
    }
    void yield() override {
      if (!fetched_) events.push_back("yield");
    }
    std::vector<std::string> events;

   private:
    bool fetched_ = false;
  } observer;
  database_ = std::make_unique<AttendanceDatabase>(db().settings(), systemPlatform(),
                                                   systemConnectionProbes());
  startUp(*database_, StartUpRows::Skip);
  ExportCycle cycle(*database_, observer, clock_, systemPlatform());

  const CycleReport report = cycle.run();

  EXPECT_EQ(report.reexport.rowsReset, 2500u);
  EXPECT_EQ(observer.events, (std::vector<std::string>{"1000/2500", "yield", "2000/2500", "yield",
                                                       "2500/2500", "yield"}));
}

}  // namespace
}  // namespace punchvane
