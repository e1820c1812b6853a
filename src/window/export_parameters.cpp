#include "window/export_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include "settings/export_settings.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "util/windows1252.h"

namespace punchvane {

namespace {

// A dialog's text as `file` stores it: as it is in a UTF-8 file, in Windows-1252 in any other.
std::string stored(const std::string& utf8, const SettingsFile& file) {
  if (file.utf8()) return utf8;
  std::optional<std::string> bytes = windows1252FromUtf8(utf8);
  if (!bytes) {
    throw std::runtime_error("The text \"" + utf8 + "\" holds characters that " +
                             konfig::kFileName + " cannot store (Windows-1252)");
  }
  return std::move(*bytes);
}

}  // namespace

ExportParameters readExportParameters(Platform& platform) {
  const SettingsFile settings(pathInDir(programDir(), konfig::kFileName), platform);
  const std::string type = settings.readText(konfig::kTypeSection, konfig::kTypeKey, "");
  ExportParameters parameters;
  const auto shown = [&settings](const std::string& bytes) {
    return settings.utf8() ? bytes : utf8FromWindows1252(bytes);
  };
  parameters.type = shown(type);
  parameters.path = shown(settings.readText(type, konfig::kPathKey, ""));
  parameters.seconds = settings.readNumber(konfig::kIntervalSection, konfig::kIntervalKey,
                                           konfig::kDefaultIntervalMilliseconds) /
                       1000;
  return parameters;
}

void applyExportParameters(const ExportParameters& parameters, ExportTimer& timer,
                           Platform& platform) {
  SettingsFile settings(pathInDir(programDir(), konfig::kFileName), platform);
  const std::string type = stored(parameters.type, settings);
  // A type without a line format would have every cycle fail; it is not stored.
  if (const std::optional<std::string> refusal = exportTypeRefusal(type)) {
    throw std::runtime_error(*refusal);
  }
  const std::string path = stored(parameters.path, settings);
  const int32_t interval = parameters.seconds * 1000;
  // One rewrite: a cycle that reads Konfig.ini meanwhile sees the old settings or the new ones,
  // never the new type with the old path.
  settings.writeTexts({{konfig::kTypeSection, konfig::kTypeKey, type},
                       {type, konfig::kPathKey, path},
                       {konfig::kIntervalSection, konfig::kIntervalKey, std::to_string(interval)}});
  timer.setInterval(static_cast<uint32_t>(interval));
}

int intervalSecondsFrom(double number) {
  const double bounded = std::clamp(number, static_cast<double>(kIntervalSecondsMinimum),
                                    static_cast<double>(kIntervalSecondsMaximum));
  return static_cast<int>(std::lround(bounded));
}

}  // namespace punchvane
