// The user's regional date and time settings and the texts built from them.
#pragma once

#include <string>

#include "platform/platform.h"
#include "util/date_time.h"

namespace punchvane {

struct RegionalSettings {
  // Short-date pattern in the letters d, M and y ("dd.MM.yyyy", "M/d/yyyy", "yyyy-MM-dd"); every
  // other character is a separator copied as it stands.
  std::string shortDatePattern = "dd.MM.yyyy";
  char timeSeparator = ':';
  bool hourLeadingZero = true;

  // German settings: dd.MM.yyyy, ":", leading zero on hours.
  static RegionalSettings german();
  // Read from the POSIX locale of the process (LC_TIME): D_FMT gives the short-date pattern,
  // T_FMT the time separator and the leading zero on hours. Falls back to the defaults above for
  // parts it cannot read.
  static RegionalSettings fromLocale(Platform& platform);
};

// The time of day on the 24-hour clock: hours (two digits when hourLeadingZero), separator,
// two-digit minutes, separator, two-digit seconds.
std::string timeText(const DateTime& value, const RegionalSettings& settings);

// The short date, a blank and the time text; at exactly 00:00:00 the short date alone.
std::string dateTimeText(const DateTime& value, const RegionalSettings& settings);

}  // namespace punchvane
