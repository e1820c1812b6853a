#include "export/line_formats.h"

#include <algorithm>
#include <cstddef>

#include "util/ascii_case.h"
#include "util/integer_text.h"

namespace punchvane {

namespace {

std::string numberText(int32_t value) { return std::to_string(value); }

// The number text right-aligned in a field of `width`, filled on the left with `fill`; a longer
// text is not cut. The fill goes before a minus sign.
std::string rightAligned(int32_t value, size_t width, char fill = ' ') {
  std::string text = numberText(value);
  if (text.size() < width) text.insert(0, width - text.size(), fill);
  return text;
}

// The first `width` characters of the number text, zero-filled on the left up to `width`.
std::string cutPiece(int32_t value, size_t width) {
  std::string text = numberText(value).substr(0, width);
  text.insert(0, width - text.size(), '0');
  return text;
}

// The Kestrolan line's pieces for the badge number and the booking code, in characters.
constexpr size_t kKestrolanBadgeWidth = 4;
constexpr size_t kKestrolanCodeWidth = 2;
constexpr const char* kBadgeNumberText = "badge number ";
constexpr const char* kBookingCodeText = "booking code ";
constexpr const char* kDoesNotFitKestrolan = " does not fit the Kestrolan line's ";
constexpr const char* kCharactersText = " characters";

// The number text zero-filled on the left up to `width`. A longer text would have to be cut, and a
// cut badge number or code names another employee or booking: ConversionError instead, naming
// `what` (kBadgeNumberText, kBookingCodeText).
std::string wholePiece(int32_t value, size_t width, const char* what) {
  std::string text = numberText(value);
  if (text.size() > width) {
    throw ConversionError(what + text + kDoesNotFitKestrolan + std::to_string(width) +
                          kCharactersText);
  }
  text.insert(0, width - text.size(), '0');
  return text;
}

std::string gboDatacompLine(const Booking& b) {
  std::string line = "<P>" + numberText(b.badgeNumber) + "</P><A>" +
                     rightAligned(b.bookingCode, 14) + "</A><K>" + rightAligned(b.workNumber, 8) +
                     "</K><D>" + rightAligned(b.day, 2) + "." + rightAligned(b.month, 2) + "." +
                     rightAligned(b.year2, 2) + "</D><Z>" + rightAligned(b.hour, 2) + ":" +
                     rightAligned(b.minute, 2) + ":" + rightAligned(b.second, 2) + "</Z>";
  // The fixed parts hold no spaces, so this turns exactly the fill into zeros, also in front of
  // a minus sign.
  std::replace(line.begin(), line.end(), ' ', '0');
  return line;
}

std::string kestrolanLine(const Booking& b) {
  const std::string badge = wholePiece(b.badgeNumber, kKestrolanBadgeWidth, kBadgeNumberText);
  const std::string code = wholePiece(b.bookingCode, kKestrolanCodeWidth, kBookingCodeText);
  return cutPiece(b.year2, 2) + "-" + cutPiece(b.month, 2) + "-" + cutPiece(b.day, 2) + " " +
         cutPiece(b.hour, 2) + ":" + cutPiece(b.minute, 2) + "  " + badge + " " + code + " " +
         rightAligned(b.workNumber, 10, '0');
}

std::string xPlanLine(const Booking& b) {
  std::string line = rightAligned(b.year2, 4) + "-" + rightAligned(b.month, 2) + "-" +
                     rightAligned(b.day, 2) + " " + rightAligned(b.hour, 2) + ":" +
                     rightAligned(b.minute, 2) + " " + rightAligned(b.badgeNumber, 5) +
                     rightAligned(b.bookingCode, 2);
  // Positions 6, 9, 12 and 15 counted from 1: the fill before month, day, hour and minute when
  // those have one digit. A wider value shifts the line, and then other characters sit there.
  constexpr size_t kZeroFilledPositions[] = {6, 9, 12, 15};
  for (size_t position : kZeroFilledPositions) {
    if (line.size() >= position && line[position - 1] == ' ') line[position - 1] = '0';
  }
  line[0] = '2';
  line[1] = '0';
  return line;
}

}  // namespace

std::string formatExportLine(const Booking& booking, ExportType exportType) {
  switch (exportType) {
    case ExportType::GboDatacomp:
      return gboDatacompLine(booking);
    case ExportType::Kestrolan:
      return kestrolanLine(booking);
    case ExportType::XPlan:
      return xPlanLine(booking);
    case ExportType::Sap:
    case ExportType::Unknown:
      return "";
  }
  return "";
}

}  // namespace punchvane
