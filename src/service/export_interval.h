// The time between export cycles of the service, as Konfig.ini sets it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "settings/export_settings.h"

namespace punchvane {

struct ExportInterval {
  int32_t configured = konfig::kDefaultIntervalMilliseconds;  // [ExportIntervall] Intervall=
  // What the service waits: the configured milliseconds, raised to 1000 from below; the default
  // for a value of 0 or less, which would mean cycles without a pause (or, taken unsigned, weeks
  // between them), and for a value that is not a number.
  std::chrono::milliseconds effective{konfig::kDefaultIntervalMilliseconds};
  // Why `effective` differs from what Konfig.ini says, naming the setting; empty when it does not.
  std::string warning;
  bool refused() const { return configured <= 0; }
};

// Reads the interval from Konfig.ini in programDir (readIntervalSetting()). Raises the settings
// file's text when Konfig.ini exists but cannot be read.
ExportInterval readServiceInterval();

}  // namespace punchvane
