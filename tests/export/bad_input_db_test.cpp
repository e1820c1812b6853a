// Hostile input against the real server: re-export ranges built to break out of their literal, and
// badge numbers and work codes that are NULL or fill their 20-character columns.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/attendance_database.h"
#include "export/export_cycle.h"
#include "export/reexport_request.h"
#include "export/start_up.h"
#include "settings/program_dir.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace punchvane {
namespace {

using namespace std::string_literals;
using test::readFileBytes;
using test::SqlRow;
using test::TempDir;
using test::TestDatabase;
using test::writeFileBytes;

using test::FixedClock;
constexpr DateTime kNow{2024, 1, 15, 8, 30, 0, 0};
constexpr const char* kNowText = "15.01.2024 08:30:00";

class BadInputDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db().reset();
    std::filesystem::create_directories(programDirectory());
    std::filesystem::create_directories(exportDir());
    folder_.writeDatenbank({.port = db().port()});
  }

  static TestDatabase& db() { return TestDatabase::instance(); }
  std::string programDirectory() const { return folder_.dir(); }
  std::string exportDir() const { return folder_.exportDir(); }
  std::string exportFile(const std::string& name) const { return pathInDir(exportDir(), name); }
  std::string requestPath() const { return pathInDir(programDirectory(), "Restoredaten.ini"); }

  void writeKonfig(const std::string& type) {
    folder_.writeKonfig({.type = type, .blankLineBeforeExportSection = false});
  }

  TempDir temp_;
  test::ProgramFolder folder_{temp_.file("prog"), temp_.file("export")};
  test::ScopedProgramDir programDir_{folder_.dir()};
};

// Every column of every row of both tables, in key order.
std::vector<SqlRow> wholeTables() {
  std::vector<SqlRow> all =
      TestDatabase::instance().rows("select * from icdat.checkinout order by id");
  for (SqlRow& row :
       TestDatabase::instance().rows("select * from icdat.userinfo order by userid")) {
    all.push_back(std::move(row));
  }
  return all;
}

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// The ids of the bookings that the re-export query selects for the two texts taken as text values.
// The texts reach the server here as hexadecimal literals, so no escaping is involved: whatever the
// server makes of a text as a date and time, that range is the one the request means.
std::vector<std::string> idsInRange(const std::string& from, const std::string& to) {
  std::vector<std::string> ids;
  for (const SqlRow& row : TestDatabase::instance().rows(
           "select id from icdat.checkinout where (checktime between cast(X'" + hex(from) +
           "' as char) and cast(X'" + hex(to) + "' as char)) and (sensorid >= 900) order by id")) {
    ids.push_back(*row[0]);
  }
  return ids;
}

class ReexportRangeTest : public BadInputDbTest {
 protected:
  void SetUp() override {
    BadInputDbTest::SetUp();
    db().addEmployee(1, "1234");
    year2012 = db().addBooking(1, "2012-01-01 00:00:00", "I", "999");
    march1 = db().addBooking(1, "2013-03-01 08:00:00", "I", "999");
    march10Pending = db().addBooking(1, "2013-03-10 08:00:00", "O", "500");
    march15 = db().addBooking(1, "2013-03-15 12:00:00", "O", "999");
    march31Failed = db().addBooking(1, "2013-03-31 23:59:59", "I", "998");
    june = db().addBooking(1, "2013-06-01 08:00:00", "I", "999");
    year2014 = db().addBooking(1, "2014-01-01 00:00:00", "5", "999");
  }

  // Serves a request with the two values (written between quotes that the reader removes, so
  // that blanks at their edges stay) and checks that exactly the intended rows were reset.
  void serve(const std::string& label, const std::string& from, const std::string& to,
             const std::vector<int>& expectedIds) {
    SCOPED_TRACE(label);
    db().exec("update icdat.checkinout set sensorid = '999' where sensorid = '1'");
    const std::vector<SqlRow> before = wholeTables();
    const std::vector<std::string> intended = idsInRange(from, to);
    std::vector<std::string> expectedTexts;
    for (const int id : expectedIds) expectedTexts.push_back(std::to_string(id));
    EXPECT_EQ(intended, expectedTexts);
    writeFileBytes(requestPath(), "[1]\r\nvon=\"" + from + "\"\r\nbis=\"" + to + "\"\r\n");

    AttendanceDatabase database(db().settings(), systemPlatform(), systemConnectionProbes());
    CycleObserver observer;
    serveReexportRequest(database, observer, systemPlatform());

    std::vector<SqlRow> expected = before;
    for (SqlRow& row : expected) {
      if (row.size() > 6 &&
          std::find(intended.begin(), intended.end(), *row[0]) != intended.end()) {
        row[6] = "1";  // sensorid, the seventh column of checkinout
      }
    }
    EXPECT_EQ(wholeTables(), expected);
    EXPECT_FALSE(std::filesystem::exists(requestPath()));
    EXPECT_FALSE(std::filesystem::exists(pathInDir(programDir(), kServedRequestFileName)));
  }

  // Serves a request with hostile values and checks that it was refused before it reached the
  // database: no column of either table changes, and the request is moved aside.
  void refuse(const std::string& label, const std::string& from, const std::string& to) {
    SCOPED_TRACE(label);
    const std::vector<SqlRow> before = wholeTables();
    writeFileBytes(requestPath(), "[1]\r\nvon=\"" + from + "\"\r\nbis=\"" + to + "\"\r\n");
    AttendanceDatabase database(db().settings(), systemPlatform(), systemConnectionProbes());
    CycleObserver observer;
    EXPECT_EQ(serveReexportRequest(database, observer, systemPlatform()).state,
              ReexportOutcome::State::Refused);
    EXPECT_EQ(wholeTables(), before);
    EXPECT_FALSE(std::filesystem::exists(requestPath()));
    EXPECT_TRUE(std::filesystem::exists(pathInDir(programDir(), kRefusedRequestFileName)));
  }

  // Serves a request whose file the settings reader refuses whole (a NUL byte): the failure is
  // raised before the database sees any of it, and the request waits as it is.
  void refuseWholeFile(const std::string& label, const std::string& from, const std::string& to) {
    SCOPED_TRACE(label);
    const std::vector<SqlRow> before = wholeTables();
    const std::string request = "[1]\r\nvon=\"" + from + "\"\r\nbis=\"" + to + "\"\r\n";
    writeFileBytes(requestPath(), request);
    AttendanceDatabase database(db().settings(), systemPlatform(), systemConnectionProbes());
    CycleObserver observer;
    EXPECT_EQ(test::errorText([&] { serveReexportRequest(database, observer, systemPlatform()); }),
              "Settings file \"" + requestPath() +
                  "\" is saved as UTF-16 (or holds NUL bytes); save it as ANSI (Windows-1252) or "
                  "UTF-8");
    EXPECT_EQ(wholeTables(), before);
    EXPECT_EQ(readFileBytes(requestPath()), request);
  }

  int year2012 = 0, march1 = 0, march10Pending = 0, march15 = 0, march31Failed = 0, june = 0,
      year2014 = 0;
};

TEST_F(ReexportRangeTest, OnlyTheRangeTheTextsMeanIsReset) {
  serve("plain range", "2013-03-01 00:00:00", "2013-03-31 23:59:59",
        {march1, march15, march31Failed});
  serve("date alone, to the first moment of the day", "2013-03-01", "2013-03-15", {march1});
  refuse("quote closing the literal", "2012-01-01' OR '1'='1", "2012-01-02' OR '1'='1");
  refuse("double quotes", "2013-03-01\" OR \"1\"=\"1", "2013-03-31\" OR \"1\"=\"1");
  refuse("backslash before the closing quote", "2013-06-01\\", "' OR sensorid >= 0 OR '");
  refuse("backslash escapes", "2013-03-15 \\' OR 1=1 #", "\\\\' OR 1=1 -- ");
  refuse("comment after the literal", "2013-06-01' -- ", "2014-12-31");
  refuse("statement separator", "2014-01-01'; update icdat.checkinout set sensorid = '0'; --",
         "2014-01-01 00:00:00");
  refuseWholeFile("NUL byte", "2013-03-15\0' OR '1'='1"s, "2013-03-16\0"s);
  refuse("UTF-8 letters", "2013-03-31 23:59:59 \xC3\xA4", "2013-12-31 \xE2\x82\xAC");
  refuse("invalid UTF-8 before a quote", "\xC0' OR '1'='1", "\xE0\x80' OR 1=1 -- ");
  refuse("GBK lead byte before a quote", "\xBF' OR 1=1 -- ", "\xBF\x5C' OR 1=1 -- ");
}

class HostileColumnsTest : public BadInputDbTest {
 protected:
  CycleReport runCycle() {
    // As the program runs it: the start-up steps first, then the cycle.
    AttendanceDatabase database(db().settings(), systemPlatform(), systemConnectionProbes());
    startUp(database, StartUpRows::Fetch);
    CycleObserver observer;
    FixedClock clock{kNow};
    ExportCycle cycle(database, observer, clock, systemPlatform());
    cycle.setRegionalSettings(RegionalSettings::german());
    return cycle.run();
  }
};

TEST_F(HostileColumnsTest, NullAndTwentyCharacterBadgesAndWorkCodesGoThroughACycle) {
  writeKonfig("Kestrolan");
  db().addEmployee(1, std::nullopt);
  db().addEmployee(2, "12345678901234567890");
  db().addEmployee(3, "                  77");
  db().addEmployee(4, "00000000000000001234");
  struct Booking {
    const char* label;
    int userid;
    const char* checktime;
    std::optional<std::string> workCode;
    const char* marker;  // expected afterwards
  };
  const Booking bookings[] = {
      {"NULL badge", 1, "2013-01-01 08:00:00", "", "998"},
      {"20-digit badge beyond 32 bits", 2, "2013-01-02 08:00:00", "", "998"},
      {"20-character badge with leading blanks", 3, "2013-01-03 08:00:00", "", "999"},
      {"NULL work code", 4, "2013-01-04 08:00:00", std::nullopt, "999"},
      {"20-character work code", 4, "2013-01-05 08:00:00", "00000000000000000042", "999"},
      {"20-digit work code beyond 32 bits is empty", 4, "2013-01-06 08:00:00",
       "12345678901234567890", "999"},
      {"20-character work code of letters is empty", 4, "2013-01-07 08:00:00",
       "0002ABCDEFGHIJKLMNOP", "999"},
      {"20-character work code, first four blanks", 4, "2013-01-08 08:00:00",
       "                   5", "998"},
      {"20-character hexadecimal work code, remainder no number", 4, "2013-01-09 08:00:00",
       "$00000000000000001F2", "998"},
  };
  std::vector<int> ids;
  for (const Booking& b : bookings) {
    ids.push_back(db().addBooking(b.userid, b.checktime, "I", "0", b.workCode.value_or("")));
    if (!b.workCode)
      db().exec("update icdat.checkinout set WorkCode = NULL where id = " +
                std::to_string(ids.back()));
  }

  const CycleReport report = runCycle();

  EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(db().marker(ids[i]), bookings[i].marker) << bookings[i].label;
  }
  EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")),
            "13-01-03 08:00  0077 01 0000000000\r\n"
            "13-01-04 08:00  1234 01 0000000000\r\n"
            "13-01-05 08:00  1234 00 0000000042\r\n"
            "13-01-06 08:00  1234 01 0000000000\r\n"
            "13-01-07 08:00  1234 01 0000000000\r\n");
  // The export query gives the newest booking first.
  const auto errorLine = [&](size_t i) {
    return kNowText + " "s + std::to_string(ids[i]) + "\r\n";
  };
  EXPECT_EQ(readFileBytes(exportFile("fehler.txt")),
            errorLine(8) + errorLine(7) + errorLine(1) + errorLine(0));
}

}  // namespace
}  // namespace punchvane
