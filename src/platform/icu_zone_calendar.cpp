// The zone calendars of every platform: ICU's time-zone data.
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

#include <stdexcept>

#include "platform/icu_collation.h"

namespace punchvane {

namespace {

std::string utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// ICU answers a name it does not know with a zone of this name (and no summer time) instead of
// failing.
bool isUnknown(const icu::TimeZone& zone) {
  icu::UnicodeString id;
  zone.getID(id);
  return id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID);
}

class IcuZoneCalendar : public ZoneCalendar {
 public:
  explicit IcuZoneCalendar(std::unique_ptr<icu::Calendar> calendar)
      : calendar_(std::move(calendar)) {}

  bool inSummerTime(int year, int month, int day, int hour, int minute, int second) const override {
    calendar_->clear();
    calendar_->set(year, month - 1, day, hour, minute, second);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t summerOffset = calendar_->get(UCAL_DST_OFFSET, status);
    if (U_FAILURE(status)) {
      throw std::runtime_error(std::string("ICU calendar: ") + u_errorName(status));
    }
    return summerOffset != 0;
  }

 private:
  std::unique_ptr<icu::Calendar> calendar_;  // the zone, and working state
};

}  // namespace

ZoneOpening openIcuZoneCalendar(const std::string& zoneName) {
  ZoneOpening opening;
  std::unique_ptr<icu::TimeZone> zone;
  if (zoneName.empty()) {
    // Detected afresh, not ICU's default zone, which is fixed at its first use in the process.
    // A TZ that names no zone ICU knows comes back as a zone of that name without summer time,
    // so the name is opened again to be checked like a configured one.
    const std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString hostId;
    if (host != nullptr) host->getID(hostId);
    zone.reset(icu::TimeZone::createTimeZone(hostId));
    if (zone == nullptr || isUnknown(*zone)) {
      opening.failure = ZoneOpening::Failure::UnknownSystemZone;
      opening.systemZone = utf8(hostId);
      return opening;
    }
  } else {
    zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName)));
    if (zone == nullptr || isUnknown(*zone)) {
      opening.failure = ZoneOpening::Failure::UnknownZone;
      return opening;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  // Gregorian whatever the default locale, which could ask for another calendar.
  auto calendar =
      std::make_unique<icu::GregorianCalendar>(zone.release(), icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU calendar: ") + u_errorName(status));
  }
  // A repeated local time is taken as its first occurrence, still in summer time. A skipped one
  // is read with the offset that follows the change, which places it before the change, so it
  // is not yet summer time.
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_FIRST);
  opening.calendar = std::make_unique<IcuZoneCalendar>(std::move(calendar));
  return opening;
}

}  // namespace punchvane
