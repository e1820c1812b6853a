#include "service/export_interval.h"

namespace punchvane {

ExportInterval readServiceInterval() {
  ExportInterval interval;
  interval.configured = readExportInterval();
  interval.effective = std::chrono::milliseconds(
      interval.refused() ? konfig::kDefaultIntervalMilliseconds : interval.configured);
  return interval;
}

}  // namespace punchvane
