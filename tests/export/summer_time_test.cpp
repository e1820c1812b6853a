/*
 * Checks which bookings the summer time correction moves back, using one winter and one summer
 * moment. The first tests open zones by name, with an empty name standing for the system's zone
 * taken from TZ. The last one writes a Konfig.ini into a temporary program directory for each
 * case, reads the settings from it and asks the resulting correction about both moments.
 */
#include "export/summer_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "settings/program_dir.h"
#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::errorText;
using test::TempDir;
using test::writeFileBytes;

// Noon in mid-January and mid-July, far from any clock change: Berlin has standard time at the
// first and summer time at the second.
constexpr DateTime kWinter{2026, 1, 15, 12, 0, 0, 0};
constexpr DateTime kSummer{2026, 7, 15, 12, 0, 0, 0};

// TZ for one scope.
test::ScopedEnvironment scopedTz(const char* value) { return test::ScopedEnvironment("TZ", value); }

TEST(SummerTimeCorrection, UnknownZonesFailWithTheSettingAndTheValue) {
  // Names must match exactly: lower case or a trailing blank is enough to make a known zone
  // unknown.
  for (const char* name : {"Mars/Olympus", "europe/berlin", "Europe/Berlin ", "Etc/Unknown"}) {
    EXPECT_EQ(
        errorText([&] { SummerTimeCorrection::byZone(name, systemPlatform()); }),
        std::string("Unknown time zone in Konfig.ini [Sommerzeit] Zeitzone: \"") + name + "\"");
  }
}

TEST(SummerTimeCorrection, EmptyZoneIsTheSystemsZoneAtEachOpening) {
  {
    const auto tz = scopedTz("Europe/Berlin");
    const SummerTimeCorrection system = SummerTimeCorrection::byZone("", systemPlatform());
    EXPECT_FALSE(system.movesBack(kWinter));
    EXPECT_TRUE(system.movesBack(kSummer));
  }
  {
    // Tokyo has no summer time, so even the July booking stays. The new TZ value counts because
    // byZone is called again.
    const auto tz = scopedTz("Asia/Tokyo");
    EXPECT_FALSE(SummerTimeCorrection::byZone("", systemPlatform()).movesBack(kSummer));
  }
  {
    const auto tz = scopedTz("Mars/Olympus");
    EXPECT_EQ(errorText([] { SummerTimeCorrection::byZone("", systemPlatform()); }),
              "Unknown system time zone \"Mars/Olympus\"; set Konfig.ini [Sommerzeit] Zeitzone");
  }
}

// Which correction a Konfig.ini asks for, seen on a winter and a summer booking in Berlin.
TEST(SummerTimeCorrection, AutomatischReadAsOneOverridesAktiv) {
  struct Case {
    const char* label;
    const char* section;  // the lines of [Sommerzeit]
    bool winterMoves;
    bool summerMoves;
  };
  // The automatic mode needs a value that reads as the number 1, so "01" and "+1" switch it on
  // while "2" and "yes" leave the decision to aktiv. With aktiv=1 alone both bookings move, winter
  // included; with automatisch=1 and Berlin only the summer one does.
  const Case cases[] = {
      {"no section", nullptr, false, false},
      {"aktiv alone", "aktiv=1\r\n", true, true},
      {"automatisch with aktiv", "aktiv=1\r\nautomatisch=1\r\nZeitzone=Europe/Berlin\r\n", false,
       true},
      {"automatisch 01, keys in other case", "AUTOMATISCH=01\r\nzeitzone=Europe/Berlin\r\n", false,
       true},
      {"automatisch +1", "automatisch=+1\r\nZeitzone=Europe/Berlin\r\n", false, true},
      {"automatisch with a zone without summer time",
       "aktiv=1\r\nautomatisch=1\r\nZeitzone=UTC\r\n", false, false},
      {"automatisch 2 leaves aktiv", "aktiv=1\r\nautomatisch=2\r\nZeitzone=Europe/Berlin\r\n", true,
       true},
      {"automatisch yes leaves aktiv", "aktiv=0\r\nautomatisch=yes\r\nZeitzone=Europe/Berlin\r\n",
       false, false},
      {"unknown zone is not opened without automatisch", "aktiv=1\r\nZeitzone=Mars/Olympus\r\n",
       true, true},
  };
  const TempDir dir;
  const test::ScopedProgramDir programDirScope(dir.str());
  for (const Case& c : cases) {
    // The file is rewritten for each case, so no setting carries over; a null section leaves it
    // empty.
    writeFileBytes(dir.file("Konfig.ini"),
                   c.section ? std::string("[Sommerzeit]\r\n") + c.section : std::string());
    const SummerTimeCorrection correction =
        summerTimeCorrectionFor(readExportSettings(systemPlatform()), systemPlatform());
    EXPECT_EQ(correction.movesBack(kWinter), c.winterMoves) << c.label;
    EXPECT_EQ(correction.movesBack(kSummer), c.summerMoves) << c.label;
  }
}

}  // namespace
}  // namespace punchvane
