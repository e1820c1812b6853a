// The calendar of a time zone, for whether a local date and time lies in its summer time. One
// implementation on every platform (ICU, icu_zone_calendar.cpp), opened through
// Platform::openZoneCalendar.
#pragma once

#include <memory>
#include <string>

namespace punchvane {

class ZoneCalendar {
 public:
  virtual ~ZoneCalendar() = default;
  // Whether this local date and time lies in the zone's summer time. Around the changes of a
  // zone: a time in the hour that the spring change skips is not yet summer time; a time in the
  // hour that the autumn change repeats is summer time (it is read as its first occurrence).
  // Raises std::runtime_error "ICU calendar: <ICU's error name>" when the calendar fails. Works on
  // one calendar: not for two threads at once.
  virtual bool inSummerTime(int year, int month, int day, int hour, int minute,
                            int second) const = 0;
};

// What opening a zone came to: a calendar, or why there is none.
struct ZoneOpening {
  enum class Failure {
    None,
    UnknownZone,        // the zone named is unknown
    UnknownSystemZone,  // the zone the system names is unknown; `systemZone` holds its name
  };
  std::unique_ptr<ZoneCalendar> calendar;
  Failure failure = Failure::None;
  std::string systemZone;
};

}  // namespace punchvane
