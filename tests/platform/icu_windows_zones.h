// Linux only (ICU). The Windows zone of every zone name that ICU takes, as
// src/platform/windows_zone_names.h holds it for the Windows build: what
// scripts/generate-windows-zone-names.sh writes there, and what the unit test holds that file to.
#pragma once

#include <string>
#include <vector>

namespace punchvane::test {

struct WindowsZoneMapping {
  std::string tzName;       // a zone name ICU takes ("Europe/Berlin", "CET", "Etc/GMT-1")
  std::string windowsName;  // the key name of a Windows zone ("W. Europe Standard Time")
  bool operator==(const WindowsZoneMapping&) const = default;
};

struct WindowsZoneTable {
  // Sorted by tzName, byte by byte.
  std::vector<WindowsZoneMapping> mappings;
  // Names ICU takes for which no Windows zone keeps the same clock since 2000, sorted.
  std::vector<std::string> withoutWindowsZone;
  std::string icuVersion;     // "72.1"
  std::string tzDataVersion;  // "2022e"
};

// Every zone id ICU enumerates, links and aliases included, with ICU's Windows zone for it
// (TimeZone::getWindowsID, which carries the Unicode CLDR windowsZones mapping). A name that
// mapping leaves out ("CET", "WET") gets the first Windows zone, by name, whose CLDR zone for
// the world ("001") has the same offsets and the same summer-time changes as the name's zone
// from 2000 to 2037; one that no Windows zone matches so goes to withoutWindowsZone.
WindowsZoneTable icuWindowsZoneTable();

// The text of src/platform/windows_zone_names.h for `table`.
std::string windowsZoneNamesHeader(const WindowsZoneTable& table);

}  // namespace punchvane::test
