// The command line: one headless cycle with --once, --dir, --help, --version and bad options.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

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

// Starts the built program as a child process against the test database and checks what a caller
// can observe: the exit code, both output streams, the export file's bytes and the markers left on
// the booking rows. SetUp resets the shared database and writes the settings files into the
// program folder, so that a test changes just what its case needs before it calls run(). Exit code
// 0 stands for a finished request, 1 for a cycle that failed or ended early, 2 for a usage error.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestDatabase::instance().reset();
    folder_.createDirectories();
    folder_.writeKonfig();
    writeDatenbankIni(TestDatabase::instance().port());
  }

  std::string exportDir() const { return folder_.exportDir(); }

  void writeDatenbankIni(int port) { folder_.writeDatenbank({.port = port}); }

  RunResult run(const std::string& arguments) {
    return test::runCommand(std::string(PUNCHVANE_EXECUTABLE) + " " + arguments);
  }

  // temp_ stands before folder_ because members are initialized in this order and folder_'s
  // initializer already reads temp_'s path.
  TempDir temp_;
  test::ProgramFolder folder_{temp_.str(), temp_.file("export")};
};

TEST_F(CommandLineTest, OnceExportsOneCycleAndPrintsASummary) {
  TestDatabase& db = TestDatabase::instance();
  db.addEmployee(1, "1234");
  // The badge number decides the outcome: "1234" becomes an export line, while "x" makes employee
  // 2's booking the failed row of the summary.
  db.addEmployee(2, "x");
  const int good = db.addBooking(1, "2012-11-05 07:03:09", "I");
  const int bad = db.addBooking(2, "2012-11-06 07:03:09", "I");

  const RunResult result = run("--once --dir " + temp_.str());

  // A failed row leaves the exit code at 0; it shows in the summary on standard output and in the
  // row's marker 998.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "lines written: 1, rows exported: 1, rows failed: 1, export file: " +
                            exportDir() + "/buchungen.txt\n");
  EXPECT_EQ(result.err, "");
  // The line holds 2012-11-05 07:03:09 as "12-11-05 07:03": two digits of the year and no seconds.
  // The failed booking leaves no trace in the file.
  EXPECT_EQ(readFileBytes(exportDir() + "/buchungen.txt"),
            "12-11-05 07:03  1234 01 0000000000\r\n");
  EXPECT_EQ(db.marker(good), "999");
  EXPECT_EQ(db.marker(bad), "998");
}

TEST_F(CommandLineTest, OnceFailsWithTheFailureText) {
  // Port 1 has no server, so the cycle ends at the connect and prints no summary.
  writeDatenbankIni(1);
  RunResult result = run("--once --dir " + temp_.str());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "MySQL50Connection1 : Server connect failed. (127.0.0.1:1: Connection refused)\n");

  writeDatenbankIni(TestDatabase::instance().port());
  TestDatabase::instance().addEmployee(1, "1234");
  const int id = TestDatabase::instance().addBooking(1, "2012-11-05 07:03:09", "I");
  // The database can be reached again, but without its folder the export file cannot be created.
  // The booking must then keep marker 0, or it would count as handled without ever being written.
  std::filesystem::remove_all(exportDir());
  result = run("--once --dir " + temp_.str());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "Unable to create file \"" + exportDir() +
                            "/buchungen.txt\": No such file or directory (export directory from "
                            "Konfig.ini [Kestrolan] Exportpfad)\n");
  EXPECT_EQ(TestDatabase::instance().marker(id), "0");
  // A failed start-up in --once writes no fehler.txt: the text goes to standard error.
  EXPECT_FALSE(std::filesystem::exists(temp_.file("fehler.txt")));
}

TEST_F(CommandLineTest, OnceSaysWhyTheExportEndedEarly) {
  TestDatabase::instance().addEmployee(1, "1234");
  const int id = TestDatabase::instance().addBooking(1, "2012-11-05 07:03:09", "I");
  const std::string exportFile = exportDir() + "/buchungen.txt";
  const std::string movedFile = exportDir() + "/buchungen.sic";
  const struct {
    const char* label;
    bool leftover;  // a buchungen.sic of an interrupted export, buchungen.txt a directory
    std::string text;
  } cases[] = {
      {"buchungen.txt cannot be moved aside", false,
       "The export ended early: \"" + exportFile +
           "\" could not be moved aside; nothing was written and no row was marked.\n"},
      {"a leftover buchungen.sic cannot be renamed back", true,
       "The export ended early: \"" + movedFile +
           "\", left by an interrupted export, could not be renamed back to \"" + exportFile +
           "\"; nothing was written and no row was marked.\n"},
  };
  // Each case rebuilds the export folder, since the obstacle of the case before would otherwise
  // spoil it. Both cases share one booking, which works because neither may mark it.
  for (const auto& c : cases) {
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    if (c.leftover) {
      writeFileBytes(movedFile, "old\r\n");
      // A directory under the target name blocks the rename, as a file cannot be renamed onto a
      // directory.
      std::filesystem::create_directory(exportFile);
    } else {
      writeFileBytes(exportFile, "old\r\n");
      std::filesystem::create_directory(movedFile);
    }

    const RunResult result = run("--once --dir " + temp_.str());

    EXPECT_EQ(result.exitCode, 1) << c.label;
    EXPECT_EQ(result.out, "") << c.label;
    EXPECT_EQ(result.err, c.text) << c.label;
    EXPECT_EQ(TestDatabase::instance().marker(id), "0") << c.label;
  }
}

TEST_F(CommandLineTest, HelpVersionAndUnknownOptions) {
  RunResult result = run("--version");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "punchvane 1.2\n");

  result = run("--help");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("--once"), std::string::npos);

  // An unknown option, a stray word after a valid option, and an option that lacks its value.
  for (const char* arguments : {"--bogus", "--once extra", "--dir"}) {
    SCOPED_TRACE(arguments);
    result = run(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Usage: punchvane [--once] [--dir DIR] [--help] [--version]"),
              std::string::npos);
  }
}

// --dir never takes the next option for the directory: the window would open on a directory named
// like the option, so the program is run as a process that may run on.
TEST_F(CommandLineTest, DirectoryThatIsAnotherOptionIsAUsageError) {
  // The offscreen platform lets Qt start without a display, should the program get as far as
  // opening its window.
  test::ServiceProcess process({PUNCHVANE_EXECUTABLE, "--dir", "--once"}, temp_.file("stderr"),
                               {{"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(process.waitForExit(), std::optional<int>(2));
  EXPECT_EQ(readFileBytes(temp_.file("stderr")),
            "punchvane: --dir needs a directory\n"
            "Usage: punchvane [--once] [--dir DIR] [--help] [--version]\n");
}

}  // namespace
}  // namespace punchvane
