// Conversion of one pending booking's row into the integers that the line formats need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "export/summer_time.h"
#include "settings/export_settings.h"
#include "util/date_time.h"
#include "util/integer_text.h"

namespace punchvane {

// The columns of one export-query row that the conversion reads, as the server sent them.
// std::nullopt stands for NULL: a NULL text reads as the empty text, a NULL checktime as the
// zero date and time.
struct BookingRow {
  std::optional<std::string> badgenumber;
  std::optional<std::string> checktime;  // "YYYY-MM-DD HH:MM:SS[.ffffff]"
  std::optional<std::string> checktype;
  std::optional<std::string> WorkCode;
};

// One row converted for export; every field is an integer.
struct Booking {
  int32_t badgeNumber = 0;
  int32_t bookingCode = 0;
  int32_t workNumber = 0;
  int year2 = 0;  // year minus 2000
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const Booking&) const = default;
};

// Converts a row for the given export type and summer-time correction. Raises ConversionError when
// the badge number, the booking type or a part of a non-empty work code is not a valid integer;
// formatExportLine() may still refuse the integers for its format (a Kestrolan badge number or
// code too wide for its piece), with the same error. A booking that the correction moves (it
// decides on the booking's date and time as read) moves back one hour as a whole, so a booking at
// 00:30 becomes 23:30 of the previous day.
Booking bookingFromRow(const BookingRow& row, ExportType exportType,
                       const SummerTimeCorrection& summerTime);

}  // namespace punchvane
