/*
 * Turns fetched rows into export lines in one pass and gathers the marks, failures and recoveries
 * that go with them. Each row passes through bookingFromRow and then formatExportLine; a
 * ConversionError from either diverts that row alone to the failure lists, and the loop goes on.
 * Marks and error lines are only collected in the returned ConvertedRows, not sent or written
 * here.
 */
#include "export/pending_conversion.h"

#include <optional>
#include <string_view>

#include "db/attendance_database.h"
#include "export/booking.h"
#include "export/line_formats.h"

namespace punchvane {

namespace {

// Copies the text, so the booking does not depend on the rows' memory; a null stays distinct from
// an empty text.
std::optional<std::string> textOf(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return std::string(*value);
}

// Rows converted between two releases of their memory.
constexpr size_t kReleaseEvery = 1024;

}  // namespace

ConvertedRows convertPendingRows(std::shared_ptr<FetchedRows> fetched, ExportType type,
                                 const SummerTimeCorrection& summerTime, const Clock& clock,
                                 const RegionalSettings& regional, CycleObserver& observer,
                                 Platform& platform) {
  const FetchedRows& rows = *fetched;
  // With a second owner the rows may still be read elsewhere, so they are then kept whole.
  const bool release = fetched.use_count() == 1;
  const size_t id = rows.fieldIndex("id");
  const size_t sensorid = rows.fieldIndex("sensorid");
  const size_t badgenumber = rows.fieldIndex("badgenumber");
  const size_t checktime = rows.fieldIndex("checktime");
  const size_t checktype = rows.fieldIndex("checktype");
  const size_t workCode = rows.fieldIndex("WorkCode");

  ConvertedRows converted(ExportLineList(LineOrder::forUserLocale(platform)));
  converted.marks.markerIsText = !rows.numeric(sensorid);
  // A null sensorid equals no marker, so such a row is marked.
  const auto mark = [&](size_t row, int marker) {
    if (rows.value(row, sensorid) == std::to_string(marker)) return;
    converted.marks.add(marker, rows.id(row, id));
  };
  const size_t total = rows.size();
  for (size_t row = 0; row < total; ++row) {
    // At row 2048, for instance, rows 0 to 2047 go; the current row stays readable, also for the
    // handler below.
    if (release && row % kReleaseEvery == 0) fetched->releaseBefore(row);
    // A row marked 998 by an earlier cycle: its failure was reported then.
    const bool failedBefore = rows.value(row, sensorid) == std::to_string(kMarkerFailed);
    try {
      BookingRow booking;
      booking.badgenumber = textOf(rows.value(row, badgenumber));
      booking.checktime = textOf(rows.value(row, checktime));
      booking.checktype = textOf(rows.value(row, checktype));
      booking.WorkCode = textOf(rows.value(row, workCode));
      // Both conversions finish before the add, so a row that fails in them leaves no line behind.
      converted.lines.add(formatExportLine(bookingFromRow(booking, type, summerTime), type));
      if (failedBefore) {
        converted.recovered.emplace_back(rows.value(row, id).value_or(""));
        converted.recoveredCheckTimes.emplace_back(rows.value(row, checktime).value_or(""));
      }
      mark(row, kMarkerExported);
      ++converted.exported;
      observer.progress(row + 1, total);
      observer.yield();
    } catch (const ConversionError& error) {
      const std::string rowId(rows.value(row, id).value_or(""));
      converted.errorLines.push_back(dateTimeText(clock.now(), regional) + " " + rowId);
      // A row that held 998 already is listed again, but not as newly failed.
      converted.failed.push_back({rowId, error.what(), !failedBefore,
                                  std::string(rows.value(row, checktime).value_or(""))});
      mark(row, kMarkerFailed);
    }
  }
  return converted;
}

}  // namespace punchvane
