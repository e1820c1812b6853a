// punchvaned --check as monitoring calls it: each state made for real, with its exit code and its
// one line, and that the check changes nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "support/test_host.h"

namespace punchvane {
namespace {

using test::listDir;
using test::readFileBytes;
using test::TempDir;
using test::TestDatabase;
using test::writeFileBytes;

using RunResult = test::CommandResult;

// Runs the service binary with --check against a real database and a temporary program directory,
// and compares its exit code and its one output line with what each state calls for. A test first
// shapes the state through the database, the settings files and real --once cycles, then runs
// --check on the same directory. Cycles and checks are separate processes, so what a check knows
// of earlier cycles comes from the files and the database they share. The age of the last cycle
// varies from run to run, so it is masked before lines are compared.
class HealthCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { freshStart(); }

  // Also called for each table case, because gtest runs SetUp once per TEST_F and not once per
  // case.
  void freshStart() {
    db().reset();
    // Takes Exportstatus.txt along, so a cycle recorded by one case cannot make the next one look
    // healthy. The directories and both settings files must be written again after it.
    std::filesystem::remove_all(temp_.path());
    folder_.createDirectories();
    // One second between cycles: a cycle is overdue after 3 s + 60 s.
    folder_.writeKonfig({.interval = "1000"});
    writeDatenbankIni(db().port());
  }

  static TestDatabase& db() { return TestDatabase::instance(); }
  std::string exportDir() const { return folder_.exportDir(); }

  // An empty `user` keeps the default user name of DatenbankIni. Calling it after a cycle changes
  // what the check connects with, while the record of that cycle stays.
  void writeDatenbankIni(int port, const std::string& user = "") {
    test::DatenbankIni datenbank{.port = port};
    if (!user.empty()) datenbank.userName = user;
    folder_.writeDatenbank(datenbank);
  }

  RunResult run(const std::string& option) {
    return test::runCommand(std::string(PUNCHVANED_EXECUTABLE) + " " + option + " --dir " +
                            temp_.str());
  }

  // A completed cycle, as the service runs it.
  void runCycle() { ASSERT_EQ(run("--once").exitCode, 0); }

  // The check's line with the seconds since the last cycle replaced by N; `age` gets them.
  static std::string withoutAge(const std::string& line, long* age = nullptr) {
    // The match holds iterators into the searched string, so the search runs on `line` itself,
    // which outlives it.
    std::smatch match;
    // Accepts "last cycle 5 s ago" and "last completed cycle 5 s ago"; group 1 keeps the wording,
    // group 2 holds the 5.
    const std::regex lastCycle("(last (?:completed )?cycle) (\\d+) s ago");
    // Without a match `age` keeps the caller's value.
    if (age != nullptr && std::regex_search(line, match, lastCycle)) *age = std::stol(match[2]);
    const std::string text = std::regex_replace(line, lastCycle, "$1 N s ago");
    // The performance data spells it "last_cycle=5s", with an underscore, so it needs a pattern of
    // its own. The limit in "last_cycle=5s;;63;0;" stays as it is and is still compared.
    return std::regex_replace(text, std::regex("last_cycle=\\d+s"), "last_cycle=Ns");
  }

  // Must be declared before folder_, whose initializer uses its path; members are built in
  // declaration order.
  TempDir temp_;
  test::ProgramFolder folder_{temp_.str(), temp_.file("export")};
};

TEST_F(HealthCheckTest, EachStateWithItsExitCodeAndLine) {
  const std::string cycleState = temp_.file("Exportstatus.txt");
  // Each account lacks one right that the check needs: pv_check reads everything but may not
  // update, pv_noread reads and marks bookings but has no access to userinfo. They are created
  // once, before the loop, and used by cases that follow further resets.
  db().exec(
      "create user if not exists 'pv_check'@'127.0.0.1'; "
      "grant select on icdat.* to 'pv_check'@'127.0.0.1'; "
      "create user if not exists 'pv_noread'@'127.0.0.1'; "
      "grant select, update (sensorid) on icdat.checkinout to 'pv_noread'@'127.0.0.1'");
  const std::string missingAdvice =
      "\": no booking is read, exported or marked without it. Write it there, or name the folder "
      "that holds it with --dir.\n";
  const std::string counts =
      ", 0 rows pending, 0 rows failed | last_cycle=Ns;;63;0; pending=0;;;0; failed=0;0;;0; "
      "no_employee=0;;;0;\n";
  const std::string into = ", export into \"" + exportDir() + "\"";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    int exitCode;
    std::string line;  // the seconds since the last cycle written as N
  } cases[] = {
      {"a cycle just completed, nothing waits", [&] { runCycle(); }, 0,
       "PUNCHVANE OK - last cycle N s ago" + into +
           ", 0 rows pending, 0 rows failed | "
           "last_cycle=Ns;;63;0; pending=0;;;0; failed=0;0;;0; no_employee=0;;;0;\n"},
      {"a booking waits for the next cycle",
       [&] {
         // The cycle comes first; run after the inserts, it would export the booking and leave
         // nothing pending.
         runCycle();
         db().addEmployee(1, "1234");
         db().addBooking(1, "2013-01-01 08:00:00", "I");
         db().addBooking(1, "2012-01-01 08:00:00", "I");  // before the cut-off: never exported
       },
       0,
       "PUNCHVANE OK - last cycle N s ago" + into +
           ", 1 row pending, 0 rows failed | "
           "last_cycle=Ns;;63;0; pending=1;;;0; failed=0;0;;0; no_employee=0;;;0;\n"},
      {"a row failed conversion and waits to be mended",
       [&] {
         // Here the booking must precede the cycle, which tries to convert "x" to a number and
         // marks the row as failed. One bad row does not fail the cycle: runCycle still expects
         // exit code 0.
         db().addEmployee(2, "x");
         db().addBooking(2, "2013-01-01 08:00:00", "I");
         runCycle();
       },
       1,
       "PUNCHVANE WARNING - last cycle N s ago" + into +
           ", 0 rows pending, 1 row failed | "
           "last_cycle=Ns;;63;0; pending=0;;;0; failed=1;0;;0; no_employee=0;;;0;\n"},
      {"the last cycle is overdue",
       [&] {
         runCycle();
         // 100 s lies beyond the limit of 3 * 1 s + 60 s = 63 s. Both times are set back and the
         // failure is left empty, so lateness is the only reason for the critical state.
         const std::string then = std::to_string(std::time(nullptr) - 100);
         writeFileBytes(cycleState, "last-completed=" + then + "\r\nlast-cycle=" + then +
                                        "\r\nlast-failure=\r\n");
       },
       2,
       "PUNCHVANE CRITICAL - last cycle N s ago (more than 63 s)" + into +
           ", 0 rows pending, 0 rows failed | "
           "last_cycle=Ns;;63;0; pending=0;;;0; failed=0;0;;0; no_employee=0;;;0;\n"},
      // The counts follow what the cycles read; before the first one they would need the whole
      // table.
      {"no cycle has completed yet", [] {}, 2,
       "PUNCHVANE CRITICAL - no completed cycle: \"" + cycleState + "\" records none" + into +
           ", rows not counted until a cycle has read the table\n"},
      {"the last cycle failed after an earlier one completed",
       [&] {
         // The completed cycle gives the check an age to report beside the failure. The second run
         // bypasses runCycle because it has to end with 1.
         runCycle();
         std::filesystem::remove_all(exportDir());
         ASSERT_EQ(run("--once").exitCode, 1);
       },
       2,
       "PUNCHVANE CRITICAL - last cycle failed: Unable to create file \"" + exportDir() +
           "/timer.log\": No such file or directory (export directory from Konfig.ini "
           "[Kestrolan] Exportpfad); last completed cycle N s ago" +
           into + ", the export directory does not exist (Konfig.ini [Kestrolan] Exportpfad)" +
           counts},
      {"the export directory is gone",
       [&] {
         runCycle();
         // Removed after a good cycle and with no further one, so the check has to notice the
         // missing directory itself rather than repeat a recorded failure.
         std::filesystem::remove_all(exportDir());
       },
       2,
       "PUNCHVANE CRITICAL - last cycle N s ago" + into +
           ", the export directory does not exist (Konfig.ini [Kestrolan] Exportpfad)" + counts},
      {"the export directory is a file",
       [&] {
         runCycle();
         std::filesystem::remove_all(exportDir());
         writeFileBytes(exportDir(), "");
       },
       2,
       "PUNCHVANE CRITICAL - last cycle N s ago" + into +
           ", the export directory is not a directory (Konfig.ini [Kestrolan] Exportpfad)" +
           counts},
      {"the user may not read userinfo",
       [&] {
         runCycle();
         // The switch follows the cycle, which needs the rights of the usual user. Without access
         // to userinfo the expected line carries no row counts, only the age.
         writeDatenbankIni(db().port(), "pv_noread");
       },
       2,
       "PUNCHVANE CRITICAL - last cycle N s ago" + into +
           ", The database user 'pv_noread'@'127.0.0.1' may not read icdat.userinfo: GRANT SELECT "
           "ON icdat.userinfo TO 'pv_noread'@'127.0.0.1' | last_cycle=Ns;;63;0;\n"},
      {"the user may not mark bookings",
       [&] {
         runCycle();
         // This user can still read both tables, so the counts appear beside the missing grant.
         writeDatenbankIni(db().port(), "pv_check");
       },
       2,
       "PUNCHVANE CRITICAL - last cycle N s ago" + into +
           ", The database user 'pv_check'@'127.0.0.1' may not mark bookings: GRANT UPDATE "
           "(sensorid) ON icdat.checkinout TO 'pv_check'@'127.0.0.1', 0 rows pending, 0 rows "
           "failed | last_cycle=Ns;;63;0; pending=0;;;0; failed=0;0;;0; no_employee=0;;;0;\n"},
      {"the database cannot be reached",
       [&] {
         runCycle();
         writeDatenbankIni(1);
       },
       2,
       "PUNCHVANE CRITICAL - last cycle N s ago" + into +
           ", database unreachable: MySQL50Connection1 : "
           "Server connect failed. (127.0.0.1:1: " +
           test::connectionRefusedReason() + ") | last_cycle=Ns;;63;0;\n"},
      {"Konfig.ini cannot be read",
       [&] {
         std::filesystem::remove(temp_.file("Konfig.ini"));
         // Opening a socket file as a regular file fails even for root, whom removed read
         // permissions would not stop. The old file goes first, since a socket cannot be bound to
         // a name in use.
         test::makeSocket(temp_.file("Konfig.ini"));
       },
       3,
       "PUNCHVANE UNKNOWN - settings cannot be read: Unable to open file \"" + temp_.str() +
           "/Konfig.ini\": No such device or address\n"},
      {"Datenbank.ini cannot be read",
       [&] {
         std::filesystem::remove(temp_.file("Datenbank.ini"));
         test::makeSocket(temp_.file("Datenbank.ini"));
       },
       3,
       "PUNCHVANE UNKNOWN - settings cannot be read: Unable to open file \"" + temp_.str() +
           "/Datenbank.ini\": No such device or address\n"},
      {"Datenbank.ini is missing", [&] { std::filesystem::remove(temp_.file("Datenbank.ini")); }, 2,
       "PUNCHVANE CRITICAL - Datenbank.ini is missing in \"" + temp_.str() + "/" + missingAdvice},
      {"Konfig.ini is missing", [&] { std::filesystem::remove(temp_.file("Konfig.ini")); }, 2,
       "PUNCHVANE CRITICAL - Konfig.ini is missing in \"" + temp_.str() + "/" + missingAdvice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStart();
    // An ASSERT that fails in here leaves only the lambda; the check below still runs for that
    // case.
    c.prepare();
    const RunResult result = run("--check");
    // Stays -1 when the line names no age, which then fails the comparison with 100.
    long age = -1;
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(withoutAge(result.out, &age), c.line) << result.out;
    if (c.line.find("more than") != std::string::npos) {
      // At least, not exactly: time passes between writing the state file and the check.
      EXPECT_GE(age, 100);
    }
  }
}

TEST_F(HealthCheckTest, CountsInTheDatabaseOfDatabaseName) {
  const test::ScopedSecondDatabase werk2("werk2");
  // icdat: two pending bookings; werk2, after a cycle there: one pending, one failed, one
  // without an employee.
  db().addEmployee(1, "1234");
  db().addBooking(1, "2013-01-01 08:00:00", "I");
  db().addBooking(1, "2013-01-02 08:00:00", "I");
  folder_.writeDatenbank({.port = db().port(), .databaseName = "werk2"});
  // Copies employee 1, so that bookings of userid 1 in werk2 have an employee and only userid 9
  // has none.
  db().exec("insert into werk2.userinfo select * from icdat.userinfo");
  // Has to run before the inserts: rows are counted only once a cycle has completed, and a later
  // cycle would mark the pending row.
  runCycle();
  // One row per count: '0' with a known employee is pending, '998' is failed, and userid 9 counts
  // under no_employee instead of pending. Counting in icdat would give 2 pending and 0 failed.
  db().exec(
      "insert into werk2.checkinout (userid, checktime, checktype, sensorid) values "
      "(1, '2013-01-03 08:00:00', 'I', '0'), (1, '2013-01-04 08:00:00', 'I', '998'), "
      "(9, '2013-01-05 08:00:00', 'I', '0')");

  const RunResult result = run("--check");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(withoutAge(result.out), "PUNCHVANE WARNING - last cycle N s ago, export into \"" +
                                        exportDir() +
                                        "\", 1 row pending, 1 row failed | last_cycle=Ns;;63;0; "
                                        "pending=1;;;0; failed=1;0;;0; no_employee=1;;;0;" +
                                        test::outputLineEnd());
}

TEST_F(HealthCheckTest, ChangesNothing) {
  db().addEmployee(1, "1234");
  db().addEmployee(2, "x");
  db().addBooking(2, "2013-01-01 08:00:00", "I");
  // Leaves booking 2 marked as failed, while the booking added next stays pending, so the check
  // has both kinds to count.
  runCycle();
  db().addBooking(1, "2013-01-02 08:00:00", "I");
  // The range spans both bookings, and the file is part of the snapshot, so acting on it or
  // rewriting it would show.
  writeFileBytes(temp_.file("Restoredaten.ini"),
                 "[1]\r\nvon=2013-01-01 00:00:00\r\nbis=2013-01-03 00:00:00\r\n");

  const auto snapshot = [&] {
    std::string all;
    for (const std::string& dir : {temp_.str(), exportDir()}) {
      for (const std::string& name : listDir(dir)) {
        const std::string path = dir + "/" + name;
        // The listing does not descend, and the export directory lies inside the program
        // directory; it is skipped here and listed by its own pass.
        if (std::filesystem::is_directory(path)) continue;
        // The modification time reveals a file rewritten with identical bytes.
        all += path + "\n" + readFileBytes(path) + "\n" +
               std::to_string(std::filesystem::last_write_time(path).time_since_epoch().count()) +
               "\n";
      }
    }
    for (const test::SqlRow& row : db().rows("select id, sensorid from checkinout order by id")) {
      all += *row[0] + "=" + *row[1] + "\n";
    }
    return all;
  };
  const std::string before = snapshot();
  // Starts after the first snapshot, whose own select would otherwise be among the recorded
  // statements.
  db().recordStatements();

  EXPECT_EQ(run("--check").exitCode, 1);

  // The proofs that the user may read and mark touch no row.
  std::vector<std::string> statements = db().recordedStatements();
  // Three probes and three counts. It must be an ASSERT, because the iterator arithmetic below
  // needs at least three elements.
  ASSERT_EQ(statements.size(), 6u);
  // The server checks privileges even when the condition matches no row, so a missing grant still
  // raises an error.
  EXPECT_EQ(std::vector<std::string>(statements.begin(), statements.begin() + 3),
            (std::vector<std::string>{"select 1 from icdat.checkinout where 1 = 0",
                                      "select 1 from icdat.userinfo where 1 = 0",
                                      "update checkinout set sensorid = sensorid where 1 = 0"}));
  statements.erase(statements.begin(), statements.begin() + 3);
  for (const std::string& statement : statements) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(statement.rfind("select count(*) from ", 0), 0u) << statement;
  }
  // The setting is global to the server and would outlast this test.
  db().exec("set global general_log = 'OFF'");
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace punchvane
