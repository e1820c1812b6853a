/*
 * Decides for each booking whether its local time moves back one hour. summerTimeCorrectionFor
 * picks a mode from the settings, and the factories pair it with a calendar where one is needed.
 * Only byZone stores one, so movesBack settles the other two modes before it touches the pointer.
 */
#include "export/summer_time.h"

#include <stdexcept>

namespace punchvane {

SummerTimeCorrection::SummerTimeCorrection(Mode mode, std::unique_ptr<ZoneCalendar> calendar)
    : mode_(mode), calendar_(std::move(calendar)) {}

// A moved-from ByZone object keeps its mode but loses its calendar, so movesBack must not be
// called on it.
SummerTimeCorrection::SummerTimeCorrection(SummerTimeCorrection&&) noexcept = default;
SummerTimeCorrection& SummerTimeCorrection::operator=(SummerTimeCorrection&&) noexcept = default;
SummerTimeCorrection::~SummerTimeCorrection() = default;

SummerTimeCorrection SummerTimeCorrection::none() { return {Mode::None, nullptr}; }

SummerTimeCorrection SummerTimeCorrection::always() { return {Mode::Always, nullptr}; }

SummerTimeCorrection SummerTimeCorrection::byZone(const std::string& zoneName, Platform& platform) {
  ZoneOpening opening = platform.openZoneCalendar(zoneName);
  switch (opening.failure) {
    case ZoneOpening::Failure::UnknownSystemZone:
      // Quotes the name the system reported, because zoneName is empty when the system's zone was
      // asked for.
      throw std::runtime_error(kUnknownSystemTimeZoneText + ("\"" + opening.systemZone + "\"") +
                               kUnknownSystemTimeZoneAdvice);
    case ZoneOpening::Failure::UnknownZone:
      throw std::runtime_error(kUnknownTimeZoneText + ("\"" + zoneName + "\""));
    case ZoneOpening::Failure::None:
      break;
  }
  return {Mode::ByZone, std::move(opening.calendar)};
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
  // With Europe/Berlin, noon on 1 July gives true and noon on 1 January false.
  return calendar_->inSummerTime(local.year, local.month, local.day, local.hour, local.minute,
                                 local.second);
}

SummerTimeCorrection summerTimeCorrectionFor(const ExportSettings& settings, Platform& platform) {
  if (settings.summerTimeByZone) return SummerTimeCorrection::byZone(settings.timeZone, platform);
  return settings.summerTime ? SummerTimeCorrection::always() : SummerTimeCorrection::none();
}

}  // namespace punchvane
