/*
 * Turns one database row into a booking and checks the result, either field by field or as a
 * finished XPlan line. row() builds the nullable columns, bookingFromRow() converts them under an
 * export type and a SummerTimeCorrection, and fields() or xPlanLineAt() turns the outcome into
 * text that a failing case can print. The tests are tables of labelled cases run in one loop, and
 * rows that cannot be converted must raise ConversionError with an exact message. No database is
 * needed; the zone tests build their correction from a zone name and systemPlatform().
 */
#include "export/booking.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "export/line_formats.h"
#include "export/summer_time.h"

namespace punchvane {
namespace {

// Every field of a booking, so that a failing comparison shows what differs: badge, code, work
// number, then year2-month-day hour:minute:second.
std::string fields(const Booking& b) {
  // Numbers go out without padding, so a booking at kTime reads "1234, 1, 0, 12-11-5 7:3:9". Both
  // sides of a comparison pass through here, so only equality matters, not the look.
  std::ostringstream text;
  text << b.badgeNumber << ", " << b.bookingCode << ", " << b.workNumber << ", " << b.year2 << "-"
       << b.month << "-" << b.day << " " << b.hour << ":" << b.minute << ":" << b.second;
  return text.str();
}

// The arguments follow the order of the BookingRow members. std::nullopt stands for SQL NULL and
// is a different input from "", although the cases below expect both to read alike for the badge,
// the type and the work code.
BookingRow row(std::optional<std::string> badgenumber, std::optional<std::string> checktime,
               std::optional<std::string> checktype, std::optional<std::string> workCode) {
  return BookingRow{std::move(badgenumber), std::move(checktime), std::move(checktype),
                    std::move(workCode)};
}

// Its six parts come out as 12, 11, 5, 7, 3 and 9, all different, so two swapped fields change the
// compared text. The leading zeros also show that "07" and "09" are read as decimal numbers.
constexpr const char* kTime = "2012-11-05 07:03:09";

// The correction of the switch alone: every booking or none.
SummerTimeCorrection bySwitch(bool summerTime) {
  return summerTime ? SummerTimeCorrection::always() : SummerTimeCorrection::none();
}

// One row with the settings it is converted under and the booking it must give.
struct ConversionCase {
  const char* label;
  BookingRow row;
  // Kept as text and run through parseExportType(), so the spelling is under test too:
  // "gbodatacomp" and "GBODatacomp " with a blank must choose the same code table as
  // "GBODatacomp".
  std::string exportType;
  bool summerTime;
  // Filled in the order that fields() prints: badge, code, work number, two-digit year, month,
  // day, hour, minute, second.
  Booking expected;
};

// A work code that counts as filled replaces the code from the check type: its first four
// characters are the code and the rest is the work number, so "00021234" gives 2 and 1234. Text
// that is no integer, is zero or exceeds the 32-bit range counts as empty, and the check type
// decides again. The year is stored less 2000, which makes the 1899-12-30 of a NULL time come out
// as -101.
TEST(BookingFromRow, ConvertsRows) {
  // Fractions are rounded to milliseconds before the seconds are taken: 59.999400 becomes 59.999
  // and stays at 59, while 59.999600 becomes 60.000 and carries over. Summer time is taken off
  // after that, so 2013-04-30 23:59:59.999900 first becomes 1 May 00:00:00 and then 30 April
  // 23:00:00. The other order would give the same result here, but the carry across the day must
  // survive the correction.
  const ConversionCase cases[] = {
      {"check-in, XPlan", row("1234", kTime, "I", ""), "XPlan", false,
       Booking{1234, 1, 0, 12, 11, 5, 7, 3, 9}},
      {"check-out O gives 1 like I", row("1234", kTime, "O", ""), "XPlan", false,
       Booking{1234, 1, 0, 12, 11, 5, 7, 3, 9}},
      {"digit type kept outside GBODatacomp", row("1234", kTime, "3", ""), "Kestrolan", false,
       Booking{1234, 3, 0, 12, 11, 5, 7, 3, 9}},
      {"NULL work code reads as empty", row("1234", kTime, "I", std::nullopt), "XPlan", false,
       Booking{1234, 1, 0, 12, 11, 5, 7, 3, 9}},

      // The GBODatacomp table, with the type text in different letter cases.
      {"GBODatacomp maps I", row("1234", kTime, "I", ""), "GBODatacomp", false,
       Booking{1234, 2, 0, 12, 11, 5, 7, 3, 9}},
      {"gbodatacomp maps 0", row("1234", kTime, "0", ""), "gbodatacomp", false,
       Booking{1234, 2, 0, 12, 11, 5, 7, 3, 9}},
      {"GBODATACOMP maps 2", row("1234", kTime, "2", ""), "GBODATACOMP", false,
       Booking{1234, 1, 0, 12, 11, 5, 7, 3, 9}},
      {"GboDataComp maps 3", row("1234", kTime, "3", ""), "GboDataComp", false,
       Booking{1234, 13, 0, 12, 11, 5, 7, 3, 9}},
      {"GBODatacomp maps 4", row("1234", kTime, "4", ""), "GBODatacomp", false,
       Booking{1234, 2, 0, 12, 11, 5, 7, 3, 9}},
      {"GBODatacomp keeps 5", row("1234", kTime, "5", ""), "GBODatacomp", false,
       Booking{1234, 5, 0, 12, 11, 5, 7, 3, 9}},
      {"GBODatacomp maps 7", row("1234", kTime, "7", ""), "GBODatacomp", false,
       Booking{1234, 4, 0, 12, 11, 5, 7, 3, 9}},
      {"GBODatacomp maps 8", row("1234", kTime, "8", ""), "GBODatacomp", false,
       Booking{1234, 2, 0, 12, 11, 5, 7, 3, 9}},
      {"GBODatacomp keeps 9", row("1234", kTime, "9", ""), "GBODatacomp", false,
       Booking{1234, 9, 0, 12, 11, 5, 7, 3, 9}},
      {"GBODatacomp keeps negative codes", row("1234", kTime, "-1", ""), "GBODatacomp", false,
       Booking{1234, -1, 0, 12, 11, 5, 7, 3, 9}},
      {"type with a blank is GBODatacomp all the same", row("1234", kTime, "I", ""), "GBODatacomp ",
       false, Booking{1234, 2, 0, 12, 11, 5, 7, 3, 9}},

      // Work codes.
      {"work code gives code and number", row("1234", kTime, "I", "00021234"), "XPlan", false,
       Booking{1234, 2, 1234, 12, 11, 5, 7, 3, 9}},
      {"work code code is never mapped", row("1234", kTime, "I", "00021234"), "GBODatacomp", false,
       Booking{1234, 2, 1234, 12, 11, 5, 7, 3, 9}},
      {"short work code is the whole code", row("1234", kTime, "I", "12"), "XPlan", false,
       Booking{1234, 12, 0, 12, 11, 5, 7, 3, 9}},
      {"work code of four characters", row("1234", kTime, "I", "0007"), "XPlan", false,
       Booking{1234, 7, 0, 12, 11, 5, 7, 3, 9}},
      {"work code 0000 counts as empty", row("1234", kTime, "I", "0000"), "GBODatacomp", false,
       Booking{1234, 2, 0, 12, 11, 5, 7, 3, 9}},
      {"work code +0 counts as empty", row("1234", kTime, "5", "+0"), "XPlan", false,
       Booking{1234, 5, 0, 12, 11, 5, 7, 3, 9}},
      {"work code abc counts as empty", row("1234", kTime, "I", "abc"), "XPlan", false,
       Booking{1234, 1, 0, 12, 11, 5, 7, 3, 9}},
      {"work code 12-34 counts as empty", row("1234", kTime, "I", "12-34"), "XPlan", false,
       Booking{1234, 1, 0, 12, 11, 5, 7, 3, 9}},
      {"work code above the decimal range counts as empty", row("1234", kTime, "I", "2147483648"),
       "XPlan", false, Booking{1234, 1, 0, 12, 11, 5, 7, 3, 9}},

      // Badge numbers.
      {"badge with a leading space", row(" 77", kTime, "I", ""), "XPlan", false,
       Booking{77, 1, 0, 12, 11, 5, 7, 3, 9}},

      // Date and time.
      {"fraction below half a millisecond is dropped",
       row("1", "2012-11-05 09:59:59.999400", "I", ""), "XPlan", false,
       Booking{1, 1, 0, 12, 11, 5, 9, 59, 59}},
      {"rounding to the next second", row("1", "2012-11-05 09:59:59.999600", "I", ""), "XPlan",
       false, Booking{1, 1, 0, 12, 11, 5, 10, 0, 0}},
      {"short fraction", row("1", "2012-11-05 09:59:59.5", "I", ""), "XPlan", false,
       Booking{1, 1, 0, 12, 11, 5, 9, 59, 59}},
      {"rounding into the next day and year", row("1", "2012-12-31 23:59:59.999999", "I", ""),
       "XPlan", false, Booking{1, 1, 0, 13, 1, 1, 0, 0, 0}},
      {"date without time", row("1", "2013-03-28", "I", ""), "XPlan", false,
       Booking{1, 1, 0, 13, 3, 28, 0, 0, 0}},
      {"NULL checktime is the zero date", row("1", std::nullopt, "I", ""), "XPlan", false,
       Booking{1, 1, 0, -101, 12, 30, 0, 0, 0}},

      // Summer time moves the whole moment back one hour.
      {"summer time within the day", row("1", "2012-11-05 10:15:42", "I", ""), "XPlan", true,
       Booking{1, 1, 0, 12, 11, 5, 9, 15, 42}},
      {"summer time across midnight", row("1", "2012-11-05 00:30:00", "I", ""), "XPlan", true,
       Booking{1, 1, 0, 12, 11, 4, 23, 30, 0}},
      {"summer time across a month end", row("1", "2013-05-01 00:30:00", "I", ""), "XPlan", true,
       Booking{1, 1, 0, 13, 4, 30, 23, 30, 0}},
      {"summer time across a leap day", row("1", "2016-03-01 00:05:00", "I", ""), "XPlan", true,
       Booking{1, 1, 0, 16, 2, 29, 23, 5, 0}},
      {"summer time across a year end", row("1", "2013-01-01 00:59:59", "I", ""), "XPlan", true,
       Booking{1, 1, 0, 12, 12, 31, 23, 59, 59}},
      {"summer time after rounding into the next day",
       row("1", "2013-04-30 23:59:59.999900", "I", ""), "XPlan", true,
       Booking{1, 1, 0, 13, 4, 30, 23, 0, 0}},
  };
  for (const ConversionCase& c : cases) {
    // A mismatch is reported under its label and the loop goes on. An exception from the
    // conversion would leave the test instead, and the cases after it would not run.
    EXPECT_EQ(fields(bookingFromRow(c.row, parseExportType(c.exportType), bySwitch(c.summerTime))),
              fields(c.expected))
        << c.label;
  }
}

// One row that must be refused, with the complete text of the error.
struct FailureCase {
  const char* label;
  BookingRow row;
  // Quotes the piece that could not be read, which need not be the whole column: for work code
  // "$1F2A3" it is "A3", the part after the first four characters.
  std::string message;
};

// The check type is read even if a work code supplies the code, so "X" fails beside "00021234". A
// work code is split only once it reads as a number as a whole: "abc" merely counts as empty in
// the table above, whereas "$1F2A3" and "     5" pass that step and then fail on one of their two
// parts. Leading blanks in a badge are accepted, trailing ones are not.
TEST(BookingFromRow, RaisesConversionErrorForTextsThatAreNoIntegers) {
  const FailureCase cases[] = {
      {"lower-case o", row("1234", kTime, "o", ""), "\"o\" is an invalid integer"},
      {"empty checktype", row("1234", kTime, "", ""), "\"\" is an invalid integer"},
      {"NULL checktype", row("1234", kTime, std::nullopt, ""), "\"\" is an invalid integer"},
      {"checktype fails even when the work code gives the code",
       row("1234", kTime, "X", "00021234"), "\"X\" is an invalid integer"},
      {"badge with a trailing space", row("77 ", kTime, "I", ""), "\"77 \" is an invalid integer"},
      {"empty badge", row("", kTime, "I", ""), "\"\" is an invalid integer"},
      {"NULL badge", row(std::nullopt, kTime, "I", ""), "\"\" is an invalid integer"},
      {"non-numeric badge", row("A12", kTime, "I", ""), "\"A12\" is an invalid integer"},
      {"work code remainder is no integer", row("1234", kTime, "I", "$1F2A3"),
       "\"A3\" is an invalid integer"},
      {"work code whose first four characters are blanks", row("1234", kTime, "I", "     5"),
       "\"    \" is an invalid integer"},
      {"checktime in no valid form", row("1234", "05.11.2012 07:03:09", "I", ""),
       "\"05.11.2012 07:03:09\" is not a valid date and time"},
      {"checktime with an impossible date", row("1234", "2013-02-29 07:03:09", "I", ""),
       "\"2013-02-29 07:03:09\" is not a valid date and time"},
  };
  for (const FailureCase& c : cases) {
    try {
      bookingFromRow(c.row, ExportType::XPlan, SummerTimeCorrection::none());
      // Reached only if the call above returned. ADD_FAILURE does not end the test, so the
      // remaining cases still run.
      ADD_FAILURE() << c.label << ": no ConversionError raised";
    } catch (const ConversionError& error) {
      // The message is a std::string, so this compares the characters and not the pointer that
      // what() returns.
      EXPECT_EQ(error.what(), c.message) << c.label;
    }
  }
}

// The first row sets the work number to 1234 and the code to 2; the second has an empty work code
// and must come out with 0 and the 1 of its "I". Any value kept between two calls would show up in
// the second booking.
TEST(BookingFromRow, WorkNumberOfOneRowDoesNotCarryIntoTheNext) {
  const SummerTimeCorrection none = SummerTimeCorrection::none();
  const Booking first =
      bookingFromRow(row("1234", kTime, "I", "00021234"), ExportType::XPlan, none);
  const Booking second = bookingFromRow(row("1234", kTime, "I", ""), ExportType::XPlan, none);
  EXPECT_EQ(first.workNumber, 1234);
  EXPECT_EQ(second.workNumber, 0);
  EXPECT_EQ(second.bookingCode, 1);
}

// One booking time and the line it must produce under the Europe/Berlin rules.
struct ZoneCase {
  const char* label;
  const char* checktime;
  // The line has no seconds, so 01:59:59 shows as 01:59. The badge is right-aligned in five
  // characters, which is why 1234 has two blanks before it.
  const char* line;  // XPlan
};

// The XPlan line of a check-in of badge 1234 at `checktime`, corrected by `summerTime`.
std::string xPlanLineAt(const char* checktime, const SummerTimeCorrection& summerTime) {
  // The export type goes in twice, once for the conversion that picks the booking code and once
  // for the layout of the line, and both must name the same type.
  return formatExportLine(
      bookingFromRow(row("1234", checktime, "I", ""), ExportType::XPlan, summerTime),
      ExportType::XPlan);
}

// Europe/Berlin changes at 02:00 standard time to 03:00 summer time on the last Sunday of March
// and back at 03:00 summer time to 02:00 on the last Sunday of October.
TEST(BookingFromRow, SummerTimeByZoneFollowsEachBookingsOwnDate) {
  // A time within summer time moves back one hour: 03:00 on the day of the spring change becomes
  // 02:00. The skipped hour counts as not yet summer, so 02:30 stays. The repeated autumn hour
  // counts as still summer, so 02:00 becomes 01:00, and from 03:00 on nothing moves. The time
  // 02:59:59.999600 is rounded to 03:00:00 before the zone is asked, hence 02:00 and not 02:59.
  const ZoneCase cases[] = {
      {"2013 spring: last second before", "2013-03-31 01:59:59", "2013-03-31 01:59  1234 1"},
      {"2013 spring: skipped hour, start", "2013-03-31 02:00:00", "2013-03-31 02:00  1234 1"},
      {"2013 spring: skipped hour, end", "2013-03-31 02:59:59", "2013-03-31 02:59  1234 1"},
      {"2013 spring: first hour after", "2013-03-31 03:00:00", "2013-03-31 02:00  1234 1"},
      {"2013 spring: rounded into the first hour after", "2013-03-31 02:59:59.999600",
       "2013-03-31 02:00  1234 1"},
      {"2013 spring: midnight after", "2013-04-01 00:00:00", "2013-03-31 23:00  1234 1"},
      {"2013 autumn: midnight before", "2013-10-27 00:00:00", "2013-10-26 23:00  1234 1"},
      {"2013 autumn: last hour before", "2013-10-27 01:59:59", "2013-10-27 00:59  1234 1"},
      {"2013 autumn: repeated hour, start", "2013-10-27 02:00:00", "2013-10-27 01:00  1234 1"},
      {"2013 autumn: repeated hour, end", "2013-10-27 02:59:59", "2013-10-27 01:59  1234 1"},
      {"2013 autumn: first hour after", "2013-10-27 03:00:00", "2013-10-27 03:00  1234 1"},
      {"2013 autumn: midnight after", "2013-10-28 00:00:00", "2013-10-28 00:00  1234 1"},
      {"2026 spring: last second before", "2026-03-29 01:59:59", "2026-03-29 01:59  1234 1"},
      {"2026 spring: skipped hour, start", "2026-03-29 02:00:00", "2026-03-29 02:00  1234 1"},
      {"2026 spring: skipped hour, end", "2026-03-29 02:59:59", "2026-03-29 02:59  1234 1"},
      {"2026 spring: first hour after", "2026-03-29 03:00:00", "2026-03-29 02:00  1234 1"},
      {"2026 spring: midnight after", "2026-03-30 00:00:00", "2026-03-29 23:00  1234 1"},
      {"2026 autumn: midnight before", "2026-10-25 00:00:00", "2026-10-24 23:00  1234 1"},
      {"2026 autumn: last hour before", "2026-10-25 01:59:59", "2026-10-25 00:59  1234 1"},
      {"2026 autumn: repeated hour, start", "2026-10-25 02:00:00", "2026-10-25 01:00  1234 1"},
      {"2026 autumn: repeated hour, end", "2026-10-25 02:59:59", "2026-10-25 01:59  1234 1"},
      {"2026 autumn: first hour after", "2026-10-25 03:00:00", "2026-10-25 03:00  1234 1"},
      {"2026 autumn: midnight after", "2026-10-26 00:00:00", "2026-10-26 00:00  1234 1"},
      {"summer across a month end", "2026-07-01 00:30:00", "2026-06-30 23:30  1234 1"},
      {"winter across a year end untouched", "2027-01-01 00:30:00", "2027-01-01 00:30  1234 1"},
  };
  // One correction serves bookings from 2013 to 2027, so the hour has to be decided from the date
  // of the booking and not from the day the test runs.
  const SummerTimeCorrection berlin =
      SummerTimeCorrection::byZone("Europe/Berlin", systemPlatform());
  for (const ZoneCase& c : cases) {
    EXPECT_EQ(xPlanLineAt(c.checktime, berlin), c.line) << c.label;
  }
}

// The first three times would move under Europe/Berlin, for example 2013-07-15 00:30 to 23:30 of
// the day before. Asia/Tokyo is there beside UTC because its clock differs from UTC all year: a
// constant offset must not be mistaken for summer time.
TEST(BookingFromRow, ZonesWithoutSummerTimeMoveNothing) {
  const char* const checktimes[] = {"2013-03-31 03:00:00", "2013-07-15 00:30:00",
                                    "2026-10-25 02:30:00", "2026-12-31 23:59:59"};
  for (const char* zone : {"UTC", "Asia/Tokyo"}) {
    const SummerTimeCorrection correction = SummerTimeCorrection::byZone(zone, systemPlatform());
    for (const char* checktime : checktimes) {
      // The expected line comes from the same helper with no correction, so this checks only that
      // the zone changes nothing; the layout itself is checked elsewhere.
      EXPECT_EQ(xPlanLineAt(checktime, correction),
                xPlanLineAt(checktime, SummerTimeCorrection::none()))
          << zone << " " << checktime;
    }
  }
}

}  // namespace
}  // namespace punchvane
