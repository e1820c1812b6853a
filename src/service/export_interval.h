// The time between export cycles of the service, as Konfig.ini sets it.
#pragma once

#include <chrono>
#include <cstdint>

#include "settings/export_settings.h"

namespace punchvane {

struct ExportInterval {
  int32_t configured = konfig::kDefaultIntervalMilliseconds;  // [ExportIntervall] Intervall=
  // What the service waits: the configured milliseconds, or the default for a value of 0 or
  // less, which would mean cycles without a pause (or, taken unsigned, weeks between them).
  std::chrono::milliseconds effective{konfig::kDefaultIntervalMilliseconds};
  bool refused() const { return configured <= 0; }
};

// Reads the interval from Konfig.ini in programDir (readExportInterval()). Raises the settings
// file's text when Konfig.ini exists but cannot be read.
ExportInterval readServiceInterval();

}  // namespace punchvane
