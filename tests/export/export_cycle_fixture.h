// The export cycle tests' fixture: a program directory and an export directory, cycles run
// as the program runs them, against the harness's server.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/attendance_database.h"
#include "export/export_cycle.h"
#include "export/start_up.h"
#include "settings/program_dir.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace punchvane {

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
    // No cycle runs without the file; the cycles here connect with the settings they are given.
    std::filesystem::create_directories(programDirectory());
    folder_.writeDatenbank({.port = db().port()});
  }

  static TestDatabase& db() { return TestDatabase::instance(); }
  std::string programDirectory() const { return folder_.dir(); }
  std::string exportDir() const { return folder_.exportDir(); }
  std::string exportFile(const std::string& name) const { return pathInDir(exportDir(), name); }

  void writeKonfig(const std::string& type) {
    std::filesystem::create_directories(programDirectory());
    folder_.writeKonfig({.type = type});
    if (!std::filesystem::exists(folder_.datenbankPath())) {
      folder_.writeDatenbank({.port = db().port()});
    }
  }

  // An empty icdat, and the program and export directories of a new site with Konfig.ini of
  // `type`.
  void startFreshSite(const std::string& type) {
    db().reset();
    std::filesystem::remove_all(programDirectory());
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    writeKonfig(type);
  }

  // Starts as the program does (start-up statement, connect, the rows read), then runs one
  // cycle; on the harness's icdat unless `settings` say otherwise.
  CycleReport runCycle() { return runCycle(db().settings()); }
  CycleReport runCycle(const ConnectionSettings& settings) {
    database_ =
        std::make_unique<AttendanceDatabase>(settings, systemPlatform(), systemConnectionProbes());
    startUp(*database_, StartUpRows::Fetch);
    return startCycle();
  }

  // Runs a cycle on a database whose start-up steps did not run (or failed).
  CycleReport runCycleWithoutStartUp(const ConnectionSettings& settings) {
    database_ =
        std::make_unique<AttendanceDatabase>(settings, systemPlatform(), systemConnectionProbes());
    return startCycle();
  }

  CycleReport startCycle() {
    cycle_ = std::make_unique<ExportCycle>(*database_, observer_, clock_, systemPlatform());
    cycle_->setRegionalSettings(RegionalSettings::german());
    if (sliceRows_ != 0) cycle_->setSliceRows(sliceRows_);
    return cycle_->run();
  }

  // Sets every booking back to pending behind the program's back, as another tool would; the
  // next cycle reads the whole table, as it would once its remembered position is gone.
  void setAllPending() {
    db().exec("update icdat.checkinout set sensorid = '0'");
    std::filesystem::remove(folder_.file("Lesestand.txt"));
  }

  // Runs a cycle on the database of the previous one (the program keeps its connection).
  CycleReport runNextCycle() { return cycle_->run(); }

  std::string timerLog(size_t count) const {
    return "Datens\xC3\xA4tze: " + std::to_string(count) + "\r\nLast tick : " + kNowText + "\r\n";
  }

  TempDir temp_;
  test::ProgramFolder folder_{temp_.file("prog"), temp_.file("export")};
  test::ScopedProgramDir programDir_{folder_.dir()};
  CycleObserver observer_;
  FixedClock clock_{kNow};
  std::unique_ptr<AttendanceDatabase> database_;
  std::unique_ptr<ExportCycle> cycle_;
  size_t sliceRows_ = 0;  // the rows of a slice the cycles take; 0 for the program's own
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

inline MixedSet loadMixedSet() {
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

}  // namespace punchvane
