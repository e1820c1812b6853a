// The time between export cycles of the service, as Konfig.ini sets it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "settings/export_settings.h"

namespace punchvane {

struct ExportInterval {
  int32_t configured = konfig::kDefaultIntervalMilliseconds;  // [ExportIntervall] Intervall=
  // What the service waits: IntervalSetting::effective(), as the window's timer does.
  std::chrono::milliseconds effective{konfig::kDefaultIntervalMilliseconds};
  // Why `effective` differs from what Konfig.ini says, naming the setting
  // (IntervalSetting::warning()); empty when it does not.
  std::string warning;
};

// Reads the interval from Konfig.ini in programDir (readIntervalSetting()). Raises the settings
// file's text when Konfig.ini exists but cannot be read.
ExportInterval readServiceInterval(Platform& platform);

}  // namespace punchvane
