// The captions of the program's windows, which every window toolkit's window shows byte for byte:
// the main window's and the parameter dialog's. The run button's captions are RunControl's
// (run_control.h), the parameter dialog's title is inherited::kParameterDialogCaption, and the
// error report's title is kApplicationTitle (error_report_text.h).
#pragma once

namespace punchvane {

namespace mainWindowCaptions {
inline constexpr const char* kTitle = "Kestrolan Punchvane";
inline constexpr const char* kParameter = "Parameter";            // parameterButton
inline constexpr const char* kEnd = "Ende";                       // endButton
inline constexpr const char* kVersion = "V: " PUNCHVANE_VERSION;  // versionLabel
}  // namespace mainWindowCaptions

namespace parameterDialogCaptions {
inline constexpr const char* kApply = "Übernehmen";                  // applyButton
inline constexpr const char* kCancel = "Abbruch";                    // cancelButton
inline constexpr const char* kType = "Exporttyp";                    // typeLabel
inline constexpr const char* kPath = "Exportpfad";                   // pathLabel
inline constexpr const char* kInterval = "Intervall";                // intervalLabel
inline constexpr const char* kSeconds = "Sekunden (Standard = 60)";  // secondsLabel
}  // namespace parameterDialogCaptions

}  // namespace punchvane
