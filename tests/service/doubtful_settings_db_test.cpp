// Settings an administrator may get wrong: punchvaned --once refuses what would lose bookings,
// before anything is written or marked, and says what to fix; what it can read safely it reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/path_names.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "support/test_host.h"

namespace punchvane {
namespace {

using test::readFileBytes;
using test::TempDir;
using test::TestDatabase;
using test::writeFileBytes;

// The UTF-8 byte order mark as text, put in front of a file's bytes by the cases that expect a
// marked file to be read like an unmarked one.
constexpr const char* kBom = "\xEF\xBB\xBF";

// An ASCII text as Windows Notepad saves it as "Unicode" (UTF-16 little endian, with its byte
// order mark), or as "Unicode big endian".
std::string utf16(const std::string& text, bool bigEndian = false) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : text) {
    // The braces build a string of exactly two bytes; with parentheses the first argument would be
    // a repeat count and the NUL would give an empty string. 'T' (0x54) becomes 54 00 in little
    // endian and 00 54 in big endian. This holds for ASCII only: a byte from 0x80 up would need a
    // real conversion.
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

// Holds a program directory and two bookings with known markers. The tests call freshStart()
// themselves instead of leaving it to SetUp, because the table-driven ones need a new state for
// each row, not once per test.
class DoubtfulSettingsTest : public ::testing::Test {
 protected:
  static TestDatabase& db() { return TestDatabase::instance(); }
  std::string dir() const { return temp_.str(); }
  std::string exportDir() const { return temp_.file("export"); }

  // A fresh program directory: Kestrolan into export/, one pending booking (2013-01-01 08:00)
  // and one exported booking (2013-02-01 09:00).
  void freshStart() {
    // The whole temporary directory goes, not just the settings files, so that a request, a
    // refused request or a buchungen.txt of the case before cannot satisfy or spoil the checks of
    // the next one. The directories must therefore be made again before the settings are written.
    db().reset();
    std::filesystem::remove_all(temp_.path());
    folder_.createDirectories();
    folder_.writeKonfig();
    folder_.writeDatenbank({.port = db().port()});
    db().addEmployee(1, "1234");
    // The ids are kept because markers() looks the rows up by them. The first booking gets no
    // marker here and reads "0" until it is exported; the second starts out with "999", as if an
    // earlier cycle had exported it.
    pending_ = db().addBooking(1, "2013-01-01 08:00:00", "I");
    exported_ = db().addBooking(1, "2013-02-01 09:00:00", "I", "999");
  }
  // Kestrolan into export/, without the blank line between the sections.
  std::string compactKonfig() const {
    // Returns the bytes instead of writing them, so that a case can put a byte order mark in front
    // or recode them first.
    return test::konfigIniBytes({.blankLineBeforeExportSection = false}, exportDir());
  }
  // A Konfig.ini written by hand: [Exporttyp] with `type`, a blank line, then `rest`.
  void writeKonfig(const std::string& type, const std::string& rest) {
    // Replaces the Konfig.ini of freshStart(). Only the end of the last line is added, so `rest`
    // with several lines brings its own "\r\n" between them.
    writeFileBytes(temp_.file("Konfig.ini"), "[Exporttyp]\r\n" + type + "\r\n\r\n" + rest + "\r\n");
  }
  std::string markers() {
    // Pending booking first: "0 999" means that nothing was touched, "999 999" that the pending
    // one was exported. A row without a marker shows as NULL instead of ending the test on an
    // empty optional.
    return db().marker(pending_).value_or("NULL") + " " + db().marker(exported_).value_or("NULL");
  }

  // Must stay declared before folder_, whose initializer takes its paths from it; members are
  // initialized in the order of their declaration.
  TempDir temp_;
  test::ProgramFolder folder_{temp_.str(), temp_.file("export")};
  int pending_ = 0;
  int exported_ = 0;
};

constexpr const char* kPendingLine = "13-01-01 08:00  1234 01 0000000000\r\n";
// The file after a served request: the February booking was reset and exported again beside the
// pending one, in order of time.
constexpr const char* kBothLines =
    "13-01-01 08:00  1234 01 0000000000\r\n13-02-01 09:00  1234 01 0000000000\r\n";

TEST_F(DoubtfulSettingsTest, OnceRefusesOrReadsEachSetting) {
  // `prepare` is run later, in the loop, while the expected texts are built once with the table.
  // That works because the paths in them stay the same from one freshStart() to the next.
  struct Case {
    const char* label;
    std::function<void()> prepare;
    int exitCode;
    std::string err;      // standard error; "" for none
    std::string outPart;  // a part of standard output; "" for no output
    std::string file;     // buchungen.txt where the case expects it ("<missing>": none)
    std::string fileDir;  // the directory of that buchungen.txt; the export directory when ""
    const char* markers;  // the pending and the exported booking's markers afterwards
    bool requestWaits;    // Restoredaten.ini still in place
    bool requestRefused;  // Restoredaten.abgelehnt.ini there
  };
  // Covers the whole of 2013-02-01, and so the exported booking at 09:00 but not the pending one
  // of 1 January: a served request resets exactly one row.
  const std::string request = "[1]\r\nvon=2013-02-01 00:00:00\r\nbis=2013-02-01 23:59:59\r\n";
  const auto withRequest = [this](const std::string& text) {
    // The text is captured by value, since the returned function runs long after the parameter is
    // gone.
    return [this, text] { writeFileBytes(temp_.file("Restoredaten.ini"), text); };
  };
  // Such a refusal does not stop the export: the cases that use it expect exit code 1 and yet the
  // pending booking written and marked, "999 999".
  const auto refusal = [&](const std::string& reason) {
    return "Re-export request \"" + temp_.file("Restoredaten.ini") + "\" refused: " + reason +
           "; it was moved to \"" + temp_.file("Restoredaten.abgelehnt.ini") + "\"\n";
  };
  // Unlike a request refused for its content, a request in UTF-16 stays in place under its own
  // name and the run exports nothing.
  const auto wideRefusal = [&](const std::string& name) {
    return "Settings file \"" + temp_.file(name) +
           "\" is saved as UTF-16 (or holds NUL bytes); save it as ANSI (Windows-1252) or "
           "UTF-8\n";
  };
  const auto typeRefusal = [](const std::string& type) {
    return "Export type in Konfig.ini [Exporttyp] Typ: \"" + type +
           "\" has no line format; use Kestrolan, GBODatacomp or XPlan\n";
  };
  // Markers alone do not tell every outcome apart: after a served request they read "999 999",
  // just as after a plain export, because the reset row is marked again. There the file with both
  // lines and the "1 row reset" text make the difference.
  const Case cases[] = {
      {"type with a typo: nothing written or marked, the request waits",
       [&] {
         // The misspelt type has a section of its own with a valid directory, so the type's name
         // is the only thing wrong.
         writeKonfig("Typ=Kestrolon", "[Kestrolon]\r\nExportpfad=" + exportDir());
         // The first call builds the function, the second runs it and writes the request.
         withRequest(request)();
       },
       1, typeRefusal("Kestrolon"), "", "<missing>", "", "0 999", true, false},
      {"SAP has no line format",
       [&] { writeKonfig("Typ=SAP", "[SAP]\r\nExportpfad=" + exportDir()); }, 1, typeRefusal("SAP"),
       "", "<missing>", "", "0 999", false, false},
      {"type in other letter case with blanks inside quotes",
       [&] { writeKonfig("Typ=\" kestrolan \"", "[ kestrolan ]\r\nExportpfad=" + exportDir()); }, 0,
       "", "rows exported: 1", kPendingLine, "", "999 999", false, false},
      {"Konfig.ini with a byte order mark",
       [&] { writeFileBytes(folder_.konfigPath(), kBom + compactKonfig()); }, 0, "",
       "rows exported: 1", kPendingLine, "", "999 999", false, false},
      {"Datenbank.ini with a byte order mark",
       [&] {
         writeFileBytes(folder_.datenbankPath(),
                        kBom + test::datenbankIniBytes({.port = db().port()}));
       },
       0, "", "rows exported: 1", kPendingLine, "", "999 999", false, false},
      {"Konfig.ini in UTF-16: nothing written or marked, the request waits",
       [&] {
         writeFileBytes(folder_.konfigPath(), utf16(compactKonfig()));
         withRequest(request)();
       },
       1, wideRefusal("Konfig.ini"), "", "<missing>", "", "0 999", true, false},
      {"Konfig.ini in UTF-16 big endian",
       [&] { writeFileBytes(folder_.konfigPath(), utf16(compactKonfig(), true)); }, 1,
       wideRefusal("Konfig.ini"), "", "<missing>", "", "0 999", false, false},
      {"Datenbank.ini in UTF-16",
       [&] {
         writeFileBytes(folder_.datenbankPath(),
                        utf16(test::datenbankIniBytes({.port = db().port()})));
       },
       1, wideRefusal("Datenbank.ini"), "", "<missing>", "", "0 999", false, false},
      {"request in UTF-16: nothing reset, written or marked, the request waits",
       withRequest(utf16(request)), 1, wideRefusal("Restoredaten.ini"), "", "<missing>", "",
       "0 999", true, false},
      {"blanks around the type's section name: exported into the program directory, with a warning",
       [&] { writeKonfig("Typ=Kestrolan", "[ Kestrolan ]\r\nExportpfad=" + exportDir()); }, 0,
       "Warning: Konfig.ini: [ Kestrolan ] is not read, as the blanks around its name are part of "
       "it; buchungen.txt goes to the program directory \"" +
           dir() + "/\"\n",
       "export file: " + dir() + "/buchungen.txt", kPendingLine, dir(), "999 999", false, false},
      {"type changed, its directory left under the type before: program directory, a warning",
       [&] { writeKonfig("Typ=XPlan", "[Kestrolan]\r\nExportpfad=" + exportDir()); }, 0,
       "Warning: Konfig.ini: [XPlan] has no Exportpfad, but [Kestrolan] has one (\"" + exportDir() +
           "\"); buchungen.txt goes to the program directory \"" + dir() + "/\"\n",
       "export file: " + dir() + "/buchungen.txt", "2013-01-01 08:00  1234 1\r\n", dir(), "999 999",
       false, false},
      {"relative export directory lies in the program directory",
       [&] {
         // The directory has to exist beforehand: as the last case shows, a missing export
         // directory is an error and is not created.
         std::filesystem::create_directories(temp_.file("relexport"));
         writeKonfig("Typ=Kestrolan", "[Kestrolan]\r\nExportpfad=relexport");
       },
       0, "", "export file: " + temp_.file("relexport/buchungen.txt"), kPendingLine,
       temp_.file("relexport"), "999 999", false, false},
      {"request with a byte order mark, served", withRequest(kBom + request), 0, "",
       "; re-export request served: von 2013-02-01 00:00:00 bis 2013-02-01 23:59:59, 1 row reset",
       kBothLines, "", "999 999", false, false},
      {"request without von", withRequest("[1]\r\nbis=2013-02-01 23:59:59\r\n"), 1,
       refusal("[1] von is missing or empty"), "rows exported: 1", kPendingLine, "", "999 999",
       false, true},
      {"request in a wrong section",
       withRequest("[2]\r\nvon=2013-02-01\r\nbis=2013-02-01 23:59:59\r\n"), 1,
       refusal("[1] von is missing or empty"), "rows exported: 1", kPendingLine, "", "999 999",
       false, true},
      {"request with a date that does not exist",
       withRequest("[1]\r\nvon=2013-02-30\r\nbis=2013-03-01\r\n"), 1,
       refusal("[1] von=\"2013-02-30\" is not a date and time (YYYY-MM-DD HH:MM:SS or "
               "YYYY-MM-DD)"),
       "rows exported: 1", kPendingLine, "", "999 999", false, true},
      {"request with a reversed range",
       withRequest("[1]\r\nvon=2013-02-02 00:00:00\r\nbis=2013-02-01 00:00:00\r\n"), 1,
       refusal("[1] von=\"2013-02-02 00:00:00\" lies after bis=\"2013-02-01 00:00:00\""),
       "rows exported: 1", kPendingLine, "", "999 999", false, true},
      {"closed port",
       [&] {
         // Written before the permissions are narrowed, as the owner may no longer write the file
         // afterwards. Standard error is compared whole, so the case also fails if the password
         // turns up in the text.
         folder_.writeDatenbank({.port = 1, .password = "Geheim"});
         std::filesystem::permissions(temp_.file("Datenbank.ini"),
                                      std::filesystem::perms::owner_read);
       },
       1, "MySQL50Connection1 : Server connect failed. (127.0.0.1:1: Connection refused)\n", "",
       "<missing>", "", "0 999", false, false},
      {"socket that is not there",
       [&] {
         // A path as HostName means a socket, so the expected text names that path where the
         // closed port case has host and port.
         writeFileBytes(temp_.file("Datenbank.ini"),
                        "[Datenbank]\r\nHostName=" + temp_.file("mysqld.sock") + "\r\n");
       },
       1,
       "MySQL50Connection1 : Server connect failed. (" + temp_.file("mysqld.sock") +
           ": No such file or directory)\n",
       "", "<missing>", "", "0 999", false, false},
      {"missing export directory", [&] { std::filesystem::remove_all(exportDir()); }, 1,
       "Unable to create file \"" + exportDir() +
           "/buchungen.txt\": No such file or directory (export directory from Konfig.ini "
           "[Kestrolan] Exportpfad)\n",
       "", "<missing>", "", "0 999", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    freshStart();
    // After freshStart(), which would wipe out what the case prepares.
    c.prepare();
    const test::CommandResult result =
        test::runCommand(std::string(PUNCHVANED_EXECUTABLE) + " --once --dir " + dir());
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.err);
    // Needs its own branch: a search for the empty string succeeds in any output, so output that
    // should not be there would pass.
    if (c.outPart.empty()) {
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_NE(result.out.find(c.outPart), std::string::npos) << result.out;
    }
    const std::string fileDir = c.fileDir.empty() ? exportDir() : c.fileDir;
    // For an absent file readFileBytes gives "<missing>", so one comparison covers both the exact
    // content and a file that must not exist.
    EXPECT_EQ(readFileBytes(fileDir + "/buchungen.txt"), c.file);
    EXPECT_EQ(markers(), c.markers);
    EXPECT_EQ(std::filesystem::exists(temp_.file("Restoredaten.ini")), c.requestWaits);
    EXPECT_EQ(std::filesystem::exists(temp_.file("Restoredaten.abgelehnt.ini")), c.requestRefused);
    // Catches a file that strayed into the program directory; skipped for the cases that expect it
    // there.
    if (fileDir != dir()) {
      EXPECT_FALSE(std::filesystem::exists(temp_.file("buchungen.txt"))) << "in the program dir";
    }
  }
}

// Without either settings file no mode reads, writes or marks anything (the defaults would log in
// as root and send buchungen.txt into the program directory, where no payroll system looks); the
// text names the missing file, the folder searched and --dir.
TEST_F(DoubtfulSettingsTest, MissingSettingsFileStopsEveryModeBeforeTheDatabase) {
  const std::string folder = "\"" + dir() + kPathSeparator + "\"";
  // Wording for one missing file; the case without both files spells out the plural itself.
  const std::string itAdvice =
      ": no booking is read, exported or marked without it. Write it there, or name the folder "
      "that holds it with --dir.";
  const struct {
    const char* label;
    std::function<void()> prepare;
    std::string text;
  } files[] = {
      {"no Konfig.ini", [&] { std::filesystem::remove(folder_.konfigPath()); },
       "Konfig.ini is missing in " + folder + itAdvice},
      {"Konfig.ini saved as Konfig.ini.txt",
       [&] { std::filesystem::rename(folder_.konfigPath(), folder_.konfigPath() + ".txt"); },
       "Konfig.ini (there is a \"Konfig.ini.txt\": save it without \".txt\") is missing in " +
           folder + itAdvice},
      {"no Datenbank.ini", [&] { std::filesystem::remove(folder_.datenbankPath()); },
       "Datenbank.ini is missing in " + folder + itAdvice},
      {"neither",
       [&] {
         std::filesystem::remove(folder_.konfigPath());
         std::filesystem::remove(folder_.datenbankPath());
       },
       "Konfig.ini and Datenbank.ini are missing in " + folder +
           ": no booking is read, exported or marked without them. Write them there, or name the "
           "folder that holds them with --dir."},
  };
  // --check follows the convention of monitoring plugins: the status line goes to standard output
  // and exit code 2 means critical. The other modes report on standard error with 1.
  const struct {
    const char* arguments;
    int exitCode;
    const char* outPrefix;  // the text goes to standard output after this; nullptr: to stderr
  } modes[] = {
      {"--once", 1, nullptr},
      {"--reexport 2013-02-01", 1, nullptr},
      {"--failed", 1, nullptr},
      {"--check", 2, "PUNCHVANE CRITICAL - "},
  };
  // Four file states by four modes give 16 runs, each from a fresh start, so a mode cannot profit
  // from what the one before left behind.
  for (const auto& file : files) {
    for (const auto& mode : modes) {
      SCOPED_TRACE(std::string(file.label) + ", " + mode.arguments);
      freshStart();
      file.prepare();
      const test::CommandResult result = test::runCommand(std::string(PUNCHVANED_EXECUTABLE) + " " +
                                                          mode.arguments + " --dir " + dir());
      EXPECT_EQ(result.exitCode, mode.exitCode);
      const std::string line = file.text + test::outputLineEnd();
      // Both streams are compared whole, so the text must appear on exactly one of them, once.
      EXPECT_EQ(result.out, mode.outPrefix ? mode.outPrefix + line : "");
      EXPECT_EQ(result.err, mode.outPrefix ? "" : line);
      EXPECT_EQ(markers(), "0 999");
      EXPECT_FALSE(std::filesystem::exists(exportDir() + "/buchungen.txt"));
      EXPECT_FALSE(std::filesystem::exists(temp_.file("buchungen.txt")));
      // freshStart() leaves no request, so one found here would come from the run itself, for
      // instance from --reexport, and could be served later.
      EXPECT_FALSE(std::filesystem::exists(temp_.file("Restoredaten.ini")));
    }
  }
}

// A refused request is moved aside whole, replacing an older refused one.
TEST_F(DoubtfulSettingsTest, RefusedRequestReplacesAnOlderRefusedOne) {
  freshStart();
  // Has to follow freshStart(), which empties the directory.
  writeFileBytes(temp_.file("Restoredaten.abgelehnt.ini"), "old\r\n");
  const std::string request = "[1]\r\nbis=2013-02-01\r\n";
  writeFileBytes(temp_.file("Restoredaten.ini"), request);
  EXPECT_EQ(
      test::runCommand(std::string(PUNCHVANED_EXECUTABLE) + " --once --dir " + dir()).exitCode, 1);
  // Equal to the new request byte for byte: nothing of "old" is kept, and nothing is added to the
  // request.
  EXPECT_EQ(readFileBytes(temp_.file("Restoredaten.abgelehnt.ini")), request);
}

}  // namespace
}  // namespace punchvane
