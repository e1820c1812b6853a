// The export cycle: pending bookings from the attendance database to lines in buchungen.txt,
// their rows marked. Four steps with plain data between them: fetch the pending rows, convert
// them, write the files, mark the rows. It reaches whoever runs it only through a CycleObserver.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "db/attendance_database.h"
#include "export/cycle_observer.h"
#include "export/export_files.h"
#include "export/pending_conversion.h"
#include "export/reexport_request.h"
#include "export/regional_settings.h"
#include "util/date_time.h"

namespace punchvane {

struct CycleReport {
  enum class Outcome {
    Completed,   // all steps done
    EndedEarly,  // the file stage ended early (`earlyEnd` says why); nothing written or marked
    Failed,      // a step raised `failure`
    Skipped,     // a cycle was already running; this call was ignored
  };
  using FailedRow = punchvane::FailedRow;

  Outcome outcome = Outcome::Skipped;
  std::string failure;  // the failure's text, for Failed
  // Failed because another exporter held the database's or the export directory's lock beyond
  // the wait (ExporterBusy, export_lock.h); nothing was read, written or marked.
  bool busy = false;
  size_t newLines = 0;                     // distinct lines this cycle produced
  size_t rowsExported = 0;                 // rows converted and marked 999
  size_t rowsFailed = 0;                   // rows that failed conversion and were marked 998
  std::string exportFile;                  // path of buchungen.txt
  std::vector<FailedRow> failedRows;       // one per failed row, in the order met
  std::vector<std::string> recoveredRows;  // ids of rows marked 998 before that exported now
  ReexportOutcome reexport;                // what became of a re-export request
  EarlyEnd earlyEnd = EarlyEnd::None;
  std::string movedExportFile;  // path of buchungen.sic, set when the cycle ended early
  // The settings' warnings (ExportSettings::warnings), however the cycle ended after reading them.
  std::vector<std::string> warnings;
};

// The operator's text for a cycle that ended early: which file stood in the way, and that nothing
// was written or marked. Empty for any other outcome.
std::string earlyEndText(const CycleReport& report);

class ExportCycle {
 public:
  // `database`, `observer` and `clock` must outlive the cycle.
  ExportCycle(AttendanceDatabase& database, CycleObserver& observer, const Clock& clock);

  // One export cycle. Order: settings (and the summer-time zone, when one is set); re-export
  // request (one whose range is not sound is moved aside unserved, and `reexport` says so, while
  // the cycle goes on); fetch the pending rows; convert them; file stage; error file; mark the
  // rows (one server transaction). Files are written before any row is marked, so a cycle whose
  // files fail marks nothing. A ConversionError is handled per row.
  //
  // How a cycle can end, and what it leaves:
  //   - Completed: everything done.
  //   - Skipped: a cycle already runs (called again while the observer yielded); nothing done.
  //   - EndedEarly: the file stage found buchungen.txt or a leftover buchungen.sic in its way
  //     (`earlyEnd` says which); no file was written, no row marked.
  //   - Failed (settings, an export type without a line format, zone, database, files, whose
  //     text names the Konfig.ini setting of the export directory, or the observer): depending on
  //     where it came:
  //     nothing done yet (settings, zone, connect); a re-export request whose resets failed
  //     waits for the next cycle; files written but no row marked (the marks'
  //     transaction rolled back), so the next cycle exports those rows again and their lines,
  //     already in buchungen.txt, stay there once.
  CycleReport run();

  bool running() const { return running_; }
  // The regional settings used for the date-time texts; read from the locale by default.
  void setRegionalSettings(RegionalSettings settings) { regional_ = std::move(settings); }

 private:
  void runSteps(CycleReport& report);

  AttendanceDatabase& db_;
  CycleObserver& observer_;
  const Clock& clock_;
  RegionalSettings regional_;
  bool running_ = false;
};

}  // namespace punchvane
