/*
 * Pins down, character by character, the text line that a booking becomes in each export format.
 * Most tests are tables of a booking, a type name and the expected line, run through one shared
 * loop that parses the name and then formats. The Kestrolan limits have a loop of their own,
 * because there the outcome may be an error text instead of a line. Sample bookings shared between
 * tables keep the formats comparable for the same input.
 */
#include "export/line_formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace punchvane {
namespace {

// One row of a table. The type is kept as text, so a row covers the parsing of the name as well as
// the formatting; an empty line is the expected result for a type without a format.
struct LineCase {
  const char* label;
  Booking booking;
  std::string exportType;
  std::string line;
};

// Takes a pointer range so that arrays of different lengths can share it. A mismatch does not stop
// the loop, and the label with the type tells which row failed.
void expectLines(const LineCase* begin, const LineCase* end) {
  for (const LineCase* c = begin; c != end; ++c) {
    EXPECT_EQ(formatExportLine(c->booking, parseExportType(c->exportType)), c->line)
        << c->label << " (type \"" << c->exportType << "\")";
  }
}

// The values are, in order, badge number, booking code, work number, two-digit year, month, day,
// hour, minute and second. This one reads as badge 42, code 1, no work number, 5 November 2012,
// 07:03:09.
const Booking kSimple = Booking{42, 1, 0, 12, 11, 5, 7, 3, 9};
const Booking kWorkNumber = Booking{1234, 13, 5678, 13, 3, 28, 16, 45, 0};
const Booking kWide = Booking{123456, 2, 1234567, 14, 1, 1, 0, 0, 59};
const Booking kNegativeCode = Booking{7, -123, 0, 12, 12, 31, 23, 59, 30};
const Booking kNegativeBadge = Booking{-5, 5, 0, 12, 10, 26, 10, 0, 0};

TEST(FormatExportLine, WorkedExamples) {
  // Zero padding goes in front of the sign: code -123 in 14 places is "0000000000-123", badge -5
  // in 4 places is "00-5". XPlan pads with blanks, the badge to 5 places and the code to 2, so
  // badge 1234 with code 13 runs together as "123413". Kestrolan and XPlan leave out the seconds.
  // The wide badge and the code -123 have no Kestrolan row here because they raise an error, which
  // a later test covers.
  const LineCase cases[] = {
      {"simple", kSimple, "GBODatacomp",
       "<P>42</P><A>00000000000001</A><K>00000000</K><D>05.11.12</D><Z>07:03:09</Z>"},
      {"simple", kSimple, "Kestrolan", "12-11-05 07:03  0042 01 0000000000"},
      {"simple", kSimple, "XPlan", "2012-11-05 07:03    42 1"},

      {"work number", kWorkNumber, "GBODatacomp",
       "<P>1234</P><A>00000000000013</A><K>00005678</K><D>28.03.13</D><Z>16:45:00</Z>"},
      {"work number", kWorkNumber, "Kestrolan", "13-03-28 16:45  1234 13 0000005678"},
      {"work number", kWorkNumber, "XPlan", "2013-03-28 16:45  123413"},

      {"wide badge and work number", kWide, "GBODatacomp",
       "<P>123456</P><A>00000000000002</A><K>01234567</K><D>01.01.14</D><Z>00:00:59</Z>"},
      {"wide badge and work number", kWide, "XPlan", "2014-01-01 00:00 123456 2"},

      {"negative code", kNegativeCode, "GBODatacomp",
       "<P>7</P><A>0000000000-123</A><K>00000000</K><D>31.12.12</D><Z>23:59:30</Z>"},
      {"negative code", kNegativeCode, "XPlan", "2012-12-31 23:59     7-123"},

      {"negative badge", kNegativeBadge, "GBODatacomp",
       "<P>-5</P><A>00000000000005</A><K>00000000</K><D>26.10.12</D><Z>10:00:00</Z>"},
      {"negative badge", kNegativeBadge, "Kestrolan", "12-10-26 10:00  00-5 05 0000000000"},
      {"negative badge", kNegativeBadge, "XPlan", "2012-10-26 10:00    -5 5"},
  };
  expectLines(std::begin(cases), std::end(cases));
}

// Widths are minimums for these values, not limits. The nine digits of 123456789 exceed the 8
// places of the GBODatacomp work number and are written in full, while 2147483647, the largest
// signed 32-bit value, fills Kestrolan's 10 places exactly.
TEST(FormatExportLine, WideValues) {
  const LineCase cases[] = {
      {"GBODatacomp never cuts a work number", Booking{1, 1, 123456789, 12, 5, 5, 5, 5, 5},
       "GBODatacomp",
       "<P>1</P><A>00000000000001</A><K>123456789</K><D>05.05.12</D><Z>05:05:05</Z>"},
      {"Kestrolan writes a long work number in full", Booking{1, 1, 2147483647, 12, 5, 5, 5, 5, 5},
       "Kestrolan", "12-05-05 05:05  0001 01 2147483647"},
      {"Kestrolan keeps the sign of a negative work number", Booking{1, 1, -42, 12, 5, 5, 5, 5, 5},
       "Kestrolan", "12-05-05 05:05  0001 01 0000000-42"},
      {"XPlan code touches a five-digit badge", Booking{12345, 13, 0, 12, 5, 5, 5, 5, 5}, "XPlan",
       "2012-05-05 05:05 1234513"},
  };
  expectLines(std::begin(cases), std::end(cases));
}

TEST(FormatExportLine, KestrolanBadgeNumberAndCodeFitTheirPiecesOrTheRowFails) {
  // The rows sit on both sides of each limit, and a minus sign takes up a place. Four characters
  // admit badges from -999 to 9999, two characters admit codes from -9 to 99. The date is treated
  // differently: year 123 is cut to "12" without an error. When badge and code are both too wide,
  // the badge is reported, so its check has to come first.
  const struct {
    const char* label;
    Booking booking;
    std::string outcome;  // the line, or the ConversionError's text
  } cases[] = {
      {"badge of four digits", Booking{9999, 1, 0, 12, 5, 5, 5, 5, 5},
       "12-05-05 05:05  9999 01 0000000000"},
      {"negative badge of three digits", Booking{-999, 1, 0, 12, 5, 5, 5, 5, 5},
       "12-05-05 05:05  -999 01 0000000000"},
      {"code of two digits", Booking{1, 99, 0, 12, 5, 5, 5, 5, 5},
       "12-05-05 05:05  0001 99 0000000000"},
      {"negative code of one digit", Booking{1, -9, 0, 12, 5, 5, 5, 5, 5},
       "12-05-05 05:05  0001 -9 0000000000"},
      {"date and time pieces still keep their first two characters",
       Booking{1, 1, 0, 123, 10, 31, 23, 59, 0}, "12-10-31 23:59  0001 01 0000000000"},
      {"badge of five digits", Booking{10000, 1, 0, 12, 5, 5, 5, 5, 5},
       "badge number 10000 does not fit the Kestrolan line's 4 characters"},
      {"badge 12345", Booking{12345, 1, 0, 12, 5, 5, 5, 5, 5},
       "badge number 12345 does not fit the Kestrolan line's 4 characters"},
      {"wide badge and work number", kWide,
       "badge number 123456 does not fit the Kestrolan line's 4 characters"},
      {"negative badge of four digits", Booking{-1000, 1, 0, 12, 5, 5, 5, 5, 5},
       "badge number -1000 does not fit the Kestrolan line's 4 characters"},
      {"smallest badge", Booking{INT32_MIN, 1, 0, 12, 5, 5, 5, 5, 5},
       "badge number -2147483648 does not fit the Kestrolan line's 4 characters"},
      {"code of three digits", Booking{1, 100, 0, 12, 5, 5, 5, 5, 5},
       "booking code 100 does not fit the Kestrolan line's 2 characters"},
      {"code 123", Booking{1, 123, 0, 12, 5, 5, 5, 5, 5},
       "booking code 123 does not fit the Kestrolan line's 2 characters"},
      {"negative code", kNegativeCode,
       "booking code -123 does not fit the Kestrolan line's 2 characters"},
      {"negative code of two digits", Booking{1, -10, 0, 12, 5, 5, 5, 5, 5},
       "booking code -10 does not fit the Kestrolan line's 2 characters"},
      {"badge and code too wide: the badge is named", Booking{12345, 123, 0, 12, 5, 5, 5, 5, 5},
       "badge number 12345 does not fit the Kestrolan line's 4 characters"},
  };
  for (const auto& c : cases) {
    // Fresh for each row, so a line from the previous booking cannot stand in for a missing
    // result.
    std::string outcome;
    try {
      // Passes the enum value directly; matching the type's name plays no part in this test.
      outcome = formatExportLine(c.booking, ExportType::Kestrolan);
    } catch (const ConversionError& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.label;
    // Only the Kestrolan line has pieces too narrow for a value.
    EXPECT_NO_THROW(formatExportLine(c.booking, ExportType::GboDatacomp)) << c.label;
    EXPECT_NO_THROW(formatExportLine(c.booking, ExportType::XPlan)) << c.label;
  }
}

// Beyond letter case, the rows also require a blank before or after the name to be ignored.
TEST(FormatExportLine, TypeIsMatchedWithoutRegardToLetterCase) {
  const LineCase cases[] = {
      {"upper case", kSimple, "XPLAN", "2012-11-05 07:03    42 1"},
      {"lower case", kSimple, "xplan", "2012-11-05 07:03    42 1"},
      {"mixed case", kSimple, "kEsTrOlAn", "12-11-05 07:03  0042 01 0000000000"},
      {"blank before the type", kSimple, " XPlan", "2012-11-05 07:03    42 1"},
      {"blank after the type", kSimple, "Kestrolan ", "12-11-05 07:03  0042 01 0000000000"},
      {"upper case", kSimple, "GBODATACOMP",
       "<P>42</P><A>00000000000001</A><K>00000000</K><D>05.11.12</D><Z>07:03:09</Z>"},
  };
  expectLines(std::begin(cases), std::end(cases));
}

// An unknown or empty type name must not raise an error: parsing has to return a value for which
// formatting gives an empty string. An exception from either step would fail the test.
TEST(FormatExportLine, OtherTypesGiveTheEmptyLine) {
  const LineCase cases[] = {
      {"SAP has no format", kSimple, "SAP", ""},
      {"empty type", kSimple, "", ""},
      {"unknown type", kSimple, "CSV", ""},
  };
  expectLines(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace punchvane
