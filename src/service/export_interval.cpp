#include "service/export_interval.h"

namespace punchvane {

ExportInterval readServiceInterval() {
  const IntervalSetting setting = readIntervalSetting();
  ExportInterval interval;
  interval.configured = setting.milliseconds;
  if (interval.refused()) {
    interval.effective = std::chrono::milliseconds(konfig::kDefaultIntervalMilliseconds);
    interval.warning = "[ExportIntervall] Intervall=" + std::to_string(interval.configured) +
                       " is no positive number of milliseconds; export cycles follow every " +
                       std::to_string(interval.effective.count()) + " ms";
  } else {
    interval.effective = std::chrono::milliseconds(setting.raised());
    interval.warning = setting.warning();
  }
  return interval;
}

}  // namespace punchvane
