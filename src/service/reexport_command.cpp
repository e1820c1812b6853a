/*
 * Turns the operator's range into a request file that a later export cycle serves. The bounds are
 * parsed, widened to whole days where no time was given, and checked before settings or database
 * are touched. The exported bookings in the range are then counted and shown, and only after that
 * is the request written. A database that cannot be read therefore stops the command before a
 * request exists. The file is looked for twice, once early to spare the count and once as part of
 * the write itself.
 */
#include "service/reexport_command.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <vector>

#include "db/attendance_statements.h"
#include "db/connection.h"
#include "db/connection_settings.h"
#include "export/reexport_request.h"
#include "export/settings_files.h"
#include "settings/program_dir.h"
#include "util/date_time.h"
#include "util/line_file.h"

namespace punchvane {

namespace {

constexpr const char* kCommandName = "punchvaned";

struct Bound {
  DateTime time;
  bool dateOnly = false;
};

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" of the calendar; nothing else.
std::optional<Bound> parseBound(const std::string& text) {
  // The length settles which of the two forms was given: 10 characters for a date, 19 with a time.
  // Other lengths are refused before the parser sees them.
  if (text.size() != 10 && text.size() != 19) return std::nullopt;
  const std::optional<DateTime> time = parseCalendarDateTime(text);
  if (!time) return std::nullopt;
  return Bound{*time, text.size() == 10};
}

// Returns the exit code for a bad range, so that callers can report and leave in one statement.
int rangeError(const std::string& reason) {
  std::cerr << kCommandName << ": --reexport: " << reason << "; nothing was written\n";
  return 2;
}

std::string bookingsText(int64_t count) {
  return std::to_string(count) + (count == 1 ? " exported booking" : " exported bookings");
}

// The exported bookings (marker 900 or more, as the re-export query selects them) per day.
std::vector<std::pair<std::string, int64_t>> countPerDay(const std::string& from,
                                                         const std::string& to, Platform& platform,
                                                         ConnectionProbes& probes) {
  Connection connection(readConnectionSettings(programDir(), platform, probes), platform, probes);
  connection.connect();
  const Result result =
      connection.select(AttendanceStatements(connection.settings().databaseName)
                            .exportedRowsPerDay(connection.quote(from), connection.quote(to)));
  std::vector<std::pair<std::string, int64_t>> days;
  while (MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr) {
    // A NULL day becomes an empty text and a NULL count 0, since neither std::string nor
    // std::stoll may be given a null pointer.
    days.emplace_back(row[0] ? row[0] : "", row[1] ? std::stoll(row[1]) : 0);
  }
  return days;
}

// Shared by the early look for a waiting request and by the write that finds one, so both give the
// same message and exit code.
int requestWaits(const std::string& path) {
  std::cerr << kCommandName << ": a re-export request already waits in \"" << path
            << "\"; the next export cycle serves it. Nothing was written.\n";
  return 1;
}

}  // namespace

int runReexportCommand(const std::string& fromText, const std::optional<std::string>& toText,
                       bool dryRun, Platform& platform, ConnectionProbes& probes) {
  const std::optional<Bound> from = parseBound(fromText);
  if (!from) {
    return rangeError("FROM \"" + fromText +
                      "\" is no date (YYYY-MM-DD) or date and time (YYYY-MM-DD HH:MM:SS)");
  }
  // Starting from FROM gives a missing TO the right day: "2024-03-05 08:00:00" alone ends at
  // 2024-03-05 23:59:59.
  Bound to = *from;
  if (toText) {
    const std::optional<Bound> parsed = parseBound(*toText);
    if (!parsed) {
      return rangeError("TO \"" + *toText +
                        "\" is no date (YYYY-MM-DD) or date and time (YYYY-MM-DD HH:MM:SS)");
    }
    to = *parsed;
  }
  // A date alone, and a missing TO, reach to the end of the day.
  if (!toText || to.dateOnly) {
    to.time.hour = 23;
    to.time.minute = 59;
    to.time.second = 59;
  }
  const std::string von = sqlDateTimeText(from->time);
  const std::string bis = sqlDateTimeText(to.time);
  // Compared only after TO is widened: FROM "2024-03-05 12:00:00" with TO "2024-03-05" passes,
  // because TO has become 23:59:59. Equal bounds pass too and cover one second.
  if (from->time > to.time) return rangeError("FROM " + von + " lies after TO " + bis);
  // What the cycle will accept: the same rule, so that the request is never refused there.
  if (const std::optional<std::string> refusal = reexportRangeRefusal(von, bis)) {
    return rangeError(*refusal);
  }

  if (const std::optional<std::string> missing = missingSettingsFiles(programDir(), platform)) {
    std::cerr << *missing << "\n";
    return 1;
  }
  const std::string path = pathInDir(programDir(), kReexportRequestFileName);
  // A dry run skips this, so a range can be counted while another request waits.
  if (!dryRun && fileExists(path, platform)) return requestWaits(path);

  std::vector<std::pair<std::string, int64_t>> days;
  try {
    days = countPerDay(von, bis, platform, probes);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\nNothing was written.\n";
    return 1;
  }
  int64_t total = 0;
  for (const auto& day : days) total += day.second;
  std::cout << "Range from " << von << " to " << bis << " (both included): " << bookingsText(total)
            << ", which the request sets pending again\n";
  // The first ten characters are the date; within a single day the total already says everything.
  const bool severalDays = von.substr(0, 10) != bis.substr(0, 10);
  if (severalDays) {
    for (const auto& [day, count] : days) std::cout << "  " << day << "  " << count << "\n";
  }
  if (dryRun) {
    std::cout << "Dry run: " << kReexportRequestFileName << " was not written.\n";
    return 0;
  }

  // The request is INI text, one section with the two bounds as keys, each line ended by CR LF.
  // The bounds are the widened ones, the same that were counted above.
  const std::string bytes = std::string("[") + kRequestSection + "]\r\n" + kRequestFromKey + "=" +
                            von + "\r\n" + kRequestToKey + "=" + bis + "\r\n";
  // Readable by all (the request holds no secret, and the service's user must read it), owned by
  // the program directory's owner when root writes it, and never over a request written
  // meanwhile by another hand.
  AtomicFileOptions options;
  options.permissions = 0644;
  options.ownerOfDirectory = true;
  options.onlyIfAbsent = true;
  try {
    // False means that a request appeared since the look above, perhaps during the count; it is
    // left as it is.
    if (!writeFileAtomically(path, bytes, options, platform)) return requestWaits(path);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\nNothing was written.\n";
    return 1;
  }
  std::cout << "Wrote \"" << path << "\"; the next export cycle serves it.\n";
  return 0;
}

}  // namespace punchvane
