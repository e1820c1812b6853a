// Linux only (ICU).
#include "platform/icu_windows_zones.h"

#include <unicode/basictz.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace punchvane::test {
namespace {

// The years in which a stand-in Windows zone must keep the same clock: bookings older than 2000
// are not exported any more.
constexpr UDate kSameFrom = 946684800000.0;    // 2000-01-01 00:00 UTC
constexpr UDate kSameUntil = 2145916800000.0;  // 2038-01-01 00:00 UTC

std::string utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

std::unique_ptr<icu::BasicTimeZone> basicZone(const icu::UnicodeString& id) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
  if (basic == nullptr) throw std::runtime_error("ICU zone " + utf8(id) + " has no transitions");
  zone.release();
  return std::unique_ptr<icu::BasicTimeZone>(basic);
}

// The same offsets at the start and the same changes (moments and offsets) until the end.
bool sameClock(const icu::BasicTimeZone& a, const icu::BasicTimeZone& b) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t rawA = 0, summerA = 0, rawB = 0, summerB = 0;
  a.getOffset(kSameFrom, false, rawA, summerA, status);
  b.getOffset(kSameFrom, false, rawB, summerB, status);
  check(status, "ICU getOffset");
  if (rawA != rawB || summerA != summerB) return false;
  const bool same = a.hasEquivalentTransitions(b, kSameFrom, kSameUntil, false, status);
  check(status, "ICU hasEquivalentTransitions");
  return same;
}

}  // namespace

WindowsZoneTable icuWindowsZoneTable() {
  WindowsZoneTable table;
  table.icuVersion = U_ICU_VERSION;
  UErrorCode status = U_ZERO_ERROR;
  table.tzDataVersion = icu::TimeZone::getTZDataVersion(status);
  check(status, "ICU getTZDataVersion");

  std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createEnumeration(status));
  check(status, "ICU createEnumeration");
  std::vector<std::string> unmapped;
  std::set<std::string> windowsNames;
  while (const icu::UnicodeString* id = ids->snext(status)) {
    // The zone ICU answers an unknown name with is no zone the program takes.
    if (*id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) continue;
    icu::UnicodeString windowsName;
    UErrorCode mapStatus = U_ZERO_ERROR;
    icu::TimeZone::getWindowsID(*id, windowsName, mapStatus);
    check(mapStatus, "ICU getWindowsID");
    if (windowsName.isEmpty()) {
      unmapped.push_back(utf8(*id));
    } else {
      table.mappings.push_back({utf8(*id), utf8(windowsName)});
      windowsNames.insert(utf8(windowsName));
    }
  }
  check(status, "ICU zone enumeration");

  for (const std::string& name : unmapped) {
    const auto zone = basicZone(icu::UnicodeString::fromUTF8(name));
    std::string standIn;
    for (const std::string& windowsName : windowsNames) {
      icu::UnicodeString worldZone;
      icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(windowsName), "001", worldZone,
                                       status);
      check(status, "ICU getIDForWindowsID");
      if (!worldZone.isEmpty() && sameClock(*zone, *basicZone(worldZone))) {
        standIn = windowsName;
        break;
      }
    }
    if (standIn.empty()) {
      table.withoutWindowsZone.push_back(name);
    } else {
      table.mappings.push_back({name, standIn});
    }
  }
  std::sort(
      table.mappings.begin(), table.mappings.end(),
      [](const WindowsZoneMapping& a, const WindowsZoneMapping& b) { return a.tzName < b.tzName; });
  std::sort(table.withoutWindowsZone.begin(), table.withoutWindowsZone.end());
  return table;
}

std::string windowsZoneNamesHeader(const WindowsZoneTable& table) {
  std::string text =
      "// Windows only: the Windows time zone (its registry key name) of every zone name that the\n"
      "// Linux build takes in Konfig.ini [Sommerzeit] Zeitzone, for windows_zone_calendar.cpp.\n"
      "//\n"
      "// Generated from ICU " +
      table.icuVersion + " (tz data " + table.tzDataVersion +
      ") by scripts/generate-windows-zone-names.sh; do not edit,\n"
      "// run that script instead. The Linux unit tests fail while this file differs from what "
      "the\n"
      "// installed ICU gives (tests/platform/icu_windows_zones_test.cpp).\n"
      "// Each zone id of ICU, links and aliases included, maps to ICU's Windows zone for it (the\n"
      "// Unicode CLDR windowsZones mapping). A name that mapping leaves out (CET, EET, MET, WET "
      "and\n"
      "// the like) maps to the first Windows zone, by name, whose CLDR zone for the world has "
      "the\n"
      "// same offsets and summer-time changes from 2000 to 2037.\n"
      "// Names ICU takes that no Windows zone matches so, and which Windows therefore does not "
      "take:\n";
  std::string line = "//  ";
  for (const std::string& name : table.withoutWindowsZone) {
    if (line.size() + 1 + name.size() > 100) {
      text += line + "\n";
      line = "//  ";
    }
    line += " " + name;
  }
  text +=
      line +
      "\n"
      "#pragma once\n"
      "\n"
      "#include <string_view>\n"
      "\n"
      "namespace punchvane {\n"
      "\n"
      "// A Windows zone (its key name) and the zone names that map to it, separated by blanks.\n"
      "struct WindowsZoneNames {\n"
      "  std::string_view windowsName;\n"
      "  std::string_view tzNames;\n"
      "};\n"
      "\n"
      "// Sorted by windowsName, and the tzNames of each by name, byte by byte. A zone name "
      "appears\n"
      "// once in the whole table.\n"
      "inline constexpr WindowsZoneNames kWindowsZoneNames[] = {\n";
  std::map<std::string, std::vector<std::string>> zones;
  for (const WindowsZoneMapping& mapping : table.mappings) {
    zones[mapping.windowsName].push_back(mapping.tzName);
  }
  for (const auto& [windowsName, tzNames] : zones) {
    // One line when it fits in the 100 columns of .clang-format; else the names as string
    // literals of up to 100 columns, one to a line, after the Windows zone's line.
    std::string names;
    for (const std::string& name : tzNames) names += (names.empty() ? "" : " ") + name;
    const std::string oneLine = "    {\"" + windowsName + "\", \"" + names + "\"},";
    if (oneLine.size() <= 100) {
      text += oneLine + "\n";
      continue;
    }
    text += "    {\"" + windowsName + "\",\n";
    std::string line = "     \"";
    for (size_t i = 0; i < tzNames.size(); ++i) {
      const std::string word = tzNames[i] + (i + 1 < tzNames.size() ? " " : "");
      if (line.size() + word.size() + 1 > 100) {
        text += line + "\"\n";
        line = "     \"";
      }
      line += word;
    }
    text += line + "\"},\n";
  }
  text +=
      "};\n"
      "\n"
      "}  // namespace punchvane\n";
  return text;
}

}  // namespace punchvane::test
