/*
 * Reads the export's settings from Konfig.ini into two structures: one for a cycle's type,
 * directory and time settings, the other for the pause between cycles. Each reader builds its own
 * SettingsFile, so no values are kept here between calls. The export type comes first, because its
 * text names the section that holds the path. Doubtful settings come back as warning texts beside
 * usable values, while a type without a line format is refused by a check the readers do not make
 * themselves.
 */
#include "settings/export_settings.h"

#include <algorithm>

#include "platform/path_names.h"
#include "settings/program_dir.h"
#include "settings/settings_file.h"
#include "util/ascii_case.h"
#include "util/integer_text.h"

namespace punchvane {

namespace {

// Control characters such as tabs count as blanks. The cast keeps bytes from 0x80 up, as in
// umlauts, from turning negative where char is signed and being trimmed too.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Where buchungen.txt goes, as the warnings end.
std::string destinationText(const ExportSettings& settings) {
  if (settings.exportDirSetting.empty()) {
    return settings_warning::kDestination + std::string(settings_warning::kProgramDir) +
           quoted(settings.exportDir);
  }
  return settings_warning::kDestination + quoted(settings.exportDir) + " (" +
         settings.exportDirSetting + ")";
}

// The sections that are surely not read as meant (settings_warning in the header).
std::vector<std::string> settingsWarnings(const SettingsFile& file,
                                          const ExportSettings& settings) {
  std::vector<std::string> warnings;
  const std::string destination = destinationText(settings);
  const std::vector<std::string> names = file.sectionNames();
  for (auto name = names.begin(); name != names.end(); ++name) {
    // The type's own section, found by the reads as the type is written.
    if (equalsIgnoringAsciiCase(*name, settings.exportType)) continue;
    // A section written twice is read, and told, once: where it stands first.
    if (std::any_of(names.begin(), name, [&](const std::string& earlier) {
          return equalsIgnoringAsciiCase(earlier, *name);
        })) {
      continue;
    }
    // Tested before the path check below, so a name with blanks is reported even when the type has
    // its own path.
    if (trimBlanks(*name) != *name) {
      warnings.push_back(settings_warning::kFile + ("[" + *name + "]") + settings_warning::kBlanks +
                         destination);
      continue;
    }
    // A path in another section matters only when the type names none: with [Kestrolan] Exportpfad
    // set, one in [XPlan] is normal and gives no warning.
    if (!settings.exportDirSetting.empty()) continue;
    const std::string otherPath = file.readText(*name, konfig::kPathKey, "");
    if (otherPath.empty()) continue;
    warnings.push_back(settings_warning::kFile + ("[" + settings.exportType + "]") +
                       settings_warning::kNoPath + "[" + *name + "]" +
                       settings_warning::kOtherPath + quoted(otherPath) + ")" + destination);
  }
  return warnings;
}

}  // namespace

ExportType parseExportType(std::string_view name) {
  name = trimBlanks(name);
  constexpr ExportType kTypes[] = {ExportType::Kestrolan, ExportType::GboDatacomp, ExportType::Sap,
                                   ExportType::XPlan};
  // Guards the count only. Types and names are paired by index, so a new type must take the same
  // place in both lists.
  static_assert(std::size(kTypes) == std::size(kExportTypeNames));
  for (size_t i = 0; i < std::size(kTypes); ++i) {
    if (equalsIgnoringAsciiCase(name, kExportTypeNames[i])) return kTypes[i];
  }
  return ExportType::Unknown;
}

bool hasLineFormat(ExportType type) {
  return type == ExportType::Kestrolan || type == ExportType::GboDatacomp ||
         type == ExportType::XPlan;
}

std::optional<std::string> exportTypeRefusal(std::string_view typeText) {
  // Empty text passes because readExportSettings() puts the default type in its place. "sap" is a
  // known type but is refused like an unknown name.
  if (trimBlanks(typeText).empty() || hasLineFormat(parseExportType(typeText))) return std::nullopt;
  return std::string("Export type in ") + konfig::kFileName + " [" + konfig::kTypeSection + "] " +
         konfig::kTypeKey + ": \"" + std::string(typeText) +
         "\" has no line format; use Kestrolan, GBODatacomp or XPlan";
}

ExportSettings readExportSettings(Platform& platform) {
  const SettingsFile file(pathInDir(programDir(), konfig::kFileName), platform);
  ExportSettings settings;
  settings.exportType = file.readText(konfig::kTypeSection, konfig::kTypeKey, "");
  settings.summerTime = file.readNumber(konfig::kSummerTimeSection, konfig::kSummerTimeKey, 0) == 1;
  settings.summerTimeByZone =
      file.readNumber(konfig::kSummerTimeSection, konfig::kSummerTimeByZoneKey, 0) == 1;
  settings.timeZone = file.readText(konfig::kSummerTimeSection, konfig::kTimeZoneKey, "");
  settings.fullScanHours = file.readNumber(konfig::kIntervalSection, konfig::kFullScanKey,
                                           konfig::kDefaultFullScanHours);
  // Must come before the type is parsed and the path is read, or the path would be looked up in a
  // section with an empty name.
  if (settings.exportType.empty()) settings.exportType = kDefaultExportType;
  settings.type = parseExportType(settings.exportType);
  settings.exportDir =
      withSystemSeparators(file.readText(settings.exportType, konfig::kPathKey, ""));
  if (settings.exportDir.empty()) {
    settings.exportDir = programDir();
  } else {
    // Set only when the file named a path; settingsWarnings() takes an empty text as the sign of
    // the fallback.
    settings.exportDirSetting = "[" + settings.exportType + "] " + std::string(konfig::kPathKey);
    // Relative to the program directory, as every other path of the settings, and not to
    // whatever working directory the program was started in.
    if (!isRootedPath(settings.exportDir)) {
      settings.exportDir = pathInDir(programDir(), settings.exportDir);
    }
  }
  // Comes last, as the warnings quote the final exportDir.
  settings.warnings = settingsWarnings(file, settings);
  return settings;
}

bool IntervalSetting::notANumber() const {
  int32_t value = 0;
  // A missing value is not an error here, so it gives the default without a warning.
  return text && !tryIntegerFromText(*text, value);
}

int32_t IntervalSetting::effective() const {
  // -5 gives 60000, 30 gives 1000 and 5000 stays 5000.
  if (notPositive()) return konfig::kDefaultIntervalMilliseconds;
  return tooShort() ? kMinimumIntervalMilliseconds : milliseconds;
}

std::string IntervalSetting::warning() const {
  const std::string setting = std::string(konfig::kFileName) + " [" + konfig::kIntervalSection +
                              "] " + konfig::kIntervalKey;
  if (notPositive()) {
    return setting + "=" + std::to_string(milliseconds) +
           " is no positive number of milliseconds; export cycles follow every " +
           std::to_string(effective()) + " ms";
  }
  // For a text such as "abc" milliseconds already holds the default, so neither range check
  // applies and the number printed is the one in use.
  if (notANumber()) {
    return setting + "=\"" + *text +
           "\" is not a number of milliseconds; export cycles follow every " +
           std::to_string(milliseconds) + " ms (the default)";
  }
  if (tooShort()) {
    return setting + "=" + std::to_string(milliseconds) +
           " is below 1000: the value is in milliseconds, not seconds; export cycles follow "
           "every " +
           std::to_string(effective()) + " ms";
  }
  return {};
}

IntervalSetting readIntervalSetting(Platform& platform) {
  const SettingsFile file(pathInDir(programDir(), konfig::kFileName), platform);
  IntervalSetting setting;
  // The raw text is kept beside the number because the number alone cannot tell a missing value
  // from an unreadable one.
  setting.text = file.readValue(konfig::kIntervalSection, konfig::kIntervalKey);
  setting.milliseconds = file.readNumber(konfig::kIntervalSection, konfig::kIntervalKey,
                                         konfig::kDefaultIntervalMilliseconds);
  return setting;
}

}  // namespace punchvane
