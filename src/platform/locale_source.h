// The platform's locale (platform.h): the line order's collation, the zones' calendars and the
// date and time formats of the environment's locale.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/collation.h"
#include "platform/zone_calendar.h"

namespace punchvane {

class LocaleSource {
 public:
  virtual ~LocaleSource() = default;

  // The collation of an ICU locale name ("de_DE", "" for the root collation). Raises
  // std::runtime_error "Unable to open the collation for \"<locale>\": <ICU's error name>".
  virtual std::unique_ptr<Collation> openCollation(const std::string& icuLocale) = 0;
  // The calendar of a zone of the tz database ("Europe/Berlin"); the empty name stands for the
  // zone the system names at this call. Raises std::runtime_error "ICU calendar: <ICU's error
  // name>" when a calendar cannot be made for a known zone.
  virtual ZoneOpening openZoneCalendar(const std::string& zoneName) = 0;
  // The date and time formats of the environment's locale (LC_ALL, LC_TIME, LANG), in strftime's
  // notation; std::nullopt when that locale cannot be made.
  struct TimeFormats {
    std::string date;            // the short date (D_FMT)
    std::string time;            // the time (T_FMT)
    std::string twelveHourTime;  // the time on the 12-hour clock (T_FMT_AMPM)
  };
  virtual std::optional<TimeFormats> localeTimeFormats() = 0;
};

}  // namespace punchvane
