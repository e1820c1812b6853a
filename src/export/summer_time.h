// Which bookings the conversion moves back one hour for summer time: none, every one (the switch
// [Sommerzeit] aktiv=1), or those whose own date and time lies in a time zone's summer time
// ([Sommerzeit] automatisch=1 with the zone of [Sommerzeit] Zeitzone).
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "settings/export_settings.h"
#include "util/date_time.h"

namespace punchvane {

// Failure texts for a zone that ICU does not know. The quoted zone name follows the first; the
// second is the quoted name the system gives for its own zone, then kUnknownSystemTimeZoneAdvice.
inline constexpr const char* kUnknownTimeZoneText =
    "Unknown time zone in Konfig.ini [Sommerzeit] Zeitzone: ";
inline constexpr const char* kUnknownSystemTimeZoneText = "Unknown system time zone ";
inline constexpr const char* kUnknownSystemTimeZoneAdvice =
    "; set Konfig.ini [Sommerzeit] Zeitzone";

class SummerTimeCorrection {
 public:
  // Moves no booking.
  static SummerTimeCorrection none();
  // Moves every booking, whatever its date.
  static SummerTimeCorrection always();
  // Moves a booking when its date and time, read as local time of the zone, lies in that zone's
  // summer time (daylight saving time), by ICU's time-zone data (Platform::openZoneCalendar; on
  // Windows by Windows' zone for that name, and a Windows zone's own name is taken as well).
  // `zoneName` is a name of the tz database, letter case included ("Europe/Berlin"); the empty
  // name stands for the zone the system names at this call: TZ when it holds a zone name, else
  // /etc/localtime. A TZ that holds a POSIX rule ("CET-1CEST") is not followed; name the zone
  // then. Raises std::runtime_error with kUnknownTimeZoneText or kUnknownSystemTimeZoneText when
  // ICU does not know the zone.
  static SummerTimeCorrection byZone(const std::string& zoneName, Platform& platform);

  SummerTimeCorrection(SummerTimeCorrection&&) noexcept;
  SummerTimeCorrection& operator=(SummerTimeCorrection&&) noexcept;
  SummerTimeCorrection(const SummerTimeCorrection&) = delete;
  SummerTimeCorrection& operator=(const SummerTimeCorrection&) = delete;
  ~SummerTimeCorrection();

  // Whether a booking at this local date and time moves back one hour. Around the changes of a
  // zone: a time in the hour that the spring change skips is not yet summer time; a time in the
  // hour that the autumn change repeats is summer time (it is read as its first occurrence).
  // Works on one calendar: not for two threads at once.
  bool movesBack(const DateTime& local) const;

 private:
  enum class Mode { None, Always, ByZone };
  SummerTimeCorrection(Mode mode, std::unique_ptr<ZoneCalendar> calendar);

  Mode mode_;
  std::unique_ptr<ZoneCalendar> calendar_;  // ByZone only
};

// The correction the settings of a cycle ask for: by zone when "automatisch" reads as 1 (then
// "aktiv" does not count), else always when "aktiv" reads as 1, else none. Opens the zone, so it
// raises as SummerTimeCorrection::byZone does.
SummerTimeCorrection summerTimeCorrectionFor(const ExportSettings& settings, Platform& platform);

}  // namespace punchvane
