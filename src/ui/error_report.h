// The general error report of the Qt window: window/error_report.h, whose boxes are Qt's message
// boxes (installed by useQtErrorReportBoxes).
#pragma once

#include "window/error_report.h"

namespace punchvane {

// Installs the toolkit's boxes (installErrorReportBoxes); the program's start calls it first.
void useQtErrorReportBoxes();

}  // namespace punchvane
