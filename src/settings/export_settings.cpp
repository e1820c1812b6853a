#include "settings/export_settings.h"

#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "util/ascii_case.h"

namespace punchvane {

ExportType parseExportType(std::string_view name) {
  constexpr ExportType kTypes[] = {ExportType::Kestrolan, ExportType::GboDatacomp, ExportType::Sap,
                                   ExportType::XPlan};
  static_assert(std::size(kTypes) == std::size(kExportTypeNames));
  for (size_t i = 0; i < std::size(kTypes); ++i) {
    if (equalsIgnoringAsciiCase(name, kExportTypeNames[i])) return kTypes[i];
  }
  return ExportType::Unknown;
}

ExportSettings readExportSettings() {
  const SettingsFile file(pathInDir(programDir(), konfig::kFileName));
  ExportSettings settings;
  settings.exportType = file.readText(konfig::kTypeSection, konfig::kTypeKey, "");
  settings.summerTime = file.readNumber(konfig::kSummerTimeSection, konfig::kSummerTimeKey, 0) == 1;
  settings.summerTimeByZone =
      file.readNumber(konfig::kSummerTimeSection, konfig::kSummerTimeByZoneKey, 0) == 1;
  settings.timeZone = file.readText(konfig::kSummerTimeSection, konfig::kTimeZoneKey, "");
  if (settings.exportType.empty()) settings.exportType = kDefaultExportType;
  settings.type = parseExportType(settings.exportType);
  settings.exportDir = file.readText(settings.exportType, konfig::kPathKey, "");
  if (settings.exportDir.empty()) settings.exportDir = programDir();
  return settings;
}

int32_t readExportInterval() {
  const SettingsFile file(pathInDir(programDir(), konfig::kFileName));
  return file.readNumber(konfig::kIntervalSection, konfig::kIntervalKey,
                         konfig::kDefaultIntervalMilliseconds);
}

}  // namespace punchvane
