// Row conversion and the line formats on arbitrary column texts. The input is split at line
// feeds into badgenumber, checktime, checktype, WorkCode, the export type and a flags text: "S" in
// the flags switches summer time on, "b", "t", "c" and "w" make the badge number, the time, the
// type and the work code NULL. Only ConversionError may escape bookingFromRow, and it must come
// exactly when one of the converted texts breaks the integer text rule (or the time is no
// date and time); a booking must hold its columns' values, and every line must be printable ASCII
// of the format's shape. A Kestrolan line must raise ConversionError exactly when the badge number
// or the code is too wide for its piece, and otherwise hold both whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/booking.h"
#include "export/line_formats.h"
#include "fuzz_support.h"
#include "util/date_time.h"
#include "util/integer_text.h"

using punchvane::Booking;
using punchvane::BookingRow;

namespace {

std::vector<std::string> splitFields(std::string_view input, size_t count) {
  std::vector<std::string> fields;
  while (fields.size() + 1 < count) {
    const size_t end = input.find('\n');
    if (end == std::string_view::npos) break;
    fields.emplace_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  fields.emplace_back(input);
  fields.resize(count);
  return fields;
}

std::optional<int32_t> integer(std::string_view text) {
  int32_t value = 0;
  if (!punchvane::tryIntegerFromText(text, value)) return std::nullopt;
  return value;
}

std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A type name as the export reads it: blanks and control characters around it do not count.
std::string typeName(const std::string& type) {
  size_t begin = 0;
  size_t end = type.size();
  while (begin < end && static_cast<unsigned char>(type[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(type[end - 1]) <= ' ') --end;
  return asciiLower(type.substr(begin, end - begin));
}

int32_t gboDatacompCode(int32_t code) {
  static constexpr int32_t kFrom[] = {0, 1, 2, 3, 4, 7, 8};
  static constexpr int32_t kTo[] = {2, 2, 1, 13, 2, 4, 2};
  for (size_t i = 0; i < std::size(kFrom); ++i) {
    if (kFrom[i] == code) return kTo[i];
  }
  return code;
}

// The booking the rules give for the row, or std::nullopt where they ask for ConversionError.
// The time fields are left to checkTime.
std::optional<Booking> expectedBooking(const BookingRow& row, const std::string& type) {
  Booking booking;
  const std::optional<int32_t> badge = integer(row.badgenumber.value_or(""));
  if (!badge) return std::nullopt;
  booking.badgeNumber = *badge;
  if (!punchvane::parseSqlDateTime(row.checktime)) return std::nullopt;

  const std::string checktype = row.checktype.value_or("");
  std::optional<int32_t> code = checktype == "I" || checktype == "O" ? 1 : integer(checktype);
  if (!code) return std::nullopt;
  booking.bookingCode = typeName(type) == "gbodatacomp" ? gboDatacompCode(*code) : *code;

  const std::string workCode = row.WorkCode.value_or("");
  const std::optional<int32_t> whole = integer(workCode);
  if (whole && *whole != 0) {
    code = integer(std::string_view(workCode).substr(0, 4));
    const std::optional<int32_t> work =
        workCode.size() > 4 ? integer(std::string_view(workCode).substr(4)) : 0;
    if (!code || !work) return std::nullopt;
    booking.bookingCode = *code;
    booking.workNumber = *work;
  }
  return booking;
}

// Time fields in range; away from the rounding into the next second they are the column's fields,
// moved back one hour with summer time on.
void checkTime(const Booking& booking, const BookingRow& row, bool summerTime,
               std::string_view input) {
  FUZZ_CHECK(booking.month >= 1 && booking.month <= 12, input);
  FUZZ_CHECK(booking.day >= 1 &&
                 booking.day <= punchvane::daysInMonth(booking.year2 + 2000, booking.month),
             input);
  FUZZ_CHECK(booking.hour >= 0 && booking.hour <= 23, input);
  FUZZ_CHECK(booking.minute >= 0 && booking.minute <= 59, input);
  FUZZ_CHECK(booking.second >= 0 && booking.second <= 59, input);

  const punchvane::DateTime moment = *punchvane::parseSqlDateTime(row.checktime);
  if (moment.microsecond >= 999500) return;
  FUZZ_CHECK(booking.minute == moment.minute && booking.second == moment.second, input);
  FUZZ_CHECK(booking.hour == (summerTime ? (moment.hour + 23) % 24 : moment.hour), input);
  if (!summerTime || moment.hour > 0) {
    FUZZ_CHECK(booking.year2 == moment.year - 2000 && booking.month == moment.month &&
                   booking.day == moment.day,
               input);
  }
}

// The line of `format`, or std::nullopt when it raises ConversionError.
std::optional<std::string> lineOf(const Booking& booking, punchvane::ExportType format) {
  try {
    return punchvane::formatExportLine(booking, format);
  } catch (const punchvane::ConversionError&) {
    return std::nullopt;
  }
}

// The number text zero-filled on the left up to `width`.
std::string zeroFilled(int32_t value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

void checkLines(const Booking& booking, const std::string& type, std::string_view input) {
  using punchvane::ExportType;
  using punchvane::parseExportType;
  const auto printable = [](const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  };
  for (const ExportType format : {ExportType::GboDatacomp, ExportType::XPlan}) {
    const std::string line = punchvane::formatExportLine(booking, format);
    FUZZ_CHECK(!line.empty(), input);
    FUZZ_CHECK(printable(line), line);
  }

  const std::optional<std::string> kestrolan = lineOf(booking, parseExportType("kestrolan"));
  const std::string badge = std::to_string(booking.badgeNumber);
  const std::string code = std::to_string(booking.bookingCode);
  FUZZ_CHECK(kestrolan.has_value() == (badge.size() <= 4 && code.size() <= 2), input);
  if (kestrolan) {
    const size_t workDigits = std::to_string(booking.workNumber).size();
    FUZZ_CHECK(kestrolan->size() == 24 + std::max<size_t>(10, workDigits), *kestrolan);
    FUZZ_CHECK(printable(*kestrolan), *kestrolan);
    FUZZ_CHECK(kestrolan->substr(16, 4) == zeroFilled(booking.badgeNumber, 4), *kestrolan);
    FUZZ_CHECK(kestrolan->substr(21, 2) == zeroFilled(booking.bookingCode, 2), *kestrolan);
  }
  const std::string gbo = punchvane::formatExportLine(booking, parseExportType("gbodatacomp"));
  FUZZ_CHECK(gbo.find(' ') == std::string::npos && gbo.rfind("<P>", 0) == 0, gbo);
  FUZZ_CHECK(punchvane::formatExportLine(booking, parseExportType("xplan")).rfind("20", 0) == 0,
             input);

  const std::string lower = typeName(type);
  const bool known = lower == "kestrolan" || lower == "gbodatacomp" || lower == "xplan";
  const std::optional<std::string> line = lineOf(booking, parseExportType(type));
  FUZZ_CHECK(known ? line == lineOf(booking, parseExportType(lower)) : line == std::string(), type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> fields = splitFields(input, 6);
  const std::string& flags = fields[5];
  const auto column = [&](size_t index, char nullFlag) -> std::optional<std::string> {
    if (flags.find(nullFlag) != std::string::npos) return std::nullopt;
    return fields[index];
  };
  BookingRow row;
  row.badgenumber = column(0, 'b');
  row.checktime = column(1, 't');
  row.checktype = column(2, 'c');
  row.WorkCode = column(3, 'w');
  const std::string& type = fields[4];
  const bool summerTime = flags.find('S') != std::string::npos;

  const std::optional<Booking> expected = expectedBooking(row, type);
  Booking booking;
  try {
    booking = punchvane::bookingFromRow(row, punchvane::parseExportType(type),
                                        summerTime ? punchvane::SummerTimeCorrection::always()
                                                   : punchvane::SummerTimeCorrection::none());
  } catch (const punchvane::ConversionError&) {
    FUZZ_CHECK(!expected, input);
    return 0;
  }
  FUZZ_CHECK(expected.has_value(), input);
  FUZZ_CHECK(booking.badgeNumber == expected->badgeNumber, input);
  FUZZ_CHECK(booking.bookingCode == expected->bookingCode, input);
  FUZZ_CHECK(booking.workNumber == expected->workNumber, input);
  checkTime(booking, row, summerTime, input);
  checkLines(booking, type, input);
  return 0;
}
