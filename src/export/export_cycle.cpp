#include "export/export_cycle.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "export/export_lock.h"
#include "export/reexport_request.h"
#include "export/summer_time.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

// Clears the running flag however the cycle ends.
class RunningFlag {
 public:
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  bool& flag_;
};

// Runs a file step; a failure's text names the setting that chose the export directory, so the
// operator knows where to mend it.
template <typename Step>
auto withExportDirSetting(const ExportSettings& settings, Step&& step) {
  try {
    return step();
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

ExportCycle::ExportCycle(AttendanceDatabase& database, CycleObserver& observer, const Clock& clock)
    : db_(database),
      observer_(observer),
      clock_(clock),
      regional_(RegionalSettings::fromLocale()) {}

CycleReport ExportCycle::run() {
  CycleReport report;
  // A call that arrives while the observer yields (a tick of the window's timer after the
  // operator stopped and started it) must not start a second cycle inside the first.
  if (running_) return report;
  const RunningFlag runningFlag(running_);
  try {
    runSteps(report);
  } catch (const ExporterBusy& busy) {
    report.outcome = CycleReport::Outcome::Failed;
    report.failure = busy.what();
    report.busy = true;
  } catch (const std::exception& failure) {
    report.outcome = CycleReport::Outcome::Failed;
    report.failure = failure.what();
  }
  return report;
}

void ExportCycle::runSteps(CycleReport& report) {
  const ExportSettings settings = readExportSettings();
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
  const SummerTimeCorrection summerTime = summerTimeCorrectionFor(settings);

  // One exporter at a time: held from here to the end of the cycle, marks included.
  const ExportLock exportLock(db_.connectionSettings(), settings.exportDir);

  report.reexport = serveReexportRequest(db_, observer_);

  auto rows = std::make_shared<FetchedRows>(
      db_.fetchPendingRows(AttendanceDatabase::PendingScope::FromCutOff));
  observer_.rowsFetched(rows);
  observer_.yield();

  // Handed over: unless the observer keeps them (a window's grid), the rows' memory goes back as
  // they are converted.
  ConvertedRows converted =
      convertPendingRows(std::move(rows), settings.type, summerTime, clock_, regional_, observer_);
  report.rowsExported = converted.exported;
  report.rowsFailed = converted.failed.size();
  report.failedRows = std::move(converted.failed);
  report.recoveredRows = std::move(converted.recovered);

  // The files are written before any row is marked: a cycle whose files cannot be written
  // leaves its rows pending for a later cycle instead of losing them.
  const FileStageResult stage = withExportDirSetting(settings, [&] {
    return runFileStage(std::move(converted.lines), settings.exportDir, clock_, regional_);
  });
  report.newLines = stage.newLineCount;
  if (!stage.completed) {
    report.outcome = CycleReport::Outcome::EndedEarly;
    report.earlyEnd = stage.earlyEnd;
    report.movedExportFile = pathInDir(settings.exportDir, kMovedExportFileName);
    return;
  }
  withExportDirSetting(settings, [&] { writeErrorFile(converted.errorLines, settings.exportDir); });

  // The marks go in one transaction, a statement per 1000 rows of a marker; the runner's
  // progress runs again over the rows being marked.
  db_.markRows(converted.marks, [this](size_t written, size_t total) {
    observer_.progress(written, total);
    observer_.yield();
  });
  report.outcome = CycleReport::Outcome::Completed;
}

}  // namespace punchvane
