#include "export/export_cycle.h"

#include <unistd.h>

#include <exception>

#include "export/booking.h"
#include "export/export_files.h"
#include "export/export_line_list.h"
#include "export/line_formats.h"
#include "export/summer_time.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

inline constexpr const char* kReexportRequestFileName = "Restoredaten.ini";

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

}  // namespace

void serveReexportRequest(AttendanceDatabase& database) {
  const std::string requestPath = pathInDir(programDir(), kReexportRequestFileName);
  if (!fileExists(requestPath)) return;

  std::string from;
  std::string to;
  {
    const SettingsFile request(requestPath);
    from = request.readText("1", "von", "");
    to = request.readText("1", "bis", "");
  }

  Query& query = database.reexportQuery;
  query.close();
  query.setParam("d1", from);
  query.setParam("d2", to);
  query.open();
  // Each pass is applied on its own; the passes end when a fresh opening finds nothing left.
  do {
    while (!query.eof()) {
      query.edit();
      query.setFieldInteger("SensorID", kMarkerReset);
      query.post();
      query.next();
    }
    query.applyUpdates();
    query.close();
    query.open();
  } while (query.rowCount() > 0);

  // Only a request whose last pass went through is consumed; a failure above leaves it in place.
  ::unlink(requestPath.c_str());
  query.close();
}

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
  // An unknown time zone ends the cycle before the re-export request is served: the database and
  // the files stay as they are, and the request waits for the mended setting.
  const SummerTimeCorrection summerTime = summerTimeCorrectionFor(settings);

  ExportLineList exportLines;
  Lines errorLines;

  serveReexportRequest(db_);

  Query& query = db_.exportQuery;
  query.close();
  query.setFiltered(true);
  query.open();
  pump_.processMessages();

  const size_t total = query.resultRowCount();
  size_t done = 0;
  while (!query.eof()) {
    try {
      const Booking booking = bookingFromRow(bookingRowOf(query), settings.type, summerTime);
      exportLines.add(formatExportLine(booking, settings.type));
      markRow(query, kMarkerExported);
      ++report.rowsExported;
      pump_.progress(++done, total);
      pump_.processMessages();
    } catch (const ConversionError& error) {
      const std::optional<std::string_view> id = query.fieldText("id");
      errorLines.push_back(dateTimeText(clock_.now(), regional_) + " " +
                           std::string(id.value_or("")));
      report.failedRows.push_back({std::string(id.value_or("")), error.what()});
      markRow(query, kMarkerFailed);
      ++report.rowsFailed;
      ++done;
    }
    query.next();
  }

  // The files are written before any row is marked: a cycle whose files cannot be written
  // leaves its rows pending for a later cycle instead of losing them.
  const FileStageResult stage =
      runFileStage(std::move(exportLines), settings.exportDir, clock_, regional_);
  report.newLines = stage.newLineCount;
  if (!stage.completed) {
    query.close();
    report.outcome = CycleReport::Outcome::EndedEarly;
    report.earlyEnd = stage.earlyEnd;
    report.movedExportFile = pathInDir(settings.exportDir, kMovedExportFileName);
    return report;
  }
  writeErrorFile(errorLines, settings.exportDir);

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
