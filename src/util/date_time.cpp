/*
 * Parses, formats and shifts DateTime values and reads the current one from the platform. Both
 * parsers walk the text with one position that readDigits() and expect() advance on success, so a
 * chain of tests stops at the first mismatch. Ranges are checked once the shape has matched.
 */
#include "util/date_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace punchvane {

namespace {

// Takes exactly `count` ASCII digits, with no sign or blank; on failure `pos` and `value` stay as
// they were.
bool readDigits(std::string_view text, size_t& pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  int result = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  pos += count;
  value = result;
  return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

// `month` must be 1 to 12, because it indexes the table; the parsers test it first.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    // Century years count as leap years only when divisible by 400: 2000 is one, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

// Walks one day at a time, so the work grows with `days`. From 2024-02-28, two days lead over
// 02-29 to 03-01.
DateTime addDays(DateTime value, int days) {
  while (days > 0) {
    if (value.day < daysInMonth(value.year, value.month)) {
      ++value.day;
    } else {
      value.day = 1;
      if (++value.month > 12) {
        value.month = 1;
        ++value.year;
      }
    }
    --days;
  }
  while (days < 0) {
    if (value.day > 1) {
      --value.day;
    } else {
      if (--value.month < 1) {
        value.month = 12;
        --value.year;
      }
      // The month has to step back first, as the new day is that month's length: 2023-03-01
      // becomes 2023-02-28.
      value.day = daysInMonth(value.year, value.month);
    }
    ++days;
  }
  return value;
}

std::optional<DateTime> parseCalendarDateTime(std::string_view text) {
  DateTime v;
  size_t pos = 0;
  if (!readDigits(text, pos, 4, v.year) || !expect(text, pos, '-') ||
      !readDigits(text, pos, 2, v.month) || !expect(text, pos, '-') ||
      !readDigits(text, pos, 2, v.day)) {
    return std::nullopt;
  }
  v.hour = v.minute = v.second = 0;
  // A text ending after the day skips both time steps; once a time begins, hour and minute are
  // both required, so "2024-05-01 07" fails.
  if (pos < text.size() && (!expect(text, pos, ' ') || !readDigits(text, pos, 2, v.hour) ||
                            !expect(text, pos, ':') || !readDigits(text, pos, 2, v.minute))) {
    return std::nullopt;
  }
  if (pos < text.size() && (!expect(text, pos, ':') || !readDigits(text, pos, 2, v.second))) {
    return std::nullopt;
  }
  // Leftover text fails here. The month test must stay ahead of daysInMonth(), which relies on it.
  if (pos != text.size() || v.year < 1 || v.month < 1 || v.month > 12 || v.day < 1 ||
      v.day > daysInMonth(v.year, v.month) || v.hour > 23 || v.minute > 59 || v.second > 59) {
    return std::nullopt;
  }
  return v;
}

std::optional<DateTime> parseSqlDateTime(std::optional<std::string_view> text) {
  if (!text) return DateTime{};
  const std::string_view t = *text;
  DateTime v;
  size_t pos = 0;
  if (!readDigits(t, pos, 4, v.year) || !expect(t, pos, '-') || !readDigits(t, pos, 2, v.month) ||
      !expect(t, pos, '-') || !readDigits(t, pos, 2, v.day)) {
    return std::nullopt;
  }
  v.hour = v.minute = v.second = v.microsecond = 0;
  if (pos < t.size()) {
    if (!expect(t, pos, ' ') || !readDigits(t, pos, 2, v.hour) || !expect(t, pos, ':') ||
        !readDigits(t, pos, 2, v.minute) || !expect(t, pos, ':') ||
        !readDigits(t, pos, 2, v.second)) {
      return std::nullopt;
    }
    if (pos < t.size()) {
      if (!expect(t, pos, '.')) return std::nullopt;
      // The first digit counts 100000 microseconds and each further one a tenth of that: ".25"
      // gives 200000 + 50000 = 250000.
      int scale = 100000;
      const size_t start = pos;
      while (pos < t.size() && pos - start < 6) {
        const char c = t[pos];
        if (c < '0' || c > '9') return std::nullopt;
        v.microsecond += (c - '0') * scale;
        scale /= 10;
        ++pos;
      }
      // Refuses a point without digits and a seventh digit.
      if (pos == start || pos != t.size()) return std::nullopt;
    }
  }
  // The server sends zero dates ("0000-00-00") for invalid stored values; they read as the zero
  // date and time, which no cut-off lets through.
  if (v.year == 0 && v.month == 0 && v.day == 0) return DateTime{};
  // Has to follow the zero-date return, since month 0 would fail here.
  if (v.month < 1 || v.month > 12 || v.day < 1 || v.day > daysInMonth(v.year, v.month) ||
      v.hour > 23 || v.minute > 59 || v.second > 59) {
    return std::nullopt;
  }
  return v;
}

std::string sqlDateTimeText(const DateTime& value) {
  char buffer[32];
  // The fraction is dropped, so values differing only in microseconds give the same text.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", value.year, value.month,
                value.day, value.hour, value.minute, value.second);
  return buffer;
}

DateTime SystemClock::now() const {
  const auto now = platform_.now();
  // Seconds and microseconds come from the same reading; a second call to the clock could pair
  // them across a second's change.
  const std::tm local = platform_.localTime(std::chrono::system_clock::to_time_t(now));
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
      1000000;
  DateTime v;
  v.year = local.tm_year + 1900;
  v.month = local.tm_mon + 1;
  v.day = local.tm_mday;
  v.hour = local.tm_hour;
  v.minute = local.tm_min;
  v.second = local.tm_sec;
  // Before 1970 the remainder can be negative, and it is then taken as 0.
  v.microsecond = static_cast<int>(micros < 0 ? 0 : micros);
  return v;
}

}  // namespace punchvane
