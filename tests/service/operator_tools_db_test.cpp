// The operator's tools as the operator runs them, real processes against the real server: a
// re-export request by command, the bookings that never reach the export, failed rows told once,
// the metrics file, and one exporter at a time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "service/service_process.h"
#include "support/bulk_bookings.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace punchvane {
namespace {

using test::readFileBytes;
using test::ServiceProcess;
using test::TempDir;
using test::TestDatabase;
using test::waitUntil;
using test::writeFileBytes;

// Runs punchvaned as single commands and as a service on a temporary folder and a real database,
// and checks what it prints, writes and marks. In checkinout, sensorid "0" is a pending booking,
// "999" an exported one and "998" one that failed. SetUp gives every test a fresh state; single
// commands go through run, which returns their output. A service goes through startService, then
// waits that poll the log, the metrics file or a marker, then stopService. starts_ links the
// service helpers, as it names the log file of each start and tells log how many to read.
class OperatorToolsTest : public ::testing::Test {
 protected:
  void SetUp() override { freshStart(); }

  // No service may be running here, since its folder is deleted. starts_ returns to 0 because the
  // log files it counts go with the folder. The interval of 1000 makes cycles follow every second,
  // which keeps the polling tests short.
  void freshStart() {
    starts_ = 0;
    db().reset();
    std::filesystem::remove_all(temp_.path());
    folder_.createDirectories();
    folder_.writeKonfig({.interval = "1000"});
    folder_.writeDatenbank({.port = db().port()});
  }

  static TestDatabase& db() { return TestDatabase::instance(); }
  std::string exportDir() const { return folder_.exportDir(); }
  std::string requestFile() const { return temp_.file("Restoredaten.ini"); }
  // Each start of the service writes a file of its own; the log is all of them in order.
  std::string errorFile() const { return temp_.file("stderr" + std::to_string(starts_)); }
  // Counts from 1 because startService raises starts_ before it names the file: after two starts
  // it reads stderr1, then stderr2. The files are read anew on each call, so a polled condition
  // sees new lines.
  std::string log() const {
    std::string all;
    for (int i = 1; i <= starts_; ++i)
      all += readFileBytes(temp_.file("stderr" + std::to_string(i)));
    return all;
  }

  // Arguments reach a shell, so a date with a time needs single quotes. "--dir" is added after
  // them, which means they must not end in an option that still lacks its value.
  test::CommandResult run(const std::string& arguments) {
    return test::runCommand(std::string(PUNCHVANED_EXECUTABLE) + " " + arguments + " --dir " +
                            temp_.str());
  }

  // Counts lines, not occurrences: the comparison adds 0 or 1 for each line. The text is a plain
  // substring and has to lie within one line.
  int logLinesWith(const std::string& text) const {
    std::istringstream lines(log());
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      count += line.find(text) != std::string::npos;
    return count;
  }

  // One string of all markers in id order, so that comparing two calls shows a change in any row.
  std::string markers() {
    std::string all;
    for (const test::SqlRow& row : db().rows("select sensorid from checkinout order by id")) {
      all += *row[0] + " ";
    }
    return all;
  }

  void startService(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{PUNCHVANED_EXECUTABLE, "--dir", temp_.str()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Has to come before errorFile(), which puts the new number into the name; otherwise a restart
    // would write to the file of the start before.
    ++starts_;
    service_.emplace(arguments, errorFile(), std::map<std::string, std::string>{},
                     std::vector<std::string>{"JOURNAL_STREAM", "NOTIFY_SOCKET", "WATCHDOG_USEC"});
  }
  // Needs a started service, as service_ is dereferenced unchecked. SIGTERM must lead to exit code
  // 0, so every test that stops the service also checks its orderly end.
  void stopService() {
    service_->signal(SIGTERM);
    EXPECT_EQ(service_->waitForExit(), std::optional<int>(0)) << log();
    service_.reset();
  }

  TempDir temp_;
  test::ProgramFolder folder_{temp_.str(), temp_.file("export")};
  int starts_ = 0;
  // Declared last and so destroyed first: when a failed ASSERT leaves a test early, the process
  // object goes before the temporary folder that holds its log.
  std::optional<ServiceProcess> service_;
};

// The command itself only counts rows and writes the request; the markers change when a cycle
// serves it. This is why all cases can share one set of bookings: the first counts two on 1 March,
// and the second still finds the same two.
TEST_F(OperatorToolsTest, ReexportWritesARequestTheCycleServes) {
  db().addEmployee(1, "1234");
  // Exported bookings on the first and third of March, one pending, one on the fourth.
  db().addBooking(1, "2013-03-01 00:00:00", "I", "999");
  // The last second of the day. A bare date as TO reaches up to it, so "2013-03-01" alone counts
  // this booking and the one at 00:00:00, two in all.
  db().addBooking(1, "2013-03-01 23:59:59", "I", "999");
  // A row marked 998 counts among the "exported" ones here, while the pending row after it does
  // not: 1 to 3 March gives two plus one, three.
  db().addBooking(1, "2013-03-03 12:00:00", "I", "998");
  db().addBooking(1, "2013-03-03 13:00:00", "I", "0");
  db().addBooking(1, "2013-03-04 00:00:00", "I", "999");

  // Begins with the closing quote, because each case puts the rejected value directly before it.
  const std::string kMalformed =
      "\" is no date (YYYY-MM-DD) or date and time (YYYY-MM-DD HH:MM:SS); nothing was written\n";
  // A range within one day prints no list by day; a longer one does and leaves out days without a
  // match, such as 2 March. From 12:00 on the 1st to 00:00:00 on the 4th, the bookings at
  // 23:59:59, at 12:00 on the 3rd and at the very end of the range match, one for each day listed.
  struct Case {
    const char* arguments;
    int exitCode;
    std::string out;
    std::string err;
    std::string request;  // "" when none is written
  } cases[] = {
      {"--reexport 2013-03-01", 0,
       "Range from 2013-03-01 00:00:00 to 2013-03-01 23:59:59 (both included): 2 exported "
       "bookings, which the request sets pending again\nWrote \"" +
           requestFile() + "\"; the next export cycle serves it.\n",
       "", "[1]\r\nvon=2013-03-01 00:00:00\r\nbis=2013-03-01 23:59:59\r\n"},
      {"--reexport 2013-03-01 2013-03-03 --dry-run", 0,
       "Range from 2013-03-01 00:00:00 to 2013-03-03 23:59:59 (both included): 3 exported "
       "bookings, which the request sets pending again\n  2013-03-01  2\n  2013-03-03  1\n"
       "Dry run: Restoredaten.ini was not written.\n",
       "", ""},
      {"--reexport '2013-03-01 12:00:00' '2013-03-04 00:00:00'", 0,
       "Range from 2013-03-01 12:00:00 to 2013-03-04 00:00:00 (both included): 3 exported "
       "bookings, which the request sets pending again\n  2013-03-01  1\n  2013-03-03  1\n"
       "  2013-03-04  1\nWrote \"" +
           requestFile() + "\"; the next export cycle serves it.\n",
       "", "[1]\r\nvon=2013-03-01 12:00:00\r\nbis=2013-03-04 00:00:00\r\n"},
      {"--reexport 2013-02-30", 2, "", "punchvaned: --reexport: FROM \"2013-02-30" + kMalformed,
       ""},
      {"--reexport 2013-03-01 '2013-03-02 24:00:00'", 2, "",
       "punchvaned: --reexport: TO \"2013-03-02 24:00:00" + kMalformed, ""},
      {"--reexport '2013-03-01 08:00'", 2, "",
       "punchvaned: --reexport: FROM \"2013-03-01 08:00" + kMalformed, ""},
      {"--reexport 2013-03-02 2013-03-01", 2, "",
       "punchvaned: --reexport: FROM 2013-03-02 00:00:00 lies after TO 2013-03-01 23:59:59; "
       "nothing was written\n",
       ""},
      {"--reexport '2013-03-01 10:00:00' '2013-03-01 09:59:59' --dry-run", 2, "",
       "punchvaned: --reexport: FROM 2013-03-01 10:00:00 lies after TO 2013-03-01 09:59:59; "
       "nothing was written\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // A request left by the case before would make the command refuse with exit code 1, as shown
    // after the loop.
    std::filesystem::remove(requestFile());
    const test::CommandResult result = run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    // readFileBytes gives "<missing>" for a file that does not exist, which keeps "no request"
    // apart from an empty one.
    EXPECT_EQ(readFileBytes(requestFile()), c.request.empty() ? "<missing>" : c.request);
    // The whole folder is compared, so a leftover temporary file would fail the case too. The
    // expected names stand in byte order, capitals before "export".
    EXPECT_EQ(test::listDir(temp_.str()),
              (c.request.empty() ? std::vector<std::string>{"Datenbank.ini", "Konfig.ini", "export"}
                                 : std::vector<std::string>{"Datenbank.ini", "Konfig.ini",
                                                            "Restoredaten.ini", "export"}));
  }

  // A request that waits is never replaced; the next cycle serves the written one whole.
  ASSERT_EQ(run("--reexport 2013-03-01").exitCode, 0);
  const test::CommandResult again = run("--reexport 2013-03-04");
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "punchvaned: a re-export request already waits in \"" + requestFile() +
                           "\"; the next export cycle serves it. Nothing was written.\n");
  EXPECT_EQ(readFileBytes(requestFile()),
            "[1]\r\nvon=2013-03-01 00:00:00\r\nbis=2013-03-01 23:59:59\r\n");
  const test::CommandResult once = run("--once");
  EXPECT_EQ(once.exitCode, 0) << once.err;
  EXPECT_NE(once.out.find("; re-export request served: von 2013-03-01 00:00:00 bis 2013-03-01 "
                          "23:59:59, 2 rows reset"),
            std::string::npos)
      << once.out;
  // The served request has to go, or the next cycle would reset the same rows again.
  EXPECT_FALSE(std::filesystem::exists(requestFile()));
  // Four lines though only two rows were reset: the cycle also takes the pending row and tries the
  // one marked 998 again. The booking of 4 March stays out, as its refused request changed
  // nothing.
  EXPECT_EQ(readFileBytes(exportDir() + "/buchungen.txt"),
            "13-03-01 00:00  1234 01 0000000000\r\n13-03-01 23:59  1234 01 0000000000\r\n"
            "13-03-03 12:00  1234 01 0000000000\r\n13-03-03 13:00  1234 01 0000000000\r\n");
}

// A file made by root would normally belong to root; here owner and group have to follow the
// directory. There are no bookings, so this also shows that a range without a match still gets its
// request written.
TEST_F(OperatorToolsTest, ReexportAsRootLeavesTheRequestToTheProgramDirectorysOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
  constexpr uid_t kOwner = 65534;  // nobody
  ASSERT_EQ(::chown(temp_.str().c_str(), kOwner, kOwner), 0);
  const test::CommandResult result = run("--reexport 2013-03-01");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  struct stat info {};
  ASSERT_EQ(::stat(requestFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOwner);
  EXPECT_EQ(info.st_gid, kOwner);
  // The mask drops the file type and keeps the permission and special bits, so a stray setuid bit
  // would fail as well.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(OperatorToolsTest, FailedListsTheRowsThatDoNotReachTheExportAndOnlyReads) {
  db().addEmployee(1, "1234");
  db().addEmployee(2, "x");
  // "7x" fails in the cycle below and is corrected afterwards, which leaves a row marked 998 whose
  // badge number converts.
  db().addEmployee(3, "7x");
  const int good = db().addBooking(1, "2013-01-01 08:00:00", "I");
  const int badBadge = db().addBooking(2, "2013-01-02 08:00:00", "I");
  const int badType = db().addBooking(1, "2013-01-03 08:00:00", "Q");
  const int mended = db().addBooking(3, "2013-01-01 09:00:00", "I");
  // No employee has userid 9. Such a booking stays pending instead of being marked failed, so it
  // belongs in the second list.
  const int orphanOld = db().addBooking(9, "2013-01-04 08:00:00", "I");
  const int orphanNew = db().addBooking(9, "2013-01-05 08:00:00", "O");
  db().addBooking(9, "2012-01-05 08:00:00", "O");  // before the cut-off: never exported
  // Also without an employee, but already marked 999, so it is not pending and must not be listed.
  db().addBooking(9, "2013-01-06 08:00:00", "O", "999");
  ASSERT_EQ(run("--once").exitCode, 0);
  ASSERT_EQ(db().marker(good), "999");
  // Must follow the cycle, which would otherwise export the row. The "reason now" is worked out
  // from the present data, so this row reads "converts now" although its marker is still 998.
  db().exec("update userinfo set badgenumber = '77' where userid = 3");  // mended since

  const std::string before = markers();
  // Recording covers just the --failed run: the statements are fetched right after it, and the
  // server-wide log is switched off before the test goes on.
  db().recordStatements();
  const test::CommandResult result = run("--failed");
  const std::vector<std::string> statements = db().recordedStatements();
  db().exec("set global general_log = 'OFF'");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string id = std::to_string(badType);
  // Newest first goes by checktime, not by id: the mended row was added after the other two failed
  // ones but has the earliest time, so it comes last. The blanks after each id fit ids of one
  // digit.
  EXPECT_EQ(result.out,
            "Rows marked failed (998), newest first:\n"
            "  id  userid  badge number  checktime            reason now\n"
            "  " +
                std::to_string(badType) +
                "   1       1234          2013-01-03 08:00:00  \"Q\" is an invalid integer\n"
                "  " +
                std::to_string(badBadge) +
                "   2       x             2013-01-02 08:00:00  \"x\" is an invalid integer\n"
                "  " +
                std::to_string(mended) +
                "   3       77            2013-01-01 09:00:00  converts now; the next export cycle "
                "exports it\n"
                "Pending bookings whose userid has no employee in userinfo, newest first:\n"
                "  id  userid  checktime\n"
                "  " +
                std::to_string(orphanNew) +
                "   9       2013-01-05 08:00:00\n"
                "  " +
                std::to_string(orphanOld) +
                "   9       2013-01-04 08:00:00\n"
                "Total: 3 rows failed, 2 bookings without an employee\n");
  EXPECT_EQ(markers(), before);
  for (const std::string& statement : statements) {
    // rfind with position 0 can match only at the start, so this demands that each recorded
    // statement begins with "select " in lower case.
    EXPECT_EQ(statement.rfind("select ", 0), 0u) << statement;
  }

  // --check counts the bookings without an employee in its performance data.
  const test::CommandResult check = run("--check");
  // The mended row still counts among the three failed ones, because its marker stays 998 until a
  // cycle exports it.
  EXPECT_NE(check.out.find(" failed=3;0;;0; no_employee=2;;;0;\n"), std::string::npos) << check.out;
}

// "12345" is a valid number, so the conversion is not what fails: it has five characters and the
// line has room for four. The row gets the same 998 as one that does not convert.
TEST_F(OperatorToolsTest, FailedTellsABadgeNumberTooWideForTheKestrolanLine) {
  db().addEmployee(1, "12345");
  const int wide = db().addBooking(1, "2013-01-02 08:00:00", "I");
  ASSERT_EQ(run("--once").exitCode, 0);
  ASSERT_EQ(db().marker(wide), "998");

  const test::CommandResult result = run("--failed");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Pins the small forms as well: a list without rows prints "none", and the total says "1 row"
  // but "0 bookings".
  EXPECT_EQ(result.out,
            "Rows marked failed (998), newest first:\n"
            "  id  userid  badge number  checktime            reason now\n"
            "  " +
                std::to_string(wide) +
                "   1       12345         2013-01-02 08:00:00  badge number 12345 does "
                "not fit the Kestrolan line's 4 characters\n"
                "Pending bookings whose userid has no employee in userinfo, newest "
                "first:\n"
                "  none\n"
                "Total: 1 row failed, 0 bookings without an employee\n");
}

// The warning must not come back after a restart, so whether a row was already told cannot rest on
// the memory of one process alone.
TEST_F(OperatorToolsTest, TheServiceTellsAFailedRowOnceAcrossCyclesAndRestarts) {
  db().addEmployee(1, "1234");
  db().addEmployee(2, "x");
  const int bad = db().addBooking(2, "2013-01-01 09:00:00", "I");
  const std::string kWarning =
      "warning: row " + std::to_string(bad) + " not exported: \"x\" is an invalid integer";
  const std::string kSummary = "lines written: 0, rows exported: 0, rows failed: 1, export file: ";
  // log() spans both starts, so the number waited for grows with them: three summaries in the
  // first round, six in the second. With exactly three from the first start, the second has to add
  // three of its own.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    startService();
    // Three cycles meet the row; the summaries keep counting it.
    ASSERT_TRUE(waitUntil([&] { return logLinesWith(kSummary) >= 3 * (start + 1); })) << log();
    stopService();
  }
  EXPECT_EQ(logLinesWith(kWarning), 1) << log();
  EXPECT_EQ(db().marker(bad), "998");

  // Mended, it exports, and that is told once.
  db().exec("update userinfo set badgenumber = '42' where userid = 2");
  startService();
  // Two cycles with nothing exported and nothing failed can only follow the one that exported the
  // row. They give the service the chance to repeat its message before the count below demands
  // exactly one.
  ASSERT_TRUE(waitUntil([&] { return logLinesWith("rows exported: 0, rows failed: 0") >= 2; }))
      << log();
  stopService();
  EXPECT_EQ(logLinesWith("info: row " + std::to_string(bad) +
                         " exported; its conversion had failed before"),
            1)
      << log();
  EXPECT_EQ(logLinesWith(kWarning), 1) << log();
  EXPECT_EQ(db().marker(bad), "999");
}

TEST_F(OperatorToolsTest, MetricsFileAtStartAndAfterEveryCycle) {
  const std::string metrics = temp_.file("punchvane.prom");
  // Replaces the values that differ from run to run with letters, so that the rest of the file can
  // be compared exactly.
  const auto masked = [&] {
    const std::string text = readFileBytes(metrics);
    // Only a ten-digit time without a leading zero becomes T. The 0 of a service that has not
    // completed a cycle stays, so waiting for T also waits for a first success.
    const std::string stamp = std::regex_replace(
        text, std::regex("(punchvane_last_success_timestamp_seconds) [1-9][0-9]{9}\n"), "$1 T\n");
    // The duration must have exactly three decimals to become D, as 0.042 does; another format
    // stays and fails the comparison.
    const std::string duration = std::regex_replace(
        stamp, std::regex("(punchvane_cycle_duration_seconds) \\d+\\.\\d{3}\n"), "$1 D\n");
    // Cycles follow every second; how many completed so far is no matter here.
    return std::regex_replace(duration, std::regex("(result=\"completed\"\\}) [1-9]\\d*\n"),
                              "$1 N\n");
  };
  // Builds the complete file, so the order of the metrics and their HELP and TYPE lines are pinned
  // too. Time, completed count and duration are strings because they take either real values or
  // the letters from masked.
  const auto expected = [](const std::string& lastSuccess, const std::string& completed, int failed,
                           int busy, int exported, int lines, int rowsFailed,
                           const std::string& duration) {
    return "# HELP punchvane_last_success_timestamp_seconds Time of the last completed export "
           "cycle, in seconds since the epoch (0: none known).\n"
           "# TYPE punchvane_last_success_timestamp_seconds gauge\n"
           "punchvane_last_success_timestamp_seconds " +
           lastSuccess +
           "\n"
           "# HELP punchvane_cycles_total Export cycles since the service started, by result.\n"
           "# TYPE punchvane_cycles_total counter\n"
           "punchvane_cycles_total{result=\"completed\"} " +
           completed +
           "\n"
           "punchvane_cycles_total{result=\"failed\"} " +
           std::to_string(failed) +
           "\n"
           "punchvane_cycles_total{result=\"ended_early\"} 0\n"
           "punchvane_cycles_total{result=\"busy\"} " +
           std::to_string(busy) +
           "\n"
           "# HELP punchvane_rows_exported_total Rows exported and marked 999 since the service "
           "started.\n"
           "# TYPE punchvane_rows_exported_total counter\n"
           "punchvane_rows_exported_total " +
           std::to_string(exported) +
           "\n"
           "# HELP punchvane_lines_written_total New lines written to buchungen.txt since the "
           "service started.\n"
           "# TYPE punchvane_lines_written_total counter\n"
           "punchvane_lines_written_total " +
           std::to_string(lines) +
           "\n"
           "# HELP punchvane_rows_failed Rows that failed conversion (marked 998) in the last "
           "completed export cycle.\n"
           "# TYPE punchvane_rows_failed gauge\n"
           "punchvane_rows_failed " +
           std::to_string(rowsFailed) +
           "\n"
           "# HELP punchvane_cycle_duration_seconds Duration of the last export cycle, in "
           "seconds.\n"
           "# TYPE punchvane_cycle_duration_seconds gauge\n"
           "punchvane_cycle_duration_seconds " +
           duration + "\n";
  };

  // An hour between cycles: the file of the start alone, with zeros.
  writeFileBytes(temp_.file("Konfig.ini"), "[Kestrolan]\r\nExportpfad=" + exportDir() +
                                               "\r\n[ExportIntervall]\r\nIntervall=3600000\r\n");
  startService({"--metrics-file", metrics});
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(metrics); })) << log();
  // Read as soon as the file exists, so this relies on the file appearing under its name with its
  // full content.
  EXPECT_EQ(readFileBytes(metrics), expected("0", "0", 0, 0, 0, 0, 0, "0.000"));
  // Mode 0644: only the owner writes, while a collector running as another user can still read the
  // file.
  EXPECT_EQ(std::filesystem::status(metrics).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  stopService();

  // Cycles every second: rows exported and failed, then a failed cycle, then a held lock.
  freshStart();
  db().addEmployee(1, "1234");
  db().addEmployee(2, "x");
  db().addBooking(1, "2013-01-01 08:00:00", "I");
  db().addBooking(1, "2013-01-01 08:01:00", "I");
  db().addBooking(2, "2013-01-01 09:00:00", "I");
  // Here the path is joined to the option with "=", while the start above passes it as a separate
  // argument; both forms have to work.
  startService({"--metrics-file=" + metrics});
  // Two bookings convert and one does not. The totals stay at 2 however many cycles follow, and
  // the failed gauge stays at 1 because each cycle meets the bad row again.
  ASSERT_TRUE(waitUntil([&] { return masked() == expected("T", "N", 0, 0, 2, 2, 1, "D"); }))
      << readFileBytes(metrics) << log();
  std::filesystem::remove_all(exportDir());
  ASSERT_TRUE(waitUntil([&] {
    return std::regex_search(masked(), std::regex("result=\"failed\"\\} [1-9]"));
  })) << readFileBytes(metrics);
  // The directory has to be back before the lock is taken, so that the lock is the one thing left
  // to stop a cycle.
  std::filesystem::create_directories(exportDir());
  // The test's own connection takes the named lock the exporter uses. The 0 means not to wait for
  // it, and the lock stays with this connection until it is released.
  db().exec("do get_lock('punchvane:icdat', 0)");
  // Kept in a variable instead of an ASSERT, which would leave the test with the lock still held.
  const bool busy =
      waitUntil([&] { return std::regex_search(masked(), std::regex("result=\"busy\"\\} 1\n")); });
  db().exec("do release_lock('punchvane:icdat')");
  EXPECT_TRUE(busy) << readFileBytes(metrics) << log();
  stopService();
  // No temporary file is left beside it.
  for (const std::string& name : test::listDir(temp_.str())) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST_F(OperatorToolsTest, TwoExportersStartedTogetherOnlyOneExports) {
  // With the trigger's 0.003 s for each row, 3000 marks take at least 9 s, well over the five
  // seconds the second exporter waits. Below about 1700 rows it could get the lock in time and the
  // test would lose its point.
  constexpr int kBookings = 3000;
  db().addEmployee(1, "1234");
  test::addBulkBookings(db(), {.count = kBookings});
  // The marks take longer than the lock's wait of five seconds.
  db().exec(
      "create trigger slow_marks before update on checkinout for each row set @slept = "
      "sleep(0.003)");

  const std::string once = std::string(PUNCHVANED_EXECUTABLE) + " --once --dir " + temp_.str();
  // Both commands run in the background of one shell. The first cd takes effect only in its own
  // background job, so the second job needs one too. Each exit code goes to a file, because the
  // shell's own result is that of wait and says nothing about the exporters.
  const test::CommandResult both = test::runCommand(
      "cd " + temp_.str() + " && (" + once + " >out1 2>err1; echo $? >rc1) & (cd " + temp_.str() +
      " && " + once + " >out2 2>err2; echo $? >rc2) & wait");
  ASSERT_EQ(both.exitCode, 0);
  // Which exporter wins is open, so the outputs of both are joined: one summary and one skip
  // message must remain, whichever process each came from.
  std::string exits;
  std::string summaries;
  std::string skips;
  for (const char* n : {"1", "2"}) {
    exits += readFileBytes(temp_.file(std::string("rc") + n));
    summaries += readFileBytes(temp_.file(std::string("out") + n));
    skips += readFileBytes(temp_.file(std::string("err") + n));
  }
  EXPECT_TRUE(exits == "0\n1\n" || exits == "1\n0\n") << exits << skips;
  EXPECT_EQ(summaries, "lines written: 3000, rows exported: 3000, rows failed: 0, export file: " +
                           exportDir() + "/buchungen.txt\n");
  // regex_match needs the whole text to fit, so the winner must have written nothing to stderr.
  // Only the connection id, port, pid and host are left open.
  EXPECT_TRUE(std::regex_match(
      skips, std::regex("Export cycle skipped: another export holds the lock \"punchvane:icdat\" "
                        "of database icdat on the server \\(server connection \\d+ of user root "
                        "from 127\\.0\\.0\\.1:\\d+; the export directory: punchvaned, pid \\d+, on "
                        "host .+\\) and did not release it within 5 s; nothing was written and no "
                        "row was marked\\.\n")))
      << skips;
  // One line for each booking shows that no row was exported twice, which the summary alone would
  // not prove.
  const std::string file = readFileBytes(exportDir() + "/buchungen.txt");
  EXPECT_EQ(static_cast<int>(std::count(file.begin(), file.end(), '\n')), kBookings);
  EXPECT_EQ(*db().scalar("select count(*) from checkinout where sensorid = '999'"),
            std::to_string(kBookings));
}

TEST_F(OperatorToolsTest, AHeldExportDirectorySkipsTheCycleNamingItsHolder) {
  db().addEmployee(1, "1234");
  const int id = db().addBooking(1, "2013-01-01 08:00:00", "I");
  const int dir = ::open(exportDir().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  // The lock belongs to this open descriptor and ends when it is closed after the run. The test
  // process is the holder, so the message has to name its pid.
  ASSERT_EQ(::flock(dir, LOCK_EX), 0);
  const test::CommandResult held = run("--once");
  ::close(dir);
  EXPECT_EQ(held.exitCode, 1);
  EXPECT_EQ(held.out, "");
  EXPECT_TRUE(std::regex_match(
      held.err, std::regex("Export cycle skipped: another export holds the export directory \"" +
                           exportDir() + "\" \\(.+, pid " + std::to_string(::getpid()) +
                           ", on host .+\\) and did not release it within 5 s; nothing was "
                           "written and no row was marked\\.\n")))
      << held.err;
  // A skipped cycle leaves nothing in the directory, not even a lock file, and the booking stays
  // pending.
  EXPECT_EQ(test::listDir(exportDir()), std::vector<std::string>{});
  EXPECT_EQ(db().marker(id), "0");

  // The service warns and exports at a later interval, once the lock is free.
  db().exec("do get_lock('punchvane:icdat', 0)");
  // Started while the test already holds the database lock, so the first cycle has to meet it.
  startService();
  // Stored first and checked after the release, so a wait that fails does not leave the lock held
  // for later tests.
  const bool warned = waitUntil([&] {
    return logLinesWith(
               "warning: Export cycle skipped: another export holds the lock "
               "\"punchvane:icdat\"") >= 1;
  });
  db().exec("do release_lock('punchvane:icdat')");
  EXPECT_TRUE(warned) << log();
  // The same process has to export the booking without a restart once the lock is free.
  EXPECT_TRUE(waitUntil([&] { return db().marker(id) == "999"; })) << log();
  stopService();
  // A skipped cycle is told as a warning; an error line would mean the service treats it as a
  // failure.
  EXPECT_EQ(logLinesWith("error:"), 0) << log();
}

}  // namespace
}  // namespace punchvane
