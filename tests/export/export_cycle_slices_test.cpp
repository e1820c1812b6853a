// A backlog larger than a slice goes out in slices (ExportCycle::setSliceRows), against bookings in
// memory (MemoryBookingStore) and real files reached through a platform that injects faults
// (FaultPlatform): the files and marks are those one cycle over the whole backlog leaves, and a
// fault in a later slice leaves the slices before delivered and marked, the rest pending.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "export/export_cycle.h"
#include "settings/program_dir.h"
#include "support/fault_platform.h"
#include "support/memory_booking_store.h"
#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::FaultPlatform;
using test::listDir;
using test::MemoryBookingStore;
using test::readFileBytes;
using test::writeFileBytes;

constexpr DateTime kNow{2024, 1, 15, 8, 30, 0, 0};
constexpr size_t kOneSlice = 1000000;

// Lines of an earlier cycle: one below the bookings, one among them, one above.
constexpr const char* kEarlierLines =
    "12-12-12 12:12  0001 01 0000000000\r\n13-01-05 07:00  1234 01 0000000000\r\n"
    "99-12-31 23:59  9999 01 0000000000\r\n";
constexpr const char* kEarlierBackup = "12-12-12 12:12  0001 01 0000000000\r\n";

// What a cycle left: the files of the export directory and the rows' markers.
struct Outcome {
  std::map<std::string, std::string> files;
  std::string markers;
  CycleReport::Outcome outcome;
  size_t newLines, rowsExported, rowsFailed;
  std::vector<std::string> failedRows;  // id and whether newly failed, in the report's order
  std::vector<std::string> recoveredRows;
  std::string failure;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  for (const auto& [name, bytes] : outcome.files) out << name << ":\n" << bytes << "\n";
  out << "markers " << outcome.markers << " lines " << outcome.newLines << " exported "
      << outcome.rowsExported << " failed " << outcome.rowsFailed << ":";
  for (const std::string& row : outcome.failedRows) out << " " << row;
  out << " recovered:";
  for (const std::string& row : outcome.recoveredRows) out << " " << row;
  return out;
}

class ExportCycleSlicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(exportDir());
    std::filesystem::create_directories(programDirectory());
    writeFileBytes(
        programDirectory() + "/Konfig.ini",
        "[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=" + exportDir() + "\r\n");
    writeFileBytes(programDirectory() + "/Datenbank.ini", "[Datenbank]\r\n");
  }

  // A new store with the employees and the small or the large backlog, and the export directory
  // and the program directory's state as before any cycle, but for an earlier cycle's files.
  void startAgain(bool large) {
    store_ = MemoryBookingStore();
    store_.addEmployee(1, "1234");
    store_.addEmployee(2, "x");  // no number: its bookings fail conversion
    store_.addEmployee(3, "77");
    large ? addLargeBacklog() : addSmallBacklog();
    std::filesystem::remove(programDirectory() + "/Lesestand.txt");
    std::filesystem::remove(programDirectory() + "/Markierungen.txt");
    std::filesystem::remove_all(exportDir());
    std::filesystem::create_directories(exportDir());
    writeFileBytes(exportFile("buchungen.txt"), kEarlierLines);
    writeFileBytes(exportFile("Sicherung Buchungen.txt"), kEarlierBackup);
  }

  // The small backlog: checktimes not in id order, failed rows of one checktime in different
  // slices, a row marked 998 by an earlier cycle that converts now, one that fails again.
  void addSmallBacklog() {
    store_.addBooking(1, "2013-01-03 08:00:00", "I");
    store_.addBooking(2, "2013-01-02 09:00:00", "I");
    store_.addBooking(1, "2013-01-01 08:00:00", "O");
    store_.addBooking(3, "2013-01-04 10:00:00", "I", "998");
    store_.addBooking(2, "2013-01-02 09:00:00", "O");
    store_.addBooking(1, "2013-01-05 07:00:00", "I");
    store_.addBooking(2, "2013-01-06 09:00:00", "I", "998");
    store_.addBooking(3, "2013-01-01 06:00:00", "I", "998");
    store_.addBooking(1, "2013-01-02 12:00:00", "I", "999");  // exported already
    store_.addBooking(3, "2013-01-07 17:00:00", "O");
    store_.addBooking(2, "2013-01-05 11:00:00", "I");
  }

  // More lines than the backup keeps, in an order of checktimes that jumps back and forth.
  void addLargeBacklog() {
    for (int i = 0; i < 1300; ++i) {
      const int minute = (i * 7919) % 1300;
      char checktime[32];
      std::snprintf(checktime, sizeof checktime, "2013-02-%02d %02d:%02d:00", 1 + minute / 60 % 28,
                    minute / 60 % 24, minute % 60);
      store_.addBooking(i % 11 == 0 ? 2 : 1 + (i % 3 == 0 ? 2 : 0), checktime,
                        i % 2 == 0 ? "I" : "O");
    }
  }

  Outcome runWithSlices(size_t sliceRows, size_t mostSliceRows = 0) {
    ExportCycle cycle(store_, observer_, clock_, platform_);
    cycle.setRegionalSettings(RegionalSettings::german());
    cycle.setSliceRows(sliceRows, mostSliceRows == 0 ? sliceRows : mostSliceRows);
    const CycleReport report = cycle.run();
    return outcomeOf(report);
  }

  Outcome outcomeOf(const CycleReport& report) {
    Outcome outcome;
    for (const std::string& name : listDir(exportDir())) {
      outcome.files[name] = readFileBytes(exportFile(name));
    }
    outcome.files["(journal)"] = readFileBytes(programDirectory() + "/Markierungen.txt");
    std::vector<int64_t> ids;
    for (int64_t id = 1; id <= store_.highestId(); ++id) ids.push_back(id);
    outcome.markers = store_.markers(ids);
    outcome.outcome = report.outcome;
    outcome.newLines = report.newLines;
    outcome.rowsExported = report.rowsExported;
    outcome.rowsFailed = report.rowsFailed;
    for (const FailedRow& row : report.failedRows) {
      outcome.failedRows.push_back(row.id + (row.newlyFailed ? "+" : ""));
    }
    outcome.recoveredRows = report.recoveredRows;
    outcome.failure = report.failure;
    return outcome;
  }

  std::string programDirectory() const { return temp_.file("prog"); }
  std::string exportDir() const { return temp_.file("export"); }
  std::string exportFile(const std::string& name) const { return exportDir() + "/" + name; }

  test::TempDir temp_;
  test::ScopedProgramDir programDir_{temp_.file("prog")};
  MemoryBookingStore store_;
  CycleObserver observer_;
  test::FixedClock clock_{kNow};
  FaultPlatform platform_{systemPlatform()};
};

TEST_F(ExportCycleSlicesTest, SlicesLeaveWhatOneCycleLeaves) {
  struct Case {
    const char* label;
    bool large;
    size_t sliceRows;
    size_t mostSliceRows;  // 0: every slice of sliceRows
  };
  const Case cases[] = {
      {"small backlog, slices of 3 rows", false, 3, 0},
      {"small backlog, slices of 1 row", false, 1, 0},
      {"more lines than the backup keeps, slices of 400 rows", true, 400, 0},
      {"more lines than the backup keeps, slices from 50 rows doubling to 300", true, 50, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    startAgain(c.large);
    const Outcome single = runWithSlices(kOneSlice);
    ASSERT_EQ(single.outcome, CycleReport::Outcome::Completed);
    ASSERT_GT(single.rowsFailed, 0u);
    ASSERT_EQ(store_.callsOf("markRows").size(), 1u);

    startAgain(c.large);
    const Outcome sliced = runWithSlices(c.sliceRows, c.mostSliceRows);
    EXPECT_GT(store_.callsOf("markRows").size(), 2u) << "not cut into slices";
    EXPECT_EQ(sliced, single);
  }
}

// The second slice's buchungen.txt cannot be written: the first slice's rows stay delivered and
// marked, the others pending; the next cycle delivers those, and no row goes out twice.
TEST_F(ExportCycleSlicesTest, FaultInALaterSliceLeavesTheSlicesBeforeDeliveredAndMarked) {
  startAgain(false);
  const Outcome single = runWithSlices(kOneSlice);
  const std::string singleFile = single.files.at("buchungen.txt");

  startAgain(false);
  platform_.failOn(FaultPlatform::Operation::Create, "buchungen.txt", EIO, 2);
  const Outcome failed = runWithSlices(3);
  EXPECT_EQ(failed.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(platform_.pendingFaults(), 0u);
  // The first slice (ids 1 to 3; 4 is the next pending row) went out and was marked.
  EXPECT_EQ(store_.calls(),
            (std::vector<std::string>{"lockExporters", "requireMarkingAllowed", "fetchPendingRows",
                                      "markRows 999[1 3] 998[2]", "fetchPendingRows",
                                      "unlockExporters"}));
  EXPECT_EQ(store_.markers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
            "999 998 999 998 0 0 998 998 999 0 0");
  // Its lines are in the buchungen.sic the next stage recovers.
  EXPECT_EQ(readFileBytes(exportFile("buchungen.sic")),
            "12-12-12 12:12  0001 01 0000000000\r\n13-01-01 08:00  1234 01 0000000000\r\n"
            "13-01-03 08:00  1234 01 0000000000\r\n13-01-05 07:00  1234 01 0000000000\r\n"
            "99-12-31 23:59  9999 01 0000000000\r\n");

  const Outcome next = runWithSlices(3);
  EXPECT_EQ(next.outcome, CycleReport::Outcome::Completed);
  EXPECT_EQ(next.files.at("buchungen.txt"), singleFile);
  EXPECT_EQ(next.markers, single.markers);
  // Every row marked once over both cycles: the ids within the brackets of the marks.
  std::multiset<std::string> marked;
  for (const std::string& call : store_.callsOf("markRows")) {
    for (size_t open = call.find('['); open != std::string::npos; open = call.find('[', open + 1)) {
      std::string id;
      for (size_t at = open + 1; at <= call.find(']', open); ++at) {
        if (call[at] == ' ' || call[at] == ']') {
          marked.insert(id);
          id.clear();
        } else {
          id += call[at];
        }
      }
    }
  }
  EXPECT_EQ(marked.size(), 9u);
  for (const std::string& id : marked) EXPECT_EQ(marked.count(id), 1u) << "row " << id;
}

// From the second slice on, a slice's marks go to the server while the next slice is written,
// read before they start. The second slice's marks fail while the third slice's stage has set
// buchungen.txt aside: the third slice's lines do not go in, and the journal keeps the second
// slice's marks without naming a file, so that the next cycle marks them and brings back
// buchungen.sic (the lines of the slices before) instead of deleting it.
TEST_F(ExportCycleSlicesTest, MarksThatFailWhileTheNextSliceIsWrittenLoseNoLine) {
  startAgain(false);
  const Outcome single = runWithSlices(kOneSlice);

  startAgain(false);
  // The first slice's marks are two statements (999 and 998); the third is the second slice's.
  store_.failMarkStatement(3);
  const Outcome failed = runWithSlices(3);
  EXPECT_EQ(failed.outcome, CycleReport::Outcome::Failed);
  EXPECT_EQ(failed.failure, std::string(kMarkFailureText) + MemoryBookingStore::kStatementFailure);
  EXPECT_EQ(store_.calls(), (std::vector<std::string>{
                                "lockExporters", "requireMarkingAllowed", "fetchPendingRows",
                                "markRows 999[1 3] 998[2]", "fetchPendingRows", "fetchPendingRows",
                                "markRows 999[6 4] 998[5] failed", "unlockExporters"}));
  EXPECT_EQ(failed.files.count("buchungen.txt"), 0u);
  EXPECT_EQ(failed.files.at("buchungen.sic"),
            "12-12-12 12:12  0001 01 0000000000\r\n13-01-01 08:00  1234 01 0000000000\r\n"
            "13-01-03 08:00  1234 01 0000000000\r\n13-01-04 10:00  0077 01 0000000000\r\n"
            "13-01-05 07:00  1234 01 0000000000\r\n99-12-31 23:59  9999 01 0000000000\r\n");
  EXPECT_NE(failed.files.at("(journal)").find("delivered-when-gone=\r\n"), std::string::npos)
      << failed.files.at("(journal)");

  const Outcome next = runWithSlices(3);
  EXPECT_EQ(next.outcome, CycleReport::Outcome::Completed) << next.failure;
  EXPECT_EQ(next.files.at("buchungen.txt"), single.files.at("buchungen.txt"));
  EXPECT_EQ(next.files.at("Sicherung Buchungen.txt"), single.files.at("Sicherung Buchungen.txt"));
  EXPECT_EQ(next.markers, single.markers);
  // The journal's marks first, once.
  const std::vector<std::string> marks = store_.callsOf("markRows");
  EXPECT_EQ(std::count(marks.begin(), marks.end(), "markRows 999[6 4] 998[5]"), 1);
}

}  // namespace
}  // namespace punchvane
