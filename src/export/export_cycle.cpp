#include "export/export_cycle.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "db/connection_settings.h"
#include "export/cycle_state.h"
#include "export/export_lock.h"
#include "export/mark_journal.h"
#include "export/read_position.h"
#include "export/reexport_request.h"
#include "export/settings_files.h"
#include "export/summer_time.h"
#include "platform/path_names.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

// A failure during a file step of something the export directory's setting did not choose (a
// file in the program directory, the marks of the slice before): no setting is named.
class ElsewhereFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs a file step; a failure's text names the setting that chose the export directory, so the
// operator knows where to mend it.
template <typename Step>
auto withExportDirSetting(const ExportSettings& settings, Step&& step) {
  try {
    return step();
  } catch (const ElsewhereFailure&) {
    throw;
  } catch (const std::runtime_error& e) {
    if (settings.exportDirSetting.empty()) throw;
    throw std::runtime_error(std::string(e.what()) + " (export directory from " +
                             konfig::kFileName + " " + settings.exportDirSetting + ")");
  }
}

}  // namespace

std::string earlyEndText(const CycleReport& report) {
  if (report.outcome != CycleReport::Outcome::EndedEarly) return {};
  constexpr const char* kNothingDone = "; nothing was written and no row was marked.";
  if (report.earlyEnd == EarlyEnd::LeftoverNotRenamedBack) {
    return "The export ended early: \"" + report.movedExportFile +
           "\", left by an interrupted export, could not be renamed back to \"" +
           report.exportFile + "\"" + kNothingDone;
  }
  return "The export ended early: \"" + report.exportFile + "\" could not be moved aside" +
         kNothingDone;
}

ExportCycle::ExportCycle(BookingStore& store, CycleObserver& observer, const Clock& clock,
                         Platform& platform)
    : db_(store),
      observer_(observer),
      clock_(clock),
      platform_(platform),
      regional_(RegionalSettings::fromLocale(platform)) {}

CycleReport ExportCycle::run() {
  CycleReport report;
  try {
    runSteps(report);
  } catch (const ExporterBusy& busy) {
    report.outcome = CycleReport::Outcome::Failed;
    report.failure = busy.what();
    report.busy = true;
    // Another exporter's cycle is what counts: it records its own outcome.
    return report;
  } catch (const SettingsFilesMissing& missing) {
    report.outcome = CycleReport::Outcome::Failed;
    report.failure = missing.what();
    report.settingsMissing = true;
  } catch (const std::exception& failure) {
    report.outcome = CycleReport::Outcome::Failed;
    report.failure = failure.what();
  }
  try {
    recordCycleOutcome(
        report.outcome == CycleReport::Outcome::Completed,
        report.outcome == CycleReport::Outcome::EndedEarly ? earlyEndText(report) : report.failure,
        std::chrono::system_clock::to_time_t(platform_.now()), platform_);
  } catch (const std::exception& e) {
    report.warnings.push_back(e.what() + std::string(" (the health check cannot see this cycle)"));
  }
  return report;
}

std::function<void(size_t, size_t)> ExportCycle::markingProgress() {
  return [this](size_t written, size_t total) {
    observer_.progress(written, total);
    observer_.yield();
  };
}

void ExportCycle::settleMarkJournal(CycleReport& report) {
  const std::optional<MarkJournal> journal = readMarkJournal(platform_);
  if (!journal) return;
  const std::string& database = db_.databaseName();
  if (journal->databaseName != database) {
    throw std::runtime_error(
        "\"" + markJournalPath() + "\" holds the marks of rows delivered from database " +
        journal->databaseName + ", but " + kDatabaseSettingsFileName + " names " + database +
        "; nothing was exported. Set DatabaseName back until a cycle has "
        "marked them, or remove the file once they are marked there");
  }
  if (!journal->delivered(platform_)) {
    // The cycle that wrote it ended before its lines reached buchungen.txt: the rows are still
    // pending and go out with this cycle. The journal goes first, so that no moment leaves it
    // without the file that says its rows were not delivered.
    removeMarkJournal(platform_);
    deleteFile(journal->deliveryFile, platform_);
    return;
  }
  // The buchungen.sic of the write that delivered them went into that buchungen.txt, which the
  // payroll system may have taken since: renamed back, its lines would go out twice.
  if (const std::string_view dir = directoryPart(journal->deliveryFile); !dir.empty()) {
    deleteFile(std::string(dir) + kMovedExportFileName, platform_);
  }
  db_.markRows(journal->marks, markingProgress());
  removeMarkJournal(platform_);
  report.rowsMarkedLate = journal->marks.size();
}

void ExportCycle::runSteps(CycleReport& report) {
  // Defaults nobody chose would send the bookings where no payroll system looks.
  if (const std::optional<std::string> missing = missingSettingsFiles(programDir(), platform_)) {
    throw SettingsFilesMissing(*missing);
  }
  const ExportSettings settings = readExportSettings(platform_);
  report.exportFile = pathInDir(settings.exportDir, kExportFileName);
  report.warnings = settings.warnings;
  // A type without a line format would turn every booking into an empty line and mark it
  // exported: the cycle ends before anything is read, written or marked, and a re-export request
  // waits for the mended setting.
  if (const std::optional<std::string> refusal = exportTypeRefusal(settings.exportType)) {
    throw std::runtime_error(*refusal);
  }
  // An unknown time zone ends the cycle before the re-export request is served: the database and
  // the files stay as they are, and the request waits for the mended setting.
  const SummerTimeCorrection summerTime = summerTimeCorrectionFor(settings, platform_);

  // One exporter at a time: held from here to the end of the cycle, marks included.
  const ExportLock exportLock(db_, settings.exportDir, platform_);

  // Lines whose rows cannot be marked would be written again by every cycle.
  db_.requireMarkingAllowed();
  // Rows an earlier cycle delivered but could not mark are marked before anything is read, so
  // that they are not delivered again (and a re-export request below may still reset them).
  settleMarkJournal(report);

  // How far the cycles have read (read_position.h): looked at under the lock, so that no other
  // exporter of this directory moves it meanwhile.
  std::optional<ReadPosition> position = readReadPosition(platform_);
  const bool fullScanAsked = takeFullScanRequest(platform_);
  const std::string leftLastTime = position ? position->exportFileIdentity : std::string();

  report.reexport = serveReexportRequest(db_, observer_, platform_, [&](const RowMarks& resets) {
    rememberPendingIds(position, resets);
  });

  // Read before the rows, so that every id up to it was handed out when they were read.
  const int64_t highestId = db_.highestId();
  const int64_t now = std::chrono::system_clock::to_time_t(platform_.now());
  const ReadPlan plan = planRead(position, db_.databaseName(), highestId, now,
                                 std::chrono::hours(settings.fullScanHours), fullScanAsked);
  report.wholeTableRead = plan.wholeTable;
  ReadPosition next;
  next.databaseName = db_.databaseName();
  next.highestId = highestId;
  next.fullScanAt = plan.wholeTable ? now : position->fullScanAt;
  next.fullScanHighestId = plan.wholeTable ? highestId : position->fullScanHighestId;
  // A read of the whole table counts the bookings without an employee on its way, for --check.
  WithoutEmployeeTally tally{highestId, 0};
  WithoutEmployeeTally* const wholeTableTally = plan.wholeTable ? &tally : nullptr;

  SliceRun run{settings, summerTime, leftLastTime};
  // A backlog of more than a slice goes out in slices by id, each read, converted, written into
  // buchungen.txt, journaled and marked before the next slice's lines go in (from the second
  // slice on, while the next is read and written: marks_alongside.h); the cycle's memory stays
  // that of a slice. Where the range cannot hold more than a slice, nobody asks; where it could but
  // does not, the ids the server found on its walk are read by key (rows above highestId as well),
  // so that the table is passed once.
  const int64_t above = plan.wholeTable ? std::numeric_limits<int64_t>::min() : plan.above;
  const std::vector<int64_t> ids = plan.wholeTable ? std::vector<int64_t>() : plan.ids;
  size_t sliceLimit = firstSliceRows_;
  const bool mayExceed = plan.wholeTable
                             ? highestId > static_cast<int64_t>(sliceLimit)
                             : highestId - plan.above + static_cast<int64_t>(ids.size()) >
                                   static_cast<int64_t>(sliceLimit);
  std::vector<int64_t> found =
      mayExceed ? db_.pendingIdsFrom(above, ids, sliceLimit + 1) : std::vector<int64_t>();
  std::optional<int64_t> below;
  if (found.size() > sliceLimit) below = found.back();
  if (below) found = {};  // the slices need no more than where the first one ends
  if (!below) {
    run.last = true;
    auto rows = std::make_shared<FetchedRows>(
        mayExceed ? db_.fetchPendingRowsIn(highestId, found, wholeTableTally)
        : plan.wholeTable
            ? db_.fetchPendingRows(BookingStore::PendingScope::FromCutOff, wholeTableTally)
            : db_.fetchPendingRowsIn(plan.above, plan.ids, nullptr));
    if (!exportSlice(std::move(rows), run, report)) return;
  } else {
    int64_t from = above;
    bool first = true;
    for (;;) {
      const std::vector<int64_t>& sliceIds = first ? ids : std::vector<int64_t>();
      if (!first) {
        sliceLimit = std::min(sliceLimit * 2, sliceRows_);
        below = db_.pendingIdAfter(from, sliceIds, sliceLimit);
      }
      run.last = !below;
      auto rows = std::make_shared<FetchedRows>(
          below ? db_.fetchPendingRowsBelow(from, sliceIds, *below, wholeTableTally)
                : db_.fetchPendingRowsIn(from, sliceIds, wholeTableTally));
      run.alongside.start();  // the marks of the slice before, unless they went already
      if (!exportSlice(std::move(rows), run, report)) return;
      if (!below) break;
      from = *below - 1;
      first = false;
    }
  }

  // The rows that stay pending below the position: this cycle's failed ones, tried again by id.
  for (const FailedRow& failed : report.failedRows)
    next.pendingIds.push_back(std::stoll(failed.id));
  next.withoutEmployee = plan.wholeTable ? tally.count : position->withoutEmployee;
  report.outcome = CycleReport::Outcome::Completed;
  // Only a cycle that marked its rows moves the position; a position that cannot be written
  // leaves the one before, from which the next cycle reads again what this one read.
  next.exportFileIdentity = run.exportFileIdentity;
  try {
    writeReadPosition(next, platform_);
    if (fullScanAsked && plan.wholeTable) removeFullScanRequest(platform_);
  } catch (const std::exception& e) {
    report.warnings.push_back(e.what() +
                              std::string(" (the next cycle reads again what this one read)"));
  }
}

bool ExportCycle::exportSlice(std::shared_ptr<FetchedRows> rows, SliceRun& run,
                              CycleReport& report) {
  const ExportSettings& settings = run.settings;
  observer_.rowsFetched(rows);
  observer_.yield();

  // Handed over: unless the observer keeps them (a window's grid), the rows' memory goes back as
  // they are converted.
  ConvertedRows converted = convertPendingRows(std::move(rows), settings.type, run.summerTime,
                                               clock_, regional_, observer_, platform_);
  const size_t exported = converted.exported;
  const size_t failedCount = converted.failed.size();
  run.gather(converted, report.failedRows, report.recoveredRows);

  // The marks are recorded in the journal at the moment their lines go into buchungen.txt (see
  // mark_journal.h), so that from then on they reach the database however this cycle ends.
  MarkJournal journal;
  journal.databaseName = db_.databaseName();
  journal.marks = std::move(converted.marks);
  bool journalWritten = false;
  ReplaceHooks delivery;
  // Written also without marks: it then tells the next cycle that a buchungen.sic left beside
  // it has gone into buchungen.txt already.
  delivery.beforeRename = [&](const std::string& temporaryPath) {
    // One journal at a time, and these lines only once the slice before is marked.
    try {
      run.alongside.await(observer_, report.rowsExported, report.rowsFailed);
    } catch (const std::runtime_error& e) {
      throw ElsewhereFailure(e.what());
    }
    journal.deliveryFile = temporaryPath;
    try {
      writeMarkJournal(journal, platform_);
    } catch (const std::exception& e) {
      // Without a journal the write is abandoned and the rows stay pending. A journal that
      // reached its place all the same (its directory could not be synced) tells the truth
      // once the write goes on.
      if (!fileExists(markJournalPath(), platform_)) throw ElsewhereFailure(e.what());
    }
    journalWritten = true;
    return true;
  };

  // The files are written before any row is marked: a cycle whose files cannot be written
  // leaves its rows pending for a later cycle instead of losing them.
  try {
    const FileStageResult stage = withExportDirSetting(settings, [&] {
      return runFileStage(std::move(converted.lines), settings.exportDir, clock_, regional_,
                          &delivery, platform_, run.exportFileIdentity);
    });
    // A stage that put no lines in did not wait for them.
    run.alongside.await(observer_, report.rowsExported, report.rowsFailed);
    if (!stage.completed) {
      if (run.slices > 0) {
        // Earlier slices went out and were marked: not an end with nothing done.
        CycleReport early;
        early.outcome = CycleReport::Outcome::EndedEarly;
        early.earlyEnd = stage.earlyEnd;
        early.exportFile = report.exportFile;
        early.movedExportFile = pathInDir(settings.exportDir, kMovedExportFileName);
        std::string text = earlyEndText(early);
        text = text.substr(0, text.rfind("; "));
        throw std::runtime_error(text +
                                 "; the rows of the slices before went out and are marked, "
                                 "the others stay pending.");
      }
      report.outcome = CycleReport::Outcome::EndedEarly;
      report.earlyEnd = stage.earlyEnd;
      report.movedExportFile = pathInDir(settings.exportDir, kMovedExportFileName);
      return false;
    }
    report.newLines += stage.newLineCount;
    run.exportFileIdentity = stage.exportFileIdentity;
    if (run.last) {
      // A cycle of slices counts the lines of them all.
      if (run.slices > 0) {
        withExportDirSetting(settings, [&] {
          writeExportLog(report.newLines, settings.exportDir, clock_, regional_, platform_);
        });
      }
      withExportDirSetting(settings,
                           [&] { writeErrorFile(run.errorLines, settings.exportDir, platform_); });
    }
  } catch (...) {
    // Rows whose lines went in are marked now rather than by the next cycle, and a journal of
    // rows that did not go in is dropped; whatever fails here is left to the next cycle.
    if (journalWritten) {
      try {
        CycleReport ignored;
        settleMarkJournal(ignored);
      } catch (const std::exception&) {
      }
    }
    throw;
  }

  ++run.slices;
  if (run.slices > 1 && !run.last) {
    // Its buchungen.sic is gone; the next slice's stage sets buchungen.txt aside as its own, which
    // the journal must not have the next cycle delete: it names no file from now on.
    if (journalWritten) {
      journal.deliveryFile.clear();
      writeMarkJournal(journal, platform_);
    }
    run.alongside.defer(std::move(journal.marks), journalWritten, exported, failedCount, db_,
                        platform_);
    return true;
  }
  // The marks go in one transaction, a statement per 1000 rows of a marker; the runner's
  // progress runs again over the rows being marked. When they fail, the journal keeps them.
  db_.markRows(journal.marks, markingProgress());
  if (journalWritten) removeMarkJournal(platform_);
  report.rowsExported += exported;
  report.rowsFailed += failedCount;
  return true;
}

void ExportCycle::rememberPendingIds(std::optional<ReadPosition>& position, const RowMarks& marks) {
  if (!position || marks.size() == 0) return;
  for (const RowMarks::Group& group : marks.groups) {
    position->pendingIds.insert(position->pendingIds.end(), group.ids.begin(), group.ids.end());
  }
  // Written before the rows change: from the moment they are pending the file names them, or is
  // gone (too many to name), and the next cycle reads the whole table.
  writeReadPosition(*position, platform_);
  if (position->pendingIds.size() > kMostRememberedIds) position.reset();
}

}  // namespace punchvane
