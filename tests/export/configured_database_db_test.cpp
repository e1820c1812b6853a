// The database that Datenbank.ini's DatabaseName names is the one an export cycle reads and
// marks: two databases on one server holding pending rows of the same ids.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/connection_settings.h"
#include "export/export_cycle_fixture.h"

namespace punchvane {
namespace {

using test::ScopedSecondDatabase;
using test::SqlRow;

class ConfiguredDatabaseTest : public ExportCycleTest {
 protected:
  // In both databases employee 1 and the same two bookings, ids included; the badge numbers
  // differ (1111 in icdat, 2222 in werk2), so each line tells which database it came from.
  void loadBothDatabases() {
    db().reset();
    db().exec("truncate table werk2.checkinout; truncate table werk2.userinfo");
    db().addEmployee(1, "1111");
    db().addBooking(1, "2013-01-02 08:00:00", "I");
    db().addBooking(1, "2013-01-02 16:30:00", "O");
    db().exec(
        "insert into werk2.checkinout select * from icdat.checkinout; "
        "insert into werk2.userinfo select * from icdat.userinfo; "
        "update werk2.userinfo set badgenumber = '2222'");
  }

  // The settings as the program reads them from Datenbank.ini with DatabaseName=`name`.
  ConnectionSettings settingsNaming(const std::string& name) {
    folder_.writeDatenbank({.port = db().port(), .userName = "root", .databaseName = name});
    return readConnectionSettings(programDirectory(), systemPlatform(), systemConnectionProbes());
  }

  static std::vector<SqlRow> rowsOf(const std::string& database) {
    return db().rows("select * from " + database + ".checkinout order by id");
  }
  static std::vector<SqlRow> markersOf(const std::string& database) {
    return db().rows("select id, sensorid from " + database + ".checkinout order by id");
  }

  ScopedSecondDatabase werk2_{"werk2"};
};

TEST_F(ConfiguredDatabaseTest, CycleExportsAndMarksOnlyTheConfiguredDatabase) {
  const struct {
    const char* configured;
    const char* other;
    const char* file;
  } cases[] = {
      {"werk2", "icdat",
       "13-01-02 08:00  2222 01 0000000000\r\n"
       "13-01-02 16:30  2222 01 0000000000\r\n"},
      {"icdat", "werk2",
       "13-01-02 08:00  1111 01 0000000000\r\n"
       "13-01-02 16:30  1111 01 0000000000\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    writeKonfig("Kestrolan");
    loadBothDatabases();
    const std::vector<SqlRow> otherBefore = rowsOf(c.other);
    const std::vector<SqlRow> ids = db().rows("select id from icdat.checkinout order by id");
    ASSERT_EQ(ids.size(), 2u);
    db().recordStatements();

    const CycleReport report = runCycle(settingsNaming(c.configured));

    EXPECT_EQ(report.outcome, CycleReport::Outcome::Completed);
    EXPECT_EQ(report.rowsExported, 2u);
    EXPECT_EQ(readFileBytes(exportFile("buchungen.txt")), c.file);
    EXPECT_EQ(markersOf(c.configured),
              (std::vector<SqlRow>{{ids[0][0], "999"}, {ids[1][0], "999"}}));
    EXPECT_EQ(rowsOf(c.other), otherBefore);
    EXPECT_EQ(markersOf(c.other), (std::vector<SqlRow>{{ids[0][0], "0"}, {ids[1][0], "0"}}));
    for (const std::string& statement : db().recordedStatements()) {
      EXPECT_EQ(statement.find(c.other), std::string::npos) << statement;
    }
  }
}

}  // namespace
}  // namespace punchvane
