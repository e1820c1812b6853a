// Windows only: the general error report of the native window: window/error_report.h, whose boxes
// are Windows message boxes (installed by useWin32ErrorReportBoxes).
#pragma once

#include "window/error_report.h"

namespace punchvane {

// Installs the toolkit's boxes (installErrorReportBoxes); the program's start calls it first.
void useWin32ErrorReportBoxes();

}  // namespace punchvane
