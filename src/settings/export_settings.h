// Konfig.ini: its sections and keys, the export type, and the settings that every export cycle
// reads from it. The one place that knows the file's layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
inline constexpr const char* kSummerTimeSection = "Sommerzeit";
inline constexpr const char* kSummerTimeKey = "aktiv";
inline constexpr const char* kSummerTimeByZoneKey = "automatisch";
inline constexpr const char* kTimeZoneKey = "Zeitzone";
}  // namespace konfig

// The export types, each with the line format it writes. SAP has no line format: each of its rows
// gives an empty line. A type name the program does not know writes empty lines as well.
enum class ExportType { Kestrolan, GboDatacomp, Sap, XPlan, Unknown };

// The type names in the order the parameter dialog offers them.
inline constexpr const char* kExportTypeNames[] = {"Kestrolan", "GBODatacomp", "SAP", "XPlan"};
inline constexpr const char* kDefaultExportType = "Kestrolan";

// The type a name stands for, with A-Z taken as equal to a-z ("gbodatacomp" is GBODatacomp).
ExportType parseExportType(std::string_view name);

// The settings of one export cycle, with their fallbacks applied.
struct ExportSettings {
  std::string exportType;                   // "Exporttyp"/"Typ" as written; "Kestrolan" when empty
  ExportType type = ExportType::Kestrolan;  // exportType parsed
  std::string exportDir;                    // "<exportType>"/"Exportpfad"; programDir when empty
  bool summerTime = false;                  // "Sommerzeit"/"aktiv" reads as exactly 1
  // "Sommerzeit"/"automatisch" reads as exactly 1: each booking is corrected by its own date in
  // the zone below, and summerTime does not count.
  bool summerTimeByZone = false;
  std::string timeZone;  // "Sommerzeit"/"Zeitzone"; empty for the system's own zone
};

// Reads ExportSettings from Konfig.ini in programDir.
ExportSettings readExportSettings();

// The export interval in milliseconds as Konfig.ini in programDir gives it ("ExportIntervall"/
// "Intervall", 60000 when missing), read as a number and not checked.
int32_t readExportInterval();

}  // namespace punchvane
