// punchvaned --once and punchvane --once run the same cycle with the same texts and exit codes;
// punchvaned's own options.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/service_process.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace punchvane {
namespace {

using test::readFileBytes;
using test::TempDir;
using test::TestDatabase;
using test::writeFileBytes;

using RunResult = test::CommandResult;

// Starts the executables as child processes on a temporary program folder and a real database,
// then compares exit codes, both output streams, the export file and the row markers. The cycle
// test calls freshStart before each run, lets the case spoil or fill that state, and only then
// calls run. The database object is one shared instance, so rows from an earlier run stay until
// freshStart resets it. The option tests pin the messages for wrong command lines, once through a
// command string and once through an argument vector.
class HeadlessOnceTest : public ::testing::Test {
 protected:
  // Removing the temporary path takes the folder itself and the export directory inside it, so the
  // directories have to be made again before the ini files are written.
  void freshStart() {
    db().reset();
    std::filesystem::remove_all(temp_.path());
    folder_.createDirectories();
    folder_.writeKonfig();
    writeDatenbankIni(db().port());
  }

  static TestDatabase& db() { return TestDatabase::instance(); }
  std::string exportDir() const { return folder_.exportDir(); }

  // The port is a parameter so that a case can point the programs at a port other than the test
  // server's, as "no server" does with port 1.
  void writeDatenbankIni(int port) { folder_.writeDatenbank({.port = port}); }

  // The parts are joined with one space and nothing is quoted, so a value with a space in it needs
  // its own quotes in arguments.
  RunResult run(const std::string& executable, const std::string& arguments) {
    return test::runCommand(executable + " " + arguments);
  }

  // Must stay declared before folder_, whose initializer reads it; members are initialized in the
  // order of declaration.
  TempDir temp_;
  test::ProgramFolder folder_{temp_.str(), temp_.file("export")};
};

TEST_F(HeadlessOnceTest, BothProgramsRunTheSameCycle) {
  struct Case {
    const char* name;
    // Runs once for each program, after freshStart, so it has to give the same state both times.
    std::function<void()> prepare;
  } cases[] = {
      {"a good and a failing booking",
       [&] {
         db().addEmployee(1, "1234");
         // The badge number "x" does not convert to a number, so one cycle meets both a row it
         // exports and a row it fails.
         db().addEmployee(2, "x");
         db().addBooking(1, "2012-11-05 07:03:09", "I");
         db().addBooking(2, "2012-11-06 07:03:09", "I");
       }},
      {"no server", [&] { writeDatenbankIni(1); }},
      {"no export directory",
       [&] {
         db().addEmployee(1, "1234");
         db().addBooking(1, "2012-11-05 07:03:09", "I");
         // Goes last, so that a pending booking waits when the directory is missing; the markers
         // then show whether both programs leave that row alike.
         std::filesystem::remove_all(exportDir());
       }},
      {"Datenbank.ini cannot be read",
       [&] {
         std::filesystem::remove(temp_.file("Datenbank.ini"));
         // A socket under this name makes opening fail even for root, whom missing permissions
         // would not stop. The ini file is removed first because a socket cannot be bound to an
         // existing path.
         test::makeSocket(temp_.file("Datenbank.ini"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult results[2];
    std::string files[2];
    std::string markers[2];
    const std::string executables[2] = {PUNCHVANE_EXECUTABLE, PUNCHVANED_EXECUTABLE};
    for (int i = 0; i < 2; ++i) {
      // Each program needs its own start: the first run marks the rows, and the second would
      // otherwise find other work.
      freshStart();
      c.prepare();
      results[i] = run(executables[i], "--once --dir " + temp_.str());
      files[i] = readFileBytes(exportDir() + "/buchungen.txt");
      // The markers are joined in id order, so one string comparison covers the number of rows,
      // their order and their values. Each sensorid must be non-null, as it is dereferenced.
      for (const test::SqlRow& row : db().rows("select sensorid from checkinout order by id")) {
        markers[i] += *row[0] + " ";
      }
    }
    EXPECT_EQ(results[1].exitCode, results[0].exitCode);
    EXPECT_EQ(results[1].out, results[0].out);
    EXPECT_EQ(results[1].err, results[0].err);
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(markers[1], markers[0]);
    // Success leaves stderr empty and failure leaves stdout empty. Checking punchvane is enough,
    // since the lines above hold punchvaned to the same texts.
    EXPECT_EQ(results[0].exitCode == 0 ? results[0].err : results[0].out, "");
  }
  // The texts themselves, once for each outcome.
  freshStart();
  std::filesystem::remove(temp_.file("Datenbank.ini"));
  test::makeSocket(temp_.file("Datenbank.ini"));
  const RunResult unreadable = run(PUNCHVANED_EXECUTABLE, "--once --dir " + temp_.str());
  // 1 stands for a cycle that could not run; wrong options give 2 in the tests below.
  EXPECT_EQ(unreadable.exitCode, 1);
  EXPECT_EQ(unreadable.err, "Unable to open file \"" + temp_.str() +
                                "/Datenbank.ini\": No such device or address\n");
}

TEST_F(HeadlessOnceTest, HelpVersionAndWrongOptions) {
  RunResult result = run(PUNCHVANED_EXECUTABLE, "--version");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "punchvaned 1.2\n");

  result = run(PUNCHVANED_EXECUTABLE, "--help");
  EXPECT_EQ(result.exitCode, 0);
  for (const char* option :
       {"--once", "--check", "--failed", "--reexport FROM [TO]", "--dry-run", "--full-scan",
        "--dir DIR", "--metrics-file PATH", "--help", "--version"}) {
    // Only the option's own text is searched for, so the help may be reworded, but forms such as
    // "--reexport FROM [TO]" must appear exactly so.
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }

  const std::string kUsage =
      "Usage: punchvaned [--once | --check | --failed | --reexport FROM [TO] [--dry-run]]\n"
      "                  [--full-scan] [--dir DIR] [--metrics-file PATH] [--help] [--version]\n";
  // err is the whole of stderr, the reason followed by the usage. A stray word is told as an
  // unknown option, and in "--reexport --dry-run" the second option does not count as FROM, so the
  // missing value is what gets reported.
  struct Case {
    const char* arguments;
    std::string err;
  } cases[] = {
      {"--bogus", "punchvaned: unknown option '--bogus'\n" + kUsage},
      {"--once extra", "punchvaned: unknown option 'extra'\n" + kUsage},
      {"--dir", "punchvaned: --dir needs a directory\n" + kUsage},
      {"--once --check", "punchvaned: --once and --check exclude each other\n" + kUsage},
      {"--failed --reexport 2013-01-01",
       "punchvaned: --failed and --reexport exclude each other\n" + kUsage},
      {"--reexport", "punchvaned: --reexport needs FROM\n" + kUsage},
      {"--reexport --dry-run", "punchvaned: --reexport needs FROM\n" + kUsage},
      {"--once --dry-run", "punchvaned: --dry-run belongs to --reexport\n" + kUsage},
      {"--check --metrics-file /tmp/m.prom",
       "punchvaned: --metrics-file belongs to the service (no --once, --check, --failed or "
       "--reexport)\n" +
           kUsage},
      {"--metrics-file", "punchvaned: --metrics-file needs a path\n" + kUsage},
      {"--check --full-scan", "punchvaned: --full-scan and --check exclude each other\n" + kUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    result = run(PUNCHVANED_EXECUTABLE, c.arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

// An option that needs a value never takes the next option for it. Run as a service would be
// started, since the option taken as the value would start one that runs on.
TEST_F(HeadlessOnceTest, OptionValueThatIsAnotherOptionIsAUsageError) {
  const std::string kUsage =
      "Usage: punchvaned [--once | --check | --failed | --reexport FROM [TO] [--dry-run]]\n"
      "                  [--full-scan] [--dir DIR] [--metrics-file PATH] [--help] [--version]\n";
  freshStart();
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {"--metrics-file before --once",
       {"--metrics-file", "--once"},
       "punchvaned: --metrics-file needs a path\n" + kUsage},
      {"--metrics-file before --dir",
       {"--metrics-file", "--dir", temp_.str()},
       "punchvaned: --metrics-file needs a path\n" + kUsage},
      {"--dir before --once",
       {"--dir", "--once"},
       "punchvaned: --dir needs a directory\n" + kUsage},
      {"--reexport before --once",
       {"--reexport", "--once"},
       "punchvaned: --reexport needs FROM\n" + kUsage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A vector instead of a command string: the program comes first and each further element is
    // one argument.
    std::vector<std::string> arguments = {PUNCHVANED_EXECUTABLE};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    test::ServiceProcess process(arguments, temp_.file("stderr"), {});
    // Compared as an optional, so a process without an exit code fails here just as one with
    // another code does.
    EXPECT_EQ(process.waitForExit(), std::optional<int>(2));
    EXPECT_EQ(readFileBytes(temp_.file("stderr")), c.err);
    EXPECT_FALSE(std::filesystem::exists(temp_.file("--once"))) << "taken as a path";
  }
}

}  // namespace
}  // namespace punchvane
