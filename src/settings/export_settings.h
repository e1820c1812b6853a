// Konfig.ini: its sections and keys, the export type, and the settings that every export cycle
// reads from it. The one place that knows the file's layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace punchvane {

// The names in Konfig.ini. Section and key names match with A-Z taken as equal to a-z.
namespace konfig {
inline constexpr const char* kFileName = "Konfig.ini";
inline constexpr const char* kTypeSection = "Exporttyp";
inline constexpr const char* kTypeKey = "Typ";
// The export directory is kept per type: in the section named like the type.
inline constexpr const char* kPathKey = "Exportpfad";
inline constexpr const char* kIntervalSection = "ExportIntervall";
inline constexpr const char* kIntervalKey = "Intervall";
inline constexpr int32_t kDefaultIntervalMilliseconds = 60000;
// Hours between the export cycles that read the whole of checkinout (read_position.h); 0 or
// below: every cycle does.
inline constexpr const char* kFullScanKey = "Vollabgleich";
inline constexpr int32_t kDefaultFullScanHours = 24;
inline constexpr const char* kSummerTimeSection = "Sommerzeit";
inline constexpr const char* kSummerTimeKey = "aktiv";
inline constexpr const char* kSummerTimeByZoneKey = "automatisch";
inline constexpr const char* kTimeZoneKey = "Zeitzone";
}  // namespace konfig

// The export types, each with the line format it writes. SAP has no line format, and neither has
// a type name the program does not know: no export cycle runs for them (exportTypeRefusal).
enum class ExportType { Kestrolan, GboDatacomp, Sap, XPlan, Unknown };

// The type names in the order the parameter dialog offers them.
inline constexpr const char* kExportTypeNames[] = {"Kestrolan", "GBODatacomp", "SAP", "XPlan"};
inline constexpr const char* kDefaultExportType = "Kestrolan";

// The type a name stands for, blanks around it ignored and A-Z taken as equal to a-z
// ("gbodatacomp" is GBODatacomp).
ExportType parseExportType(std::string_view name);

// Whether the type has a line format, so that bookings can be exported with it.
bool hasLineFormat(ExportType type);

// The refusal of a "Exporttyp"/"Typ" text without a line format (SAP, or a name the program does
// not know), naming the file, section and key, the value and the types that work:
//   Export type in Konfig.ini [Exporttyp] Typ: "SAP" has no line format; use Kestrolan,
//   GBODatacomp or XPlan
// std::nullopt for a type with a line format and for the empty text, which stands for Kestrolan.
std::optional<std::string> exportTypeRefusal(std::string_view typeText);

// The settings of one export cycle, with their fallbacks applied.
struct ExportSettings {
  std::string exportType;                   // "Exporttyp"/"Typ" as written; "Kestrolan" when empty
  ExportType type = ExportType::Kestrolan;  // exportType parsed
  // "<exportType>"/"Exportpfad", a relative path taken from programDir; programDir when empty.
  std::string exportDir;
  // The setting that named exportDir ("[Kestrolan] Exportpfad"), for failure texts; empty when
  // exportDir is the programDir fallback.
  std::string exportDirSetting;
  bool summerTime = false;  // "Sommerzeit"/"aktiv" reads as exactly 1
  // "Sommerzeit"/"automatisch" reads as exactly 1: each booking is corrected by its own date in
  // the zone below, and summerTime does not count.
  bool summerTimeByZone = false;
  std::string timeZone;  // "Sommerzeit"/"Zeitzone"; empty for the system's own zone
  // "ExportIntervall"/"Vollabgleich": hours between cycles that read the whole table; the default
  // when missing or not a number, 0 or below for every cycle.
  int32_t fullScanHours = konfig::kDefaultFullScanHours;
  // Settings that are read, yet surely not as meant, each naming what it saw and where
  // buchungen.txt goes (settingsWarnings); none for settings as meant.
  std::vector<std::string> warnings;
};

// Reads ExportSettings from Konfig.ini in programDir, through `platform`. Raises the settings
// file's text when Konfig.ini exists but cannot be read.
ExportSettings readExportSettings(Platform& platform);

// The words of the warnings in ExportSettings::warnings:
//   - the type's section holds no Exportpfad (or an empty one) while another section holds one:
//       Konfig.ini: [XPlan] has no Exportpfad, but [Kestrolan] has one ("/srv/lohn");
//       buchungen.txt goes to the program directory "/var/lib/punchvane/"
//   - a section whose name has blanks around it, which no read finds (unless the type is written
//     with the same blanks):
//       Konfig.ini: [ Kestrolan ] is not read, as the blanks around its name are part of it;
//       buchungen.txt goes to the program directory "/var/lib/punchvane/"
// Where buchungen.txt goes reads `"/srv/lohn" ([Kestrolan] Exportpfad)` when a setting named it.
namespace settings_warning {
inline constexpr const char* kFile = "Konfig.ini: ";
inline constexpr const char* kNoPath = " has no Exportpfad, but ";
inline constexpr const char* kOtherPath = " has one (";
inline constexpr const char* kBlanks = " is not read, as the blanks around its name are part of it";
inline constexpr const char* kDestination = "; buchungen.txt goes to ";
inline constexpr const char* kProgramDir = "the program directory ";
}  // namespace settings_warning

// Intervals below this many milliseconds were meant as seconds; they are raised to it.
inline constexpr int32_t kMinimumIntervalMilliseconds = 1000;

// "ExportIntervall"/"Intervall" of Konfig.ini as written and as the programs take it: the window's
// export timer and the service wait effective() milliseconds between cycles.
struct IntervalSetting {
  std::optional<std::string> text;  // the value as written; std::nullopt when missing
  // The number; the default of 60000 when the value is missing or is not a number.
  int32_t milliseconds = konfig::kDefaultIntervalMilliseconds;

  // The value is there but is not a number (the empty text included).
  bool notANumber() const;
  // 0 or below: no pause between cycles, or, taken unsigned as a timer would, weeks between them.
  bool notPositive() const { return milliseconds <= 0; }
  // From 1 to 999: surely meant as seconds.
  bool tooShort() const { return milliseconds > 0 && milliseconds < kMinimumIntervalMilliseconds; }
  // The milliseconds between cycles: the default for a value of 0 or below, a too short value
  // raised to kMinimumIntervalMilliseconds, any other as it is.
  int32_t effective() const;
  // The warning for a value that is not a number, not positive or too short, naming the setting
  // and saying what the programs do instead; empty for any other value.
  std::string warning() const;
};

// Reads IntervalSetting from Konfig.ini in programDir, through `platform`. Raises the settings
// file's text when Konfig.ini exists but cannot be read.
IntervalSetting readIntervalSetting(Platform& platform);

}  // namespace punchvane
