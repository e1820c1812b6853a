#include "export/booking.h"

#include "util/ascii_case.h"

namespace punchvane {

namespace {

constexpr int kMillisecondsPerSecond = 1000;
constexpr int kMillisecondsPerMinute = 60 * kMillisecondsPerSecond;
constexpr int kMillisecondsPerHour = 60 * kMillisecondsPerMinute;
constexpr int kMillisecondsPerDay = 24 * kMillisecondsPerHour;

// The booking time with the time of day rounded to the nearest millisecond and the milliseconds
// dropped. A time that rounds up to midnight belongs to the following day.
DateTime bookingMoment(const std::optional<std::string>& checktime) {
  std::optional<std::string_view> text;
  if (checktime) text = *checktime;
  const std::optional<DateTime> parsed = parseSqlDateTime(text);
  if (!parsed) {
    throw ConversionError("\"" + *checktime + "\" is not a valid date and time");
  }
  DateTime moment = *parsed;
  int milliseconds = moment.hour * kMillisecondsPerHour + moment.minute * kMillisecondsPerMinute +
                     moment.second * kMillisecondsPerSecond + (moment.microsecond + 500) / 1000;
  if (milliseconds == kMillisecondsPerDay) {
    moment = addDays(moment, 1);
    milliseconds = 0;
  }
  moment.hour = milliseconds / kMillisecondsPerHour;
  moment.minute = milliseconds / kMillisecondsPerMinute % 60;
  moment.second = milliseconds / kMillisecondsPerSecond % 60;
  moment.microsecond = 0;
  return moment;
}

int32_t codeFromChecktype(const std::string& checktype) {
  if (checktype == "O" || checktype == "I") return 1;
  return integerFromText(checktype);
}

int32_t gboDatacompCode(int32_t code) {
  switch (code) {
    case 0:
    case 1:
    case 4:
    case 8:
      return 2;
    case 2:
      return 1;
    case 3:
      return 13;
    case 7:
      return 4;
    default:
      return code;
  }
}

}  // namespace

Booking bookingFromRow(const BookingRow& row, ExportType exportType,
                       const SummerTimeCorrection& summerTime) {
  Booking booking;
  booking.badgeNumber = integerFromText(row.badgenumber.value_or(""));

  DateTime moment = bookingMoment(row.checktime);

  booking.bookingCode = codeFromChecktype(row.checktype.value_or(""));
  if (exportType == ExportType::GboDatacomp) {
    booking.bookingCode = gboDatacompCode(booking.bookingCode);
  }

  // A work code that is no integer at all, or whose value is 0, counts as absent and raises
  // nothing; only a work code that is a number as a whole must also split into two numbers.
  const std::string workCode = row.WorkCode.value_or("");
  int32_t workCodeValue = 0;
  if (tryIntegerFromText(workCode, workCodeValue) && workCodeValue != 0) {
    booking.bookingCode = integerFromText(std::string_view(workCode).substr(0, 4));
    booking.workNumber =
        workCode.size() > 4 ? integerFromText(std::string_view(workCode).substr(4)) : 0;
  }

  if (summerTime.movesBack(moment)) {
    // The whole moment moves back, so a booking in the first hour of a day lands on the previous
    // day (and month and year).
    if (moment.hour == 0) {
      moment = addDays(moment, -1);
      moment.hour = 23;
    } else {
      --moment.hour;
    }
  }

  booking.year2 = moment.year - 2000;
  booking.month = moment.month;
  booking.day = moment.day;
  booking.hour = moment.hour;
  booking.minute = moment.minute;
  booking.second = moment.second;
  return booking;
}

}  // namespace punchvane
