// Linux only (ICU): the Windows build's table of zone names (src/platform/windows_zone_names.h)
// against what the installed ICU maps, and how the table comes to its entries.
#include "platform/icu_windows_zones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace punchvane {
namespace {

std::optional<std::string> windowsZoneOf(const test::WindowsZoneTable& table,
                                         const std::string& tzName) {
  const auto found =
      std::find_if(table.mappings.begin(), table.mappings.end(),
                   [&](const test::WindowsZoneMapping& m) { return m.tzName == tzName; });
  if (found == table.mappings.end()) return std::nullopt;
  return found->windowsName;
}

// The table is generated on the release the Windows build is made on (Debian 12, ICU 72): another
// ICU brings other zone data (tz data 2024b made CET and MET links to Europe/Brussels), so the
// comparison runs where the ICU is the one the table names.
TEST(IcuWindowsZones, CommittedTableIsWhatIcuMaps) {
  const std::string committed =
      test::readFileBytes(std::string(PUNCHVANE_SOURCE_DIR) + "/src/platform/windows_zone_names.h");
  const test::WindowsZoneTable table = test::icuWindowsZoneTable();
  const std::string source =
      "Generated from ICU " + table.icuVersion + " (tz data " + table.tzDataVersion + ")";
  if (committed.find(source) == std::string::npos) {
    GTEST_SKIP() << "src/platform/windows_zone_names.h was generated from another ICU than this "
                    "one ("
                 << source << ")";
  }
  EXPECT_TRUE(committed == test::windowsZoneNamesHeader(table))
      << "src/platform/windows_zone_names.h differs from what this ICU maps: run "
         "scripts/generate-windows-zone-names.sh and look at the difference";
}

TEST(IcuWindowsZones, EveryNameMapsToCldrsZoneOrOneWithTheSameClock) {
  const test::WindowsZoneTable table = test::icuWindowsZoneTable();
  struct Case {
    const char* tzName;
    const char* windowsName;                 // nullptr: no Windows zone
    const char* newerWindowsName = nullptr;  // what zone data from 2024b on gives, if other
  };
  const Case cases[] = {
      {"Europe/Berlin", "W. Europe Standard Time"},
      {"Europe/Busingen", "W. Europe Standard Time"},  // a link
      {"Europe/Paris", "Romance Standard Time"},
      {"Etc/GMT-1", "W. Central Africa Standard Time"},
      {"UTC", "UTC"},
      {"US/Eastern", "Eastern Standard Time"},  // an alias
      // Left out of CLDR's mapping: a Windows zone with the same clock since 2000.
      // Links to Europe/Brussels since tz data 2024b.
      {"CET", "Central Europe Standard Time", "Romance Standard Time"},
      {"MET", "Central Europe Standard Time", "Romance Standard Time"},
      {"WET", "GMT Standard Time"},
      {"SystemV/EST5", "SA Pacific Standard Time"},
      // UTC+0 in winter, UTC+2 in summer: no Windows zone keeps that clock.
      {"Antarctica/Troll", nullptr},
      {"Etc/Unknown", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> found = windowsZoneOf(table, c.tzName);
    if (c.newerWindowsName != nullptr && found == c.newerWindowsName) continue;
    EXPECT_EQ(found, c.windowsName ? std::optional<std::string>(c.windowsName) : std::nullopt)
        << c.tzName;
  }
  EXPECT_NE(std::find(table.withoutWindowsZone.begin(), table.withoutWindowsZone.end(),
                      "Antarctica/Troll"),
            table.withoutWindowsZone.end());
  EXPECT_TRUE(std::is_sorted(table.mappings.begin(), table.mappings.end(),
                             [](const auto& a, const auto& b) { return a.tzName < b.tzName; }));
}

}  // namespace
}  // namespace punchvane
