// Calendar date and time of day as the export handles them, and the clock that supplies "now".
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace punchvane {

// A local date and time without a time zone. The default value is the zero date and time,
// 30 December 1899 00:00:00, which a missing (NULL) date-and-time column reads as.
struct DateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;

  auto operator<=>(const DateTime&) const = default;
};

// Reads a date-and-time text as the database server sends it: "YYYY-MM-DD HH:MM:SS" with an
// optional fraction of up to six digits, or "YYYY-MM-DD" alone. A missing value gives the zero date
// and time; a text in no such form gives std::nullopt.
std::optional<DateTime> parseSqlDateTime(std::optional<std::string_view> text);

// A date and time as an operator writes one: "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or
// "YYYY-MM-DD HH:MM:SS", of the calendar (no 30 February, no hour 24); std::nullopt for any other
// text. The missing parts of the time are 0.
std::optional<DateTime> parseCalendarDateTime(std::string_view text);

// The date and time as the database server takes it in a literal: "YYYY-MM-DD HH:MM:SS".
std::string sqlDateTimeText(const DateTime& value);

// Days in `month` of `year` under the Gregorian calendar.
int daysInMonth(int year, int month);

// Moves a date by `days` (positive or negative); the time of day is kept.
DateTime addDays(DateTime value, int days);

// Supplies the current local date and time. A test gives its own clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() const = 0;
};

// The machine's local time, as `platform` (which must outlive the clock) tells it.
class SystemClock : public Clock {
 public:
  explicit SystemClock(Platform& platform) : platform_(platform) {}
  DateTime now() const override;

 private:
  Platform& platform_;
};

}  // namespace punchvane
