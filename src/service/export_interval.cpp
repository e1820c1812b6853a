/*
 * Turns one reading of the interval setting into the service's wait and its warning.
 */
#include "service/export_interval.h"

namespace punchvane {

ExportInterval readServiceInterval(Platform& platform) {
  // A throw here leaves the caller's last interval in place.
  const IntervalSetting setting = readIntervalSetting(platform);
  ExportInterval interval;
  interval.configured = setting.milliseconds;
  interval.effective = std::chrono::milliseconds(setting.effective());
  interval.warning = setting.warning();
  return interval;
}

}  // namespace punchvane
