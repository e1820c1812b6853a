#include "export/summer_time.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

#include <stdexcept>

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

std::unique_ptr<icu::TimeZone> openZone(const std::string& zoneName) {
  if (zoneName.empty()) {
    // Detected afresh, not ICU's default zone, which is fixed at its first use in the process.
    // A TZ that names no zone ICU knows comes back as a zone of that name without summer time,
    // so the name is opened again to be checked like a configured one.
    const std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString hostId;
    if (host != nullptr) host->getID(hostId);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(hostId));
    if (zone == nullptr || isUnknown(*zone)) {
      throw std::runtime_error(kUnknownSystemTimeZoneText + ("\"" + utf8(hostId) + "\"") +
                               kUnknownSystemTimeZoneAdvice);
    }
    return zone;
  }
  std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName)));
  if (zone == nullptr || isUnknown(*zone)) {
    throw std::runtime_error(kUnknownTimeZoneText + ("\"" + zoneName + "\""));
  }
  return zone;
}

}  // namespace

SummerTimeCorrection::SummerTimeCorrection(Mode mode, std::unique_ptr<icu::Calendar> calendar)
    : mode_(mode), calendar_(std::move(calendar)) {}

SummerTimeCorrection::SummerTimeCorrection(SummerTimeCorrection&&) noexcept = default;
SummerTimeCorrection& SummerTimeCorrection::operator=(SummerTimeCorrection&&) noexcept = default;
SummerTimeCorrection::~SummerTimeCorrection() = default;

SummerTimeCorrection SummerTimeCorrection::none() { return {Mode::None, nullptr}; }

SummerTimeCorrection SummerTimeCorrection::always() { return {Mode::Always, nullptr}; }

SummerTimeCorrection SummerTimeCorrection::byZone(const std::string& zoneName) {
  UErrorCode status = U_ZERO_ERROR;
  // Gregorian whatever the default locale, which could ask for another calendar.
  auto calendar = std::make_unique<icu::GregorianCalendar>(openZone(zoneName).release(),
                                                           icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU calendar: ") + u_errorName(status));
  }
  // A repeated local time is taken as its first occurrence, still in summer time. A skipped one
  // is read with the offset that follows the change, which places it before the change, so it
  // is not yet summer time.
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_FIRST);
  return {Mode::ByZone, std::move(calendar)};
}

bool SummerTimeCorrection::movesBack(const DateTime& local) const {
  switch (mode_) {
    case Mode::None:
      return false;
    case Mode::Always:
      return true;
    case Mode::ByZone:
      break;
  }
  calendar_->clear();
  calendar_->set(local.year, local.month - 1, local.day, local.hour, local.minute, local.second);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t summerOffset = calendar_->get(UCAL_DST_OFFSET, status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU calendar: ") + u_errorName(status));
  }
  return summerOffset != 0;
}

SummerTimeCorrection summerTimeCorrectionFor(const ExportSettings& settings) {
  if (settings.summerTimeByZone) return SummerTimeCorrection::byZone(settings.timeZone);
  return settings.summerTime ? SummerTimeCorrection::always() : SummerTimeCorrection::none();
}

}  // namespace punchvane
