#include "export/export_cycle.h"

#include <unistd.h>

#include <exception>
#include <stdexcept>

#include "export/booking.h"
#include "export/export_files.h"
#include "export/export_line_list.h"
#include "export/export_lock.h"
#include "export/line_formats.h"
#include "export/reexport_request.h"
#include "export/summer_time.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"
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

std::optional<std::string> fieldValue(const Query& query, std::string_view name) {
  const std::optional<std::string_view> text = query.fieldText(name);
  if (!text) return std::nullopt;
  return std::string(*text);
}

BookingRow bookingRowOf(const Query& query) {
  BookingRow row;
  row.badgenumber = fieldValue(query, "badgenumber");
  row.checktime = fieldValue(query, "checktime");
  row.checktype = fieldValue(query, "checktype");
  row.WorkCode = fieldValue(query, "WorkCode");
  return row;
}

void markRow(Query& query, int marker) {
  query.edit();
  query.setFieldInteger("sensorid", marker);
  query.post();
}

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

ExportCycle::ExportCycle(AttendanceDatabase& database, ExportTimer& timer, MessagePump& pump,
                         const Clock& clock)
    : db_(database),
      timer_(timer),
      pump_(pump),
      clock_(clock),
      regional_(RegionalSettings::fromLocale()) {}

CycleReport ExportCycle::run() {
  CycleReport report;
  // A tick that arrives while a cycle processes messages (the operator stopped and started the
  // timer meanwhile) must not start a second cycle inside the first.
  if (running_) return report;
  const RunningFlag runningFlag(running_);

  timer_.setEnabled(false);
  const ExportSettings settings = readExportSettings();
  report.exportFile = pathInDir(settings.exportDir, kExportFileName);
  // A type without a line format would turn every booking into an empty line and mark it
  // exported: the cycle ends before anything is read, written or marked, and a re-export request
  // waits for the mended setting.
  if (const std::optional<std::string> refusal = exportTypeRefusal(settings.exportType)) {
    throw std::runtime_error(*refusal);
  }
  // An unknown time zone ends the cycle before the re-export request is served: the database and
  // the files stay as they are, and the request waits for the mended setting.
  const SummerTimeCorrection summerTime = summerTimeCorrectionFor(settings);

  ExportLineList exportLines;
  Lines errorLines;

  // One exporter at a time: held from here to the end of the cycle, marks included.
  const ExportLock exportLock(db_.connection.settings(), settings.exportDir);

  report.reexport = serveReexportRequest(db_);

  Query& query = db_.exportQuery;
  query.close();
  query.setFiltered(true);
  query.open();
  pump_.processMessages();

  const size_t total = query.resultRowCount();
  size_t done = 0;
  while (!query.eof()) {
    // A row marked 998 by an earlier cycle: its failure was reported then.
    const bool failedBefore = query.fieldText("sensorid") == std::to_string(kMarkerFailed);
    try {
      const Booking booking = bookingFromRow(bookingRowOf(query), settings.type, summerTime);
      exportLines.add(formatExportLine(booking, settings.type));
      if (failedBefore) {
        report.recoveredRows.push_back(std::string(query.fieldText("id").value_or("")));
      }
      markRow(query, kMarkerExported);
      ++report.rowsExported;
      pump_.progress(++done, total);
      pump_.processMessages();
    } catch (const ConversionError& error) {
      const std::optional<std::string_view> id = query.fieldText("id");
      errorLines.push_back(dateTimeText(clock_.now(), regional_) + " " +
                           std::string(id.value_or("")));
      report.failedRows.push_back({std::string(id.value_or("")), error.what(), !failedBefore});
      markRow(query, kMarkerFailed);
      ++report.rowsFailed;
      ++done;
    }
    query.next();
  }

  // The files are written before any row is marked: a cycle whose files cannot be written
  // leaves its rows pending for a later cycle instead of losing them.
  const FileStageResult stage = withExportDirSetting(settings, [&] {
    return runFileStage(std::move(exportLines), settings.exportDir, clock_, regional_);
  });
  report.newLines = stage.newLineCount;
  if (!stage.completed) {
    query.close();
    report.outcome = CycleReport::Outcome::EndedEarly;
    report.earlyEnd = stage.earlyEnd;
    report.movedExportFile = pathInDir(settings.exportDir, kMovedExportFileName);
    return report;
  }
  withExportDirSetting(settings, [&] { writeErrorFile(errorLines, settings.exportDir); });

  // The marks go in one transaction, a statement per 1000 rows of a marker; the window stays live
  // and its progress bar runs again over the rows being marked.
  query.applyUpdates([this](size_t written, size_t total) {
    pump_.progress(written, total);
    pump_.processMessages();
  });
  db_.transaction.commit();
  query.close();
  timer_.setEnabled(true);
  report.outcome = CycleReport::Outcome::Completed;
  return report;
}

}  // namespace punchvane
