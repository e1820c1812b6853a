// The export cycle: pending bookings from the attendance database to lines in buchungen.txt,
// their rows marked. Four steps with plain data between them: fetch the pending rows, convert
// them, write the files, mark the rows. It reaches whoever runs it only through a CycleObserver.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/booking_store.h"
#include "export/cycle_observer.h"
#include "export/export_files.h"
#include "export/pending_conversion.h"
#include "export/read_position.h"
#include "export/reexport_request.h"
#include "export/regional_settings.h"
#include "export/slice_run.h"
#include "platform/platform.h"
#include "settings/export_settings.h"
#include "util/date_time.h"

namespace punchvane {

struct CycleReport {
  enum class Outcome {
    Completed,   // all steps done
    EndedEarly,  // the file stage ended early (`earlyEnd` says why); nothing written or marked
    Failed,      // a step raised `failure`
  };
  using FailedRow = punchvane::FailedRow;

  Outcome outcome = Outcome::Failed;
  std::string failure;  // the failure's text, for Failed
  // Failed because another exporter held the database's or the export directory's lock beyond
  // the wait (ExporterBusy, export_lock.h); nothing was read, written or marked.
  bool busy = false;
  // Failed because Konfig.ini or Datenbank.ini is missing in the program directory
  // (settings_files.h); nothing was read, written or marked.
  bool settingsMissing = false;
  size_t newLines = 0;                     // distinct lines this cycle produced
  size_t rowsExported = 0;                 // rows converted and marked 999
  size_t rowsFailed = 0;                   // rows that failed conversion and were marked 998
  std::string exportFile;                  // path of buchungen.txt
  std::vector<FailedRow> failedRows;       // one per failed row, in the order met
  std::vector<std::string> recoveredRows;  // ids of rows marked 998 before that exported now
  ReexportOutcome reexport;                // what became of a re-export request
  // Rows an earlier cycle delivered into buchungen.txt but could not mark, marked by this one.
  size_t rowsMarkedLate = 0;
  // Whether the cycle read the whole table rather than the rows that became pending since the
  // last completed cycle (read_position.h).
  bool wholeTableRead = false;
  EarlyEnd earlyEnd = EarlyEnd::None;
  std::string movedExportFile;  // path of buchungen.sic, set when the cycle ended early
  // What the runner tells the operator although the cycle went on: the settings' warnings
  // (ExportSettings::warnings), however the cycle ended after reading them, and a record of the
  // cycle's outcome that could not be written.
  std::vector<std::string> warnings;
};

// The operator's text for a cycle that ended early: which file stood in the way, and that nothing
// was written or marked. Empty for any other outcome.
std::string earlyEndText(const CycleReport& report);

// The most pending rows a cycle reads at once. A larger backlog goes out in slices of rows by id,
// each read, converted, written into buchungen.txt and journaled, and marked before the next
// slice's lines go in (from the second slice on, while the next is read, converted and written:
// marks_alongside.h), so that the cycle's memory is that of a slice whatever the backlog. The first
// slice takes kFirstSliceRows, each further one twice the rows of the one before, up to kSliceRows:
// a cycle of a few ten thousand rows holds no more than a client that reads them all at once would,
// and the slices of a large backlog are few (each rewrites buchungen.txt).
inline constexpr size_t kFirstSliceRows = 20000;
inline constexpr size_t kSliceRows = 200000;

class ExportCycle {
 public:
  // `store` (the attendance database, or the tests' store in memory), `observer`, `clock` and
  // `platform` must outlive the cycle. Every file, lock and moment of the cycle (the file stage,
  // the mark journal, the re-export request, the export directory's lock, the record of its
  // outcome) is reached through `platform`, and so are its settings (Konfig.ini, Datenbank.ini)
  // and the locale's line order and formats.
  ExportCycle(BookingStore& store, CycleObserver& observer, const Clock& clock, Platform& platform);

  // One export cycle. Order: both settings files there (settings_files.h); settings (and the
  // summer-time zone, when one is set); the exporters' lock; the proof that the user may mark
  // rows (markingRefusal); the marks of rows an earlier cycle delivered but did not mark
  // (mark_journal.h), applied before anything is read, so that they are not delivered again;
  // re-export request (one whose range is not sound is moved aside unserved, and `reexport` says
  // so, while the cycle goes on); fetch the pending rows (those that became pending since the last
  // completed cycle, or the whole table: read_position.h); convert them; file stage; error file;
  // mark the rows (one server transaction). Files are written before any row is marked, so a cycle
  // whose files fail marks nothing; the marks are in the journal from the moment the lines are in
  // buchungen.txt, so a cycle whose marks fail leaves them to the next one instead of delivering
  // its rows twice. A ConversionError is handled per row. Every cycle but a busy one records its
  // outcome (cycle_state.h); a completed one also records how far it read (read_position.h).
  //
  // A backlog of more than a slice's rows (kFirstSliceRows) goes out in slices by id: each is read,
  // converted, written into buchungen.txt (and its backup) and marked, journaled as above; from
  // the second slice on, its marks go to the server while the next slice is read, converted and
  // written, and that slice's lines go in once they are in (marks_alongside.h). buchungen.txt, the
  // backup, fehler.txt (written with the last slice, its rows newest first as one read gives them)
  // and the marks end as one cycle over the whole backlog leaves them; of two lines equal in the
  // line order that different slices produce, the later slice's stays, and timer.log counts such a
  // line once per slice. A cycle that fails in a later slice leaves the slices before delivered and
  // marked, and the rest pending.
  //
  // How a cycle can end, and what it leaves:
  //   - Completed: everything done.
  //   - EndedEarly: the file stage found buchungen.txt or a leftover buchungen.sic in its way
  //     (`earlyEnd` says which); no file was written, no row marked.
  //   - Failed (a missing settings file, settings, an export type without a line format, zone, a
  //   user who may not mark,
  //     an unreadable or foreign mark journal, database, files, whose text names the Konfig.ini
  //     setting of the export directory, or the observer): depending on where it came: nothing
  //     done yet (settings, zone, connect, marking refused); a re-export request's passes done
  //     whose resets failed waits for the next cycle; files failed before buchungen.txt got
  //     the lines: nothing marked, the rows stay pending; buchungen.txt got the lines but the
  //     marks failed: the journal keeps them and the next cycle marks them first.
  CycleReport run();

  // The regional settings used for the date-time texts; those of the platform's locale unless set.
  void setRegionalSettings(RegionalSettings settings) { regional_ = std::move(settings); }

  // The pending rows of the first slice and the most a slice holds (kFirstSliceRows and
  // kSliceRows): tests set a few.
  void setSliceRows(size_t first, size_t most) {
    sliceRows_ = most == 0 ? 1 : most;
    firstSliceRows_ = std::min(first == 0 ? 1 : first, sliceRows_);
  }
  void setSliceRows(size_t rows) { setSliceRows(rows, rows); }

 private:
  void runSteps(CycleReport& report);
  // Converts `rows`, writes their lines into buchungen.txt (and, with the last slice, the error
  // file) and marks them. Returns false when the file stage of the first slice ended early.
  bool exportSlice(std::shared_ptr<FetchedRows> rows, SliceRun& run, CycleReport& report);
  // Applies (or, for rows that never reached buchungen.txt, drops) the journal of an earlier
  // cycle's unmarked rows (mark_journal.h).
  void settleMarkJournal(CycleReport& report);
  // Adds the ids of `marks` to the position's pending rows and writes it, before the marks are
  // sent; without a position the whole table is read anyway.
  void rememberPendingIds(std::optional<ReadPosition>& position, const RowMarks& marks);
  // The progress of a marking: reported to the observer, which may yield, after each statement.
  std::function<void(size_t written, size_t total)> markingProgress();

  BookingStore& db_;
  CycleObserver& observer_;
  const Clock& clock_;
  Platform& platform_;
  RegionalSettings regional_;
  size_t firstSliceRows_ = kFirstSliceRows;
  size_t sliceRows_ = kSliceRows;
};

}  // namespace punchvane
