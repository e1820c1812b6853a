// The file stage alone, and the previous files of a cycle, for the merge and big-file measurements
// of bench/run.py.
//
//   merge_driver generate DIR OLD NEW TYPE
//       Writes DIR/old.txt: OLD distinct export lines of TYPE (Kestrolan, GBODatacomp or XPlan)
//       in line order, as a buchungen.txt written by the program holds them; and DIR/new.txt: NEW
//       further distinct lines of later days, newest first, as an export query hands them over.
//       The lines come from the program's own line formats, for bookings of 500 employees
//       clocking in and out on weekdays, with now and then another booking type and a work code.
//   merge_driver merge EXPORTDIR NEWFILE
//       Reads NEWFILE into the export line list and runs the file stage on EXPORTDIR (merging the
//       lines into EXPORTDIR/buchungen.txt, backup, timer.log). Prints the stage's own time.
//
// Both use the line order of the process's locale (LC_ALL), like the program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include "export/booking.h"
#include "export/export_files.h"
#include "export/export_line_list.h"
#include "export/line_formats.h"
#include "export/regional_settings.h"
#include "util/line_file.h"

namespace punchvane {
namespace {

constexpr int kEmployees = 500;
constexpr int kFirstBadge = 1001;

// Bookings day after day from Monday 7 January 2013 on, weekdays only; each day every employee
// clocks in and out, and about one in ten adds an errand or break booking with a work code.
class BookingSource {
 public:
  explicit BookingSource(const std::string& exportType) : type_(parseExportType(exportType)) {}

  // Calls `take` with the lines of one more day; stops when it returns false.
  template <typename Take>
  void forEachLine(Take take) {
    for (;;) {
      const DateTime day = nextWorkday();
      for (int e = 0; e < kEmployees; ++e) {
        const int badge = kFirstBadge + e;
        if (!take(line(badge, day, 6 + pick(3), 1))) return;
        if (pick(10) == 0) {
          // Booking types 2 to 9, half of them with a work code of code and work number.
          const int code = 2 + pick(8);
          Booking b = booking(badge, day, 9 + pick(5), code);
          if (pick(2) == 0) {
            // Two digits: what a Kestrolan line holds.
            b.bookingCode = 10 + pick(50);
            b.workNumber = pick(400);
          }
          if (!take(formatExportLine(b, type_))) return;
        }
        if (!take(line(badge, day, 15 + pick(3), 1))) return;
      }
    }
  }

 private:
  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  DateTime nextWorkday() {
    do {
      day_ = addDays(day_, 1);
      weekday_ = (weekday_ + 1) % 7;
    } while (weekday_ >= 5);
    return day_;
  }

  Booking booking(int badge, const DateTime& day, int hour, int code) {
    Booking b;
    b.badgeNumber = badge;
    b.bookingCode = code;
    b.year2 = day.year - 2000;
    b.month = day.month;
    b.day = day.day;
    b.hour = hour;
    b.minute = pick(60);
    b.second = pick(60);
    return b;
  }

  std::string line(int badge, const DateTime& day, int hour, int code) {
    return formatExportLine(booking(badge, day, hour, code), type_);
  }

  ExportType type_;
  std::mt19937 random_{20121026};
  DateTime day_{2013, 1, 6, 0, 0, 0, 0};  // a Sunday: the first day taken is the Monday after
  int weekday_ = 6;                       // 0 Monday ... 6 Sunday
};

int generate(const std::string& dir, size_t oldCount, size_t newCount, const std::string& type) {
  BookingSource source(type);
  ExportLineList old(LineOrder::forUserLocale(systemPlatform()));
  source.forEachLine([&](std::string line) {
    old.add(std::move(line));
    return old.size() < oldCount;
  });
  const Lines oldLines = old.lines();

  // New bookings are later ones: their lines are taken from the days after, skipping any that
  // equals an old line, and handed over newest first.
  Lines newLines;
  source.forEachLine([&](std::string line) {
    if (old.add(line)) newLines.push_back(std::move(line));
    return newLines.size() < newCount;
  });
  Lines newestFirst(newLines.rbegin(), newLines.rend());

  writeLineFile(dir + "/old.txt", oldLines, systemPlatform());
  writeLineFile(dir + "/new.txt", newestFirst, systemPlatform());
  std::printf("old lines: %zu, new lines: %zu\n", oldLines.size(), newestFirst.size());
  return 0;
}

int merge(const std::string& exportDir, const std::string& newFile) {
  Platform& platform = systemPlatform();
  ExportLineList lines(LineOrder::forUserLocale(platform));
  for (std::string& line : readLineFile(newFile, platform)) lines.add(std::move(line));
  const SystemClock clock(platform);
  const auto start = std::chrono::steady_clock::now();
  const FileStageResult result =
      runFileStage(std::move(lines), exportDir, clock, RegionalSettings::fromLocale(platform),
                   nullptr, platform);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!result.completed) {
    std::fprintf(stderr, "merge_driver: the file stage ended early\n");
    return 1;
  }
  std::printf("new lines: %zu, file stage: %.3f s\n", result.newLineCount, elapsed.count());
  return 0;
}

}  // namespace
}  // namespace punchvane

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 6) {
      return punchvane::generate(argv[2], std::strtoul(argv[3], nullptr, 10),
                                 std::strtoul(argv[4], nullptr, 10), argv[5]);
    }
    if (mode == "merge" && argc == 4) return punchvane::merge(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: merge_driver generate DIR OLD NEW TYPE\n"
                 "       merge_driver merge EXPORTDIR NEWFILE\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "merge_driver: %s\n", e.what());
    return 1;
  }
}
