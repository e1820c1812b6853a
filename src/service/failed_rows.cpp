/*
 * Finds the bookings that stay out of the export and explains them to the operator. The listing
 * checks the settings files, connects, runs two selects and collects both results as text tables.
 * It prints to standard output only after both queries are read, so an error halfway leaves no
 * partial table there. The reason beside a failed row comes from running the conversion again
 * under the current settings. The count uses a connection handed in by its caller, while the
 * listing opens its own.
 */
#include "service/failed_rows.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "db/attendance_statements.h"
#include "db/connection_settings.h"
#include "export/booking.h"
#include "export/line_formats.h"
#include "export/settings_files.h"
#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "util/integer_text.h"

namespace punchvane {

namespace {

using Table = std::vector<std::vector<std::string>>;

// Columns two blanks apart, each as wide as its widest cell; the last one unpadded.
void printTable(const Table& table) {
  std::vector<size_t> widths;
  for (const auto& row : table) {
    // Rows may differ in length: the list grows to the longest one, and new entries start at 0.
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  for (const auto& row : table) {
    std::string line = " ";
    for (size_t i = 0; i < row.size(); ++i) {
      line += " " + row[i];
      // With the blank put before each cell, this makes the gap of two: in a column 6 wide, "42"
      // gets 6 - 2 + 1 = 5 blanks here and one more from the next cell.
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 1, ' ');
    }
    std::cout << line << "\n";
  }
}

std::string textOf(const char* value) { return value ? value : "NULL"; }

std::optional<std::string> optionalOf(const char* value) {
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string countText(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int64_t countBookingsWithoutEmployee(Connection& connection) {
  const std::string sql =
      AttendanceStatements(connection.settings().databaseName).withoutEmployeeCount();
  const Result result = connection.select(sql);
  MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
  // No result, no row and an SQL NULL all end here. The conversion below reads row[0] unchecked,
  // so it relies on fail() not returning.
  if (row == nullptr || row[0] == nullptr) connection.fail("no count for: " + sql);
  return std::stoll(row[0]);
}

int runFailedListing(Platform& platform, ConnectionProbes& probes) {
  // The heading is row 0 of each table, so a size of 1 means nothing was found, and the totals
  // below subtract 1.
  Table failed{{"id", "userid", "badge number", "checktime", "reason now"}};
  Table orphans{{"id", "userid", "checktime"}};
  if (const std::optional<std::string> missing = missingSettingsFiles(programDir(), platform)) {
    std::cerr << *missing << "\n";
    return 1;
  }
  try {
    const ExportSettings settings = readExportSettings(platform);
    Connection connection(readConnectionSettings(programDir(), platform, probes), platform, probes);
    const AttendanceStatements statements(connection.settings().databaseName);
    connection.connect();
    const Result rows = connection.select(statements.failedRowsSelect());
    while (MYSQL_ROW row = rows ? mysql_fetch_row(rows.get()) : nullptr) {
      std::string reason;
      // Without an employee there is nothing to convert, so this reason is set without trying.
      if (row[6] == nullptr) {
        reason = "no employee with this userid in userinfo";
      } else {
        BookingRow booking;
        // NULL stays distinct from an empty text for the conversion; only the printed cells turn
        // it into the word "NULL".
        booking.badgenumber = optionalOf(row[2]);
        booking.checktime = optionalOf(row[3]);
        booking.checktype = optionalOf(row[4]);
        booking.WorkCode = optionalOf(row[5]);
        try {
          // The formatted line is thrown away: what counts is whether either call raises.
          formatExportLine(bookingFromRow(booking, settings.type, SummerTimeCorrection::none()),
                           settings.type);
          reason = "converts now; the next export cycle exports it";
        } catch (const ConversionError& error) {
          reason = error.what();
        }
      }
      failed.push_back({textOf(row[0]), textOf(row[1]), textOf(row[2]), textOf(row[3]), reason});
    }
    const Result pending = connection.select(statements.withoutEmployeeSelect());
    while (MYSQL_ROW row = pending ? mysql_fetch_row(pending.get()) : nullptr) {
      orphans.push_back({textOf(row[0]), textOf(row[1]), textOf(row[2])});
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cout << "Rows marked failed (998), newest first:\n";
  if (failed.size() > 1)
    printTable(failed);
  else
    std::cout << "  none\n";
  std::cout << "Pending bookings whose userid has no employee in userinfo, newest first:\n";
  if (orphans.size() > 1)
    printTable(orphans);
  else
    std::cout << "  none\n";
  std::cout << "Total: " << countText(failed.size() - 1, "row failed", "rows failed") << ", "
            << countText(orphans.size() - 1, "booking without an employee",
                         "bookings without an employee")
            << "\n";
  return 0;
}

}  // namespace punchvane
