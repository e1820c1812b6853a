// The names of the program's parts that its visible texts carry, as the sites' operators, their
// monitoring and their support staff have always seen them: a database failure begins with the
// connection's or a query's name ("MySQL50Connection1 : ...", "SQLQuery1 : Field not found ..."),
// a failed start-up's line in fehler.txt names the routine it failed in, and the parameter
// dialog's caption is its form's name. Searches, alert rules and instructions written for those
// texts keep working only if the texts stay byte for byte, whatever the code calls these parts
// now; this is the one place that holds them.
#pragma once

namespace punchvane::inherited {

inline constexpr const char* kConnectionName = "MySQL50Connection1";
inline constexpr const char* kExportQueryName = "SQLQuery1";
inline constexpr const char* kReexportQueryName = "SQLQuery2";
inline constexpr const char* kStartupFailurePrefix = "Fehler in der Routine onshow: ";
inline constexpr const char* kParameterDialogCaption = "Form2";

}  // namespace punchvane::inherited
