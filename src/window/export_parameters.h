// What the parameter dialog shows and applies, without the dialog: the export type, the export
// directory kept for that type and the export interval, and the checks before they are stored.
// Any window toolkit's dialog draws its fields over these.
#pragma once

#include <string>

#include "platform/platform.h"
#include "window/export_timer.h"

namespace punchvane {

// The range of the interval field, in whole seconds.
inline constexpr int kIntervalSecondsMinimum = 10;
inline constexpr int kIntervalSecondsMaximum = 360000;

// Texts in UTF-8, as a dialog shows them; Konfig.ini holds them in Windows-1252, or in UTF-8 when
// the file is UTF-8 (SettingsFile::utf8(); its byte order mark stays).
struct ExportParameters {
  std::string type;
  std::string path;  // the Exportpfad of `type`
  int seconds = 0;   // the interval in whole seconds, as stored (not held to the field's range)
};

// Reads the three from Konfig.ini in programDir (an interval that is missing or not a number
// counts as the default, 60 s).
ExportParameters readExportParameters(Platform& platform);

// Stores the three in Konfig.ini in programDir and sets the interval on `timer`; `seconds` lies
// within the field's range. Raises before anything is written for a text that Windows-1252 cannot
// hold when Konfig.ini is not UTF-8 ("The text "<text>" holds
// characters that Konfig.ini cannot store (Windows-1252)") and for a type without a line format
// (exportTypeRefusal's text), with which every cycle would fail.
void applyExportParameters(const ExportParameters& parameters, ExportTimer& timer,
                           Platform& platform);

// A number typed into the interval field as the whole seconds it stands for: rounded, and held to
// the field's range.
int intervalSecondsFrom(double number);

}  // namespace punchvane
