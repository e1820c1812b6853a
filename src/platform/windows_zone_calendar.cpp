// The zone calendars on Windows: the Windows time-zone database, reached by every zone name that
// the Linux build takes (windows_zone_names.h, from ICU's Unicode CLDR mapping) and by the
// Windows zones' own key names ("W. Europe Standard Time").
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/windows_locale.h"
#include "platform/windows_text.h"
#include "platform/windows_zone_names.h"

namespace punchvane {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// A local date and time as seconds on one scale, for comparing.
int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
  const sys_days date{year_month_day{std::chrono::year{year},
                                     std::chrono::month{static_cast<unsigned>(month)},
                                     std::chrono::day{static_cast<unsigned>(day)}}};
  return static_cast<int64_t>(date.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 +
         second;
}

// The local moment of a change in `year`: "the n-th (5: last) weekday of a month at a time", or,
// with a year of its own, a fixed date.
int64_t changeMoment(const SYSTEMTIME& change, int year) {
  if (change.wYear != 0) {
    return localSeconds(change.wYear, change.wMonth, change.wDay, change.wHour, change.wMinute,
                        change.wSecond);
  }
  const std::chrono::year_month month = std::chrono::year{year} / std::chrono::month{change.wMonth};
  const std::chrono::weekday weekday{change.wDayOfWeek};
  const sys_days date = change.wDay >= 5 ? sys_days{month / weekday[std::chrono::last]}
                                         : sys_days{month / weekday[change.wDay]};
  const year_month_day ymd{date};
  return localSeconds(year, change.wMonth, static_cast<int>(static_cast<unsigned>(ymd.day())),
                      change.wHour, change.wMinute, change.wSecond);
}

class WindowsZoneCalendar : public ZoneCalendar {
 public:
  explicit WindowsZoneCalendar(const DYNAMIC_TIME_ZONE_INFORMATION& zone) : zone_(zone) {}

  bool inSummerTime(int year, int month, int day, int hour, int minute, int second) const override {
    TIME_ZONE_INFORMATION rules{};
    DYNAMIC_TIME_ZONE_INFORMATION zone = zone_;
    if (!::GetTimeZoneInformationForYear(static_cast<USHORT>(year), &zone, &rules)) {
      throw std::runtime_error("Windows time zone: error " + std::to_string(::GetLastError()));
    }
    if (rules.DaylightDate.wMonth == 0 || rules.StandardDate.wMonth == 0) return false;
    const int64_t local = localSeconds(year, month, day, hour, minute, second);
    // The spring change is given on the standard clock and skips (standard - summer bias)
    // minutes; a time in them is not yet summer time. The autumn change is given on the summer
    // clock, so the repeated hour still counts as summer time.
    const int64_t skipped = static_cast<int64_t>(rules.StandardBias - rules.DaylightBias) * 60;
    const int64_t summerStarts = changeMoment(rules.DaylightDate, year) + skipped;
    const int64_t summerEnds = changeMoment(rules.StandardDate, year);
    if (summerStarts < summerEnds) return local >= summerStarts && local < summerEnds;
    // South of the equator the summer spans the turn of the year.
    return local >= summerStarts || local < summerEnds;
  }

 private:
  DYNAMIC_TIME_ZONE_INFORMATION zone_;
};

// The Windows zone that a zone name of the tz database stands for; the name itself when the table
// has none, as it may be a Windows zone's own. tz names match letter case and all, as on Linux.
std::wstring windowsKeyName(const std::string& zoneName) {
  for (const WindowsZoneNames& zone : kWindowsZoneNames) {
    std::string_view names = zone.tzNames;
    while (!names.empty()) {
      const size_t blank = names.find(' ');
      if (names.substr(0, blank) == zoneName) return wideFromUtf8(std::string(zone.windowsName));
      names.remove_prefix(blank == std::string_view::npos ? names.size() : blank + 1);
    }
  }
  return wideFromUtf8(zoneName);
}

std::optional<DYNAMIC_TIME_ZONE_INFORMATION> windowsZone(std::wstring_view keyName) {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  for (DWORD i = 0; ::EnumDynamicTimeZoneInformation(i, &zone) == ERROR_SUCCESS; ++i) {
    if (_wcsicmp(zone.TimeZoneKeyName, std::wstring(keyName).c_str()) == 0) return zone;
  }
  return std::nullopt;
}

}  // namespace

ZoneOpening openWindowsZoneCalendar(const std::string& zoneName) {
  ZoneOpening opening;
  std::optional<DYNAMIC_TIME_ZONE_INFORMATION> zone;
  if (zoneName.empty()) {
    DYNAMIC_TIME_ZONE_INFORMATION system{};
    const DWORD answer = ::GetDynamicTimeZoneInformation(&system);
    if (answer != TIME_ZONE_ID_INVALID && system.TimeZoneKeyName[0] != L'\0') {
      zone = windowsZone(system.TimeZoneKeyName);
    }
    if (!zone) {
      opening.failure = ZoneOpening::Failure::UnknownSystemZone;
      opening.systemZone = utf8FromWide(system.TimeZoneKeyName);
      return opening;
    }
  } else {
    zone = windowsZone(windowsKeyName(zoneName));
    if (!zone) {
      opening.failure = ZoneOpening::Failure::UnknownZone;
      return opening;
    }
  }
  opening.calendar = std::make_unique<WindowsZoneCalendar>(*zone);
  return opening;
}

}  // namespace punchvane
