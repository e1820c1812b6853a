// ICU's collation and zone calendars, which every platform's implementation hands out.
#pragma once

#include <memory>
#include <string>

#include "platform/collation.h"
#include "platform/zone_calendar.h"

namespace punchvane {

// The collator is built at the first comparison that needs it, which raises std::runtime_error
// "Unable to open the collation for \"<locale>\": <ICU's error name>" when it cannot be built.
std::unique_ptr<Collation> openIcuCollation(const std::string& icuLocale);

// The empty name stands for the zone the system names at this call. Raises std::runtime_error
// "ICU calendar: <ICU's error name>" when the calendar cannot be made.
ZoneOpening openIcuZoneCalendar(const std::string& zoneName);

}  // namespace punchvane
