// The export service as a real process: what it tells the service manager, the bookings it
// exports while it runs, how it stops, database outages, a failed start-up and its log lines.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "service/service_process.h"
#include "support/bulk_bookings.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace punchvane {
namespace {

using test::deviceAndInode;
using test::hasLine;
using test::NotifySocket;
using test::readFileBytes;
using test::ServiceProcess;
using test::statusOf;
using test::TempDir;
using test::TestDatabase;
using test::waitUntil;
using test::writeFileBytes;

class ExportServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db().reset();
    folder_.createDirectories();
    writeKonfigIni("1000");
    writeDatenbankIni(db().port());
  }

  static TestDatabase& db() { return TestDatabase::instance(); }
  std::string exportDir() const { return folder_.exportDir(); }
  std::string exportFile() const { return exportDir() + "/buchungen.txt"; }
  std::string errorFile() const { return temp_.file("stderr"); }
  std::string log() const { return readFileBytes(errorFile()); }

  // Kestrolan into export/ with `interval`; the file is replaced whole, so that a running
  // service never reads half of it.
  void writeKonfigIni(const std::string& interval) { folder_.writeKonfig({.interval = interval}); }
  void writeDatenbankIni(int port, const std::string& password = "") {
    folder_.writeDatenbank({.port = port, .password = password});
    std::filesystem::permissions(
        temp_.file("Datenbank.ini"),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  // Starts the service on the temporary program directory with a watchdog of one second.
  void start(std::map<std::string, std::string> environment = {},
             std::vector<std::string> unset = {"JOURNAL_STREAM"}) {
    environment["NOTIFY_SOCKET"] = notify_.path();
    environment["WATCHDOG_USEC"] = "1000000";
    unset.push_back("WATCHDOG_PID");
    firstMessage_ = notify_.count();
    service_.emplace(std::vector<std::string>{PUNCHVANED_EXECUTABLE, "--dir", temp_.str()},
                     errorFile(), environment, unset);
  }

  // Waits for a notification of this start that satisfies `wanted`; returns its index.
  std::optional<size_t> waitForMessage(const std::function<bool(const std::string&)>& wanted) {
    return notify_.waitFor(wanted, firstMessage_);
  }
  std::optional<size_t> waitForStatus(const std::function<bool(const std::string&)>& wanted) {
    return waitForMessage([&](const std::string& m) { return wanted(statusOf(m)); });
  }
  // The first notification of this start.
  std::string firstMessage() {
    return waitForMessage([](const std::string&) { return true; })
               ? notify_.messages()[firstMessage_]
               : "<none>";
  }

  // Stops the service with `signal` and expects it to end with 0 after saying STOPPING=1.
  void stopWith(int signal) {
    service_->signal(signal);
    EXPECT_EQ(service_->waitForExit(), std::optional<int>(0)) << log();
    EXPECT_TRUE(waitForMessage([](const std::string& m) { return hasLine(m, "STOPPING=1"); }))
        << "no STOPPING=1";
  }

  int countOfMarker(const std::string& marker) {
    return std::stoi(
        *db().scalar("select count(*) from checkinout where sensorid = '" + marker + "'"));
  }

  // Log lines that contain `text`.
  int logLinesWith(const std::string& text) const {
    std::istringstream lines(log());
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      count += line.find(text) != std::string::npos;
    return count;
  }

  std::string summary(int lines, int exported, int failed) const {
    return "lines written: " + std::to_string(lines) +
           ", rows exported: " + std::to_string(exported) +
           ", rows failed: " + std::to_string(failed) + ", export file: " + exportFile();
  }

  TempDir temp_;
  test::ProgramFolder folder_{temp_.str(), temp_.file("export")};
  NotifySocket notify_{temp_.file("notify")};
  size_t firstMessage_ = 0;
  std::optional<ServiceProcess> service_;
};

TEST_F(ExportServiceTest, TellsTheManagerAndExportsBookingsInsertedWhileItRuns) {
  db().addEmployee(1, "1234");
  start();

  const std::string ready = firstMessage();
  EXPECT_TRUE(hasLine(ready, "READY=1")) << ready;
  ASSERT_TRUE(waitForStatus([&](const std::string& s) { return s == summary(0, 0, 0); })) << log();
  EXPECT_TRUE(waitForMessage([](const std::string& m) { return hasLine(m, "WATCHDOG=1"); }));

  const int id = db().addBooking(1, "2013-01-01 08:00:00", "I");
  ASSERT_TRUE(waitUntil([&] { return db().marker(id) == "999"; })) << log();
  EXPECT_EQ(readFileBytes(exportFile()), "13-01-01 08:00  1234 01 0000000000\r\n");
  EXPECT_TRUE(waitForStatus([&](const std::string& s) { return s == summary(1, 1, 0); }));

  // The interval is read again before every wait; one that is no positive number of
  // milliseconds gives the default wait, which a stop signal then ends.
  writeKonfigIni("-7");
  EXPECT_TRUE(waitUntil([&] {
    return logLinesWith(
               "warning: Konfig.ini [ExportIntervall] Intervall=-7 is no positive number of "
               "milliseconds; export cycles follow every 60000 ms") == 1;
  })) << log();
  stopWith(SIGTERM);
}

// A payroll system that takes buchungen.txt every half second, and a database user whose UPDATE
// grant was forgotten: nothing is delivered (the marks could not follow), --check says what is
// missing, and once the grant is there every booking arrives exactly once.
TEST_F(ExportServiceTest, UserWithoutUpdateDeliversNothingUntilGrantedThenEachBookingOnce) {
  constexpr int kBookings = 40;
  db().exec(
      "create user if not exists 'pv_select'@'127.0.0.1' identified by 'Nur-Lesen-1'; "
      "grant select on icdat.* to 'pv_select'@'127.0.0.1'");
  folder_.writeDatenbank({.port = db().port(), .userName = "pv_select", .password = "Nur-Lesen-1"});
  std::filesystem::permissions(temp_.file("Datenbank.ini"), std::filesystem::perms::owner_read);
  db().addEmployee(1, "1234");
  std::multiset<std::string> expected;
  for (int i = 0; i < kBookings; ++i) {
    char time[32];
    std::snprintf(time, sizeof time, "2013-01-01 08:%02d:00", i);
    db().addBooking(1, time, "I");
    std::snprintf(time, sizeof time, "13-01-01 08:%02d", i);
    expected.insert(std::string(time) + "  1234 01 0000000000");
  }

  const std::string collected = temp_.file("collected");
  std::filesystem::create_directories(collected);
  std::atomic<bool> stopConsumer{false};
  std::thread consumer([&] {
    for (int n = 0; !stopConsumer; ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      std::error_code ignored;
      std::filesystem::rename(exportFile(), collected + "/" + std::to_string(n) + ".txt", ignored);
    }
  });
  start();
  const std::string kRefusal =
      "The database user 'pv_select'@'127.0.0.1' may not mark bookings: GRANT UPDATE (sensorid) "
      "ON icdat.checkinout TO 'pv_select'@'127.0.0.1'";
  const bool refusedThrice = waitUntil([&] { return logLinesWith(kRefusal) >= 3; });
  const test::CommandResult check =
      test::runCommand(std::string(PUNCHVANED_EXECUTABLE) + " --check --dir " + temp_.str());
  const bool nothingDelivered = test::listDir(collected).empty() &&
                                !std::filesystem::exists(exportFile()) && countOfMarker("999") == 0;

  db().exec("grant update (sensorid) on icdat.checkinout to 'pv_select'@'127.0.0.1'");
  const bool allMarked = waitUntil([&] { return countOfMarker("999") == kBookings; });
  // Two more cycles: nothing may follow.
  const size_t after = notify_.count();
  waitForStatus([&](const std::string& s) { return s == summary(0, 0, 0); });
  notify_.waitFor([&](const std::string& m) { return statusOf(m) == summary(0, 0, 0); },
                  notify_.count());
  stopWith(SIGTERM);
  stopConsumer = true;
  consumer.join();

  ASSERT_TRUE(refusedThrice) << log();
  EXPECT_EQ(check.exitCode, 2) << check.out;
  EXPECT_NE(check.out.find(kRefusal), std::string::npos) << check.out;
  EXPECT_TRUE(nothingDelivered);
  ASSERT_TRUE(allMarked) << log();
  EXPECT_GT(notify_.count(), after);
  std::multiset<std::string> delivered;
  std::vector<std::string> files;
  for (const std::string& name : test::listDir(collected)) files.push_back(collected + "/" + name);
  if (std::filesystem::exists(exportFile())) files.push_back(exportFile());
  for (const std::string& file : files) {
    std::istringstream lines(readFileBytes(file));
    for (std::string line; std::getline(lines, line);) {
      delivered.insert(line.substr(0, line.size() - 1));  // without its CR
    }
  }
  EXPECT_EQ(delivered, expected);
  db().exec("drop user 'pv_select'@'127.0.0.1'");
}

TEST_F(ExportServiceTest, StopSignalDuringAWaitEndsTheServiceAtOnce) {
  // An hour between cycles: only a wait that a signal ends lets the service stop in time.
  writeKonfigIni("3600000");
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    start();
    ASSERT_TRUE(waitForMessage([](const std::string& m) { return hasLine(m, "READY=1"); }))
        << log();
    stopWith(signal);
    EXPECT_EQ(test::listDir(exportDir()), std::vector<std::string>{});
  }
}

TEST_F(ExportServiceTest, StopSignalDuringALargeCycleLetsItFinishFilesAndMarks) {
  // Bookings one minute apart give one line each. Every mark waits a little on the server, so
  // the marks of this cycle take seconds and the signal lands among them.
  constexpr int kBookings = 3000;
  db().addEmployee(1, "1234");
  test::addBulkBookings(db(), {.count = kBookings});
  db().exec(
      "create trigger slow_marks before update on checkinout for each row set @slept = "
      "sleep(0.001)");

  start();
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(exportFile()); })) << log();
  ASSERT_LT(countOfMarker("999"), kBookings) << "the marks were done before the signal";
  stopWith(SIGTERM);

  // The cycle finished: every row is marked, and every marked row has its line in the file,
  // which is whole.
  EXPECT_EQ(countOfMarker("999"), kBookings);
  std::string expected;
  for (const test::SqlRow& row :
       db().rows("select date_format(checktime, '%y-%m-%d %H:%i') from checkinout where sensorid = "
                 "'999' order by checktime")) {
    expected += *row[0] + "  1234 01 0000000000\r\n";
  }
  EXPECT_EQ(readFileBytes(exportFile()), expected);
  EXPECT_EQ(logLinesWith(summary(kBookings, kBookings, 0)), 1) << log();
}

TEST_F(ExportServiceTest, KeepsRunningWhileTheDatabaseIsDownAndExportsWhenItIsBack) {
  start();
  ASSERT_TRUE(waitForStatus([&](const std::string& s) { return s == summary(0, 0, 0); })) << log();

  db().stopServer();
  const std::string kFailure = "export cycle failed: MySQL50Connection1 : ";
  const bool failedTwice = waitUntil([&] { return logLinesWith(kFailure) >= 2; });
  const bool running = service_->running();
  db().startServer();
  ASSERT_TRUE(failedTwice) << log();
  ASSERT_TRUE(running) << log();
  EXPECT_TRUE(waitForStatus([&](const std::string& s) { return s.rfind(kFailure, 0) == 0; }));

  db().addEmployee(1, "1234");
  const int first = db().addBooking(1, "2013-01-01 08:00:00", "I");
  const int second = db().addBooking(1, "2013-01-01 08:01:00", "I");
  ASSERT_TRUE(waitUntil([&] { return db().marker(second) == "999"; })) << log();
  EXPECT_EQ(db().marker(first), "999");
  EXPECT_EQ(readFileBytes(exportFile()),
            "13-01-01 08:00  1234 01 0000000000\r\n13-01-01 08:01  1234 01 0000000000\r\n");
  stopWith(SIGTERM);
}

TEST_F(ExportServiceTest, FailedStartUpIsWrittenToFehlerTxtAndTheServiceGoesOnTrying) {
  const std::string kPassword = "s3cret-Pa55";
  writeDatenbankIni(1, kPassword);
  const std::string kStartupLine =
      "Fehler in der Routine onshow: MySQL50Connection1 : Server connect failed. (127.0.0.1:1: "
      "Connection refused)";
  start();

  EXPECT_EQ(firstMessage(), "READY=1\nSTATUS=" + kStartupLine) << log();
  EXPECT_EQ(readFileBytes(temp_.file("fehler.txt")), kStartupLine + "\r\n");
  EXPECT_TRUE(waitUntil([&] {
    return logLinesWith(
               "export cycle failed: MySQL50Connection1 : Server connect failed. "
               "(127.0.0.1:1: Connection refused)") >= 2;
  })) << log();
  EXPECT_TRUE(service_->running());
  stopWith(SIGTERM);

  EXPECT_EQ(logLinesWith("error: " + kStartupLine), 1) << log();
  EXPECT_EQ(log().find(kPassword), std::string::npos);
  for (const std::string& message : notify_.messages()) {
    EXPECT_EQ(message.find(kPassword), std::string::npos);
  }
}

// How a log line must begin: a syslog priority for the journal, a time stamp otherwise.
enum class Prefix { Priority, TimeStamp };

TEST_F(ExportServiceTest, LogLinesCarryPrioritiesOnlyWhenStandardErrorIsTheJournal) {
  struct Case {
    const char* name;
    std::optional<std::string> journalStream;  // the value, "=" for the stderr file's own
    Prefix prefix;
  } cases[] = {
      {"JOURNAL_STREAM names standard error", "=", Prefix::Priority},
      {"JOURNAL_STREAM names another stream", "1:1", Prefix::TimeStamp},
      {"no JOURNAL_STREAM", std::nullopt, Prefix::TimeStamp},
  };
  // A password in a Datenbank.ini that others may read: its warning is a warning in the journal.
  db().exec("create user if not exists 'pv_journal'@'127.0.0.1' identified by 'Geheim-77'");
  db().exec("grant all on icdat.* to 'pv_journal'@'127.0.0.1'");
  const std::string datenbankIni = temp_.file("Datenbank.ini");
  folder_.writeDatenbank({.port = db().port(), .userName = "pv_journal", .password = "Geheim-77"});
  std::filesystem::permissions(datenbankIni, std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().reset();
    std::filesystem::create_directories(exportDir());
    db().addEmployee(1, "1234");
    db().addEmployee(2, "x");
    db().addBooking(1, "2013-01-01 08:00:00", "I");
    const int bad = db().addBooking(2, "2013-01-01 09:00:00", "I");

    if (c.journalStream) {
      // The file exists before the start, so its device and inode can be named.
      writeFileBytes(errorFile(), "");
      const std::string stream =
          *c.journalStream == "=" ? deviceAndInode(errorFile()) : *c.journalStream;
      start({{"JOURNAL_STREAM", stream}}, {});
    } else {
      start();
    }
    ASSERT_TRUE(waitForStatus([&](const std::string& s) { return s == summary(1, 1, 1); }))
        << log();
    // Without its export directory the next cycle fails.
    std::filesystem::remove_all(exportDir());
    ASSERT_TRUE(waitUntil([&] { return logLinesWith("export cycle failed: ") > 0; })) << log();
    stopWith(SIGTERM);

    const std::regex priority("<([346])>(.*)");
    const std::regex timeStamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (info|warning|error): (.*))");
    const std::map<std::string, std::string> levelOfPriority = {
        {"3", "error"}, {"4", "warning"}, {"6", "info"}};
    std::set<std::string> found;  // "<level> <text>"
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (c.prefix == Prefix::Priority && std::regex_match(line, match, priority)) {
        found.insert(levelOfPriority.at(match[1]) + " " + match[2].str());
      } else if (c.prefix == Prefix::TimeStamp && std::regex_match(line, match, timeStamp)) {
        found.insert(match[1].str() + " " + match[2].str());
      } else {
        ADD_FAILURE() << "line without its prefix: " << line;
      }
    }
    for (const std::string& expected :
         {"warning \"" + temp_.str() + "/Datenbank.ini" +
              "\" holds the database password and other users may read it; restrict it to its "
              "owner (chmod 600).",
          "info started in " + temp_.str() + "/",
          "info settings: database icdat on 127.0.0.1:" + std::to_string(db().port()) +
              " as pv_journal, SslMode off; export type Kestrolan into " + exportDir() +
              "; interval 1000 ms",
          "warning row " + std::to_string(bad) + " not exported: \"x\" is an invalid integer",
          "info " + summary(1, 1, 1), std::string("info stopped")}) {
      EXPECT_EQ(found.count(expected), 1u) << expected << "\n" << log();
    }
    EXPECT_EQ(log().find("Geheim-77"), std::string::npos) << log();
    // Whichever file of the stage it meets first.
    const std::string failure = "error export cycle failed: Unable to create file \"" + exportDir();
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& line) {
      return line.rfind(failure, 0) == 0;
    })) << log();
  }
}

// A doubtful interval is warned about once, not before every wait, and the settings line says
// what the service does instead; a missing Konfig.ini is a warning that names the defaults.
TEST_F(ExportServiceTest, WarnsOnceAboutADoubtfulIntervalAndLogsItsSettings) {
  const std::string settings =
      "info: settings: database icdat on 127.0.0.1:" + std::to_string(db().port()) +
      " as root, SslMode off; export type Kestrolan into ";
  writeKonfigIni("60");
  start();
  ASSERT_TRUE(waitUntil([&] { return logLinesWith(summary(0, 0, 0)) >= 3; })) << log();
  EXPECT_EQ(logLinesWith("warning: Konfig.ini [ExportIntervall] Intervall=60 is below 1000: the "
                         "value is in milliseconds, not seconds; export cycles follow every "
                         "1000 ms"),
            1)
      << log();
  EXPECT_EQ(logLinesWith(settings + exportDir() + "; interval 1000 ms"), 1) << log();

  writeKonfigIni("abc");
  EXPECT_TRUE(waitUntil([&] {
    return logLinesWith(
               "warning: Konfig.ini [ExportIntervall] Intervall=\"abc\" is not a number "
               "of milliseconds; export cycles follow every 60000 ms (the default)") == 1;
  })) << log();
  EXPECT_TRUE(waitUntil([&] {
    return logLinesWith(settings + exportDir() + "; interval 60000 ms") == 1;
  })) << log();
  stopWith(SIGTERM);
}

// Without a settings file the service reads and marks nothing and says why once, however many
// intervals pass; written, the file is taken up by the next cycle, and so is a Datenbank.ini
// mended while the service runs.
TEST_F(ExportServiceTest, WaitsForAMissingSettingsFileAndTakesUpAMendedDatenbankIni) {
  db().addEmployee(1, "1234");
  const int booking = db().addBooking(1, "2013-01-01 08:00:00", "I");
  std::filesystem::remove(temp_.file("Datenbank.ini"));
  const std::string refusal = "Datenbank.ini is missing in \"" + temp_.str() +
                              "/\": no booking is read, exported or marked without it. Write it "
                              "there, or name the folder that holds it with --dir.";
  const auto statusesWith = [&](const std::string& status) {
    const std::vector<std::string> messages = notify_.messages();
    return std::count_if(messages.begin() + static_cast<std::ptrdiff_t>(firstMessage_),
                         messages.end(),
                         [&](const std::string& m) { return statusOf(m) == status; });
  };
  start();
  EXPECT_EQ(firstMessage(), "READY=1\nSTATUS=" + refusal) << log();
  ASSERT_TRUE(waitUntil([&] { return statusesWith("no export cycle: " + refusal) >= 3; })) << log();
  EXPECT_EQ(logLinesWith("error: no export cycle: " + refusal), 1) << log();
  EXPECT_EQ(db().marker(booking), "0");
  EXPECT_FALSE(std::filesystem::exists(exportFile()));
  EXPECT_FALSE(std::filesystem::exists(temp_.file("buchungen.txt")));

  // Written with a wrong port, then mended: each version is used by the cycle after it.
  writeDatenbankIni(1);
  ASSERT_TRUE(waitUntil([&] {
    return logLinesWith(
               "export cycle failed: MySQL50Connection1 : Server connect failed. "
               "(127.0.0.1:1: Connection refused)") >= 1;
  })) << log();
  EXPECT_EQ(logLinesWith("the settings files are there again"), 1) << log();
  writeDatenbankIni(db().port());
  ASSERT_TRUE(waitUntil([&] { return db().marker(booking) == "999"; })) << log();
  EXPECT_EQ(readFileBytes(exportFile()), "13-01-01 08:00  1234 01 0000000000\r\n");
  EXPECT_EQ(logLinesWith("info: settings: database icdat on 127.0.0.1:" +
                         std::to_string(db().port()) + " as root"),
            1)
      << log();
  stopWith(SIGTERM);
}

// A server restarted between two cycles is used by the next one: the connection the restart
// dropped is connected afresh instead of failing that cycle.
TEST_F(ExportServiceTest, FirstCycleAfterAServerRestartExports) {
  writeKonfigIni("8000");
  start();
  ASSERT_TRUE(waitForStatus([&](const std::string& s) { return s == summary(0, 0, 0); })) << log();
  db().stopServer();
  db().startServer();
  db().addEmployee(1, "1234");
  const int booking = db().addBooking(1, "2013-01-01 08:00:00", "I");
  ASSERT_TRUE(waitUntil([&] { return db().marker(booking) == "999"; }, std::chrono::seconds(30)))
      << log();
  EXPECT_EQ(logLinesWith("export cycle failed"), 0) << log();
  stopWith(SIGTERM);
}

// A setting that sends buchungen.txt elsewhere than meant is warned about with the first cycle that
// meets it, not with every cycle; mended and then made again, it is warned about again.
TEST_F(ExportServiceTest, WarnsOnceAboutASettingThatSendsTheFileElsewhere) {
  const test::KonfigIni typeChanged{
      .type = "XPlan", .exportSection = "Kestrolan", .interval = "1000"};
  const std::string warning =
      "warning: Konfig.ini: [XPlan] has no Exportpfad, but [Kestrolan] has one (\"" + exportDir() +
      "\"); buchungen.txt goes to the program directory \"" + temp_.str() + "/\"";
  const std::string cycleSummary = "lines written: ";
  folder_.writeKonfig(typeChanged);
  start();
  ASSERT_TRUE(waitUntil([&] { return logLinesWith(cycleSummary) >= 3; })) << log();
  EXPECT_EQ(logLinesWith(warning), 1) << log();

  writeKonfigIni("1000");
  const int cycles = logLinesWith(cycleSummary);
  // Two more cycles: the second surely read the mended file.
  ASSERT_TRUE(waitUntil([&] { return logLinesWith(cycleSummary) >= cycles + 2; })) << log();
  EXPECT_EQ(logLinesWith(warning), 1) << log();
  folder_.writeKonfig(typeChanged);
  EXPECT_TRUE(waitUntil([&] { return logLinesWith(warning) == 2; })) << log();
  stopWith(SIGTERM);
}

}  // namespace
}  // namespace punchvane
