// The convert step of an export cycle: pending rows in, lines and marks out.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/fetched_rows.h"
#include "db/row_marks.h"
#include "export/cycle_observer.h"
#include "export/export_line_list.h"
#include "export/regional_settings.h"
#include "export/summer_time.h"
#include "settings/export_settings.h"
#include "util/date_time.h"
#include "util/line_file.h"

namespace punchvane {

// A row that could not be converted.
struct FailedRow {
  std::string id;           // the row's id as text
  std::string reason;       // the ConversionError's text
  bool newlyFailed = true;  // the row was not marked 998 before this cycle
  std::string checktime;    // the row's checktime, by which the rows of slices go in order
};

struct ConvertedRows {
  explicit ConvertedRows(ExportLineList lines) : lines(std::move(lines)) {}

  ExportLineList lines;  // the distinct lines of the converted rows
  // 999 for each converted row, 998 for each failed one, in the order of the rows; a row whose
  // sensorid holds that marker already is left out, as the statement would change nothing.
  RowMarks marks;
  size_t exported = 0;                 // rows converted
  std::vector<FailedRow> failed;       // in the order of the rows
  std::vector<std::string> recovered;  // ids of converted rows that were marked 998 before
  std::vector<std::string> recoveredCheckTimes;  // the checktime of each of `recovered`
  Lines errorLines;  // fehler.txt: "<date and time> <id>" per failed row
};

// Converts `rows` (the fields of kPendingFields) for the export type, its lines in the order of the
// user's locale as `platform` tells it (LineOrder::forUserLocale). A row fails, and gets the
// marker 998, a FailedRow and a fehler.txt line, when bookingFromRow() or formatExportLine()
// raises ConversionError for it (a text that is no integer, a Kestrolan badge number or code too
// wide for its piece). Reports progress after each row and yields after each converted one. Raises
// only what the observer raises, and for a row without a numeric id. When the caller hands over the
// only reference to the rows, their memory is given back as they are converted.
ConvertedRows convertPendingRows(std::shared_ptr<FetchedRows> rows, ExportType type,
                                 const SummerTimeCorrection& summerTime, const Clock& clock,
                                 const RegionalSettings& regional, CycleObserver& observer,
                                 Platform& platform);

}  // namespace punchvane
