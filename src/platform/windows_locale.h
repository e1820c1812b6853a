// Windows only, private to the platform: the line order's collation and the zones' calendars that
// windows_platform.cpp hands out.
#pragma once

#include <memory>
#include <string>

#include "platform/collation.h"
#include "platform/zone_calendar.h"

namespace punchvane {

// The collation of a locale ("de_DE"; "" or a name Windows does not know: the user's locale):
// CompareStringEx and LCMapStringEx with NORM_IGNORECASE, Windows' own order. Raises
// std::runtime_error "Unable to open the collation for \"<locale>\": <the system's text>".
std::unique_ptr<Collation> openWindowsCollation(const std::string& locale);

// The calendar of a tz zone name, mapped to the Windows zone of that region; the empty name
// stands for the zone Windows is set to.
ZoneOpening openWindowsZoneCalendar(const std::string& zoneName);

}  // namespace punchvane
