// Windows only: the general error report and the warnings of the native window, as the Qt
// window shows them (ui/error_report.h there): the same titles, texts and buttons.
#pragma once

#include <exception>
#include <string>

#include "export/error_report_text.h"

namespace punchvane {

// A message box with an error icon, titled kApplicationTitle, with the buttons OK and Cancel over
// errorReportText(failure.what()). OK returns to the caller; Cancel ends the program at once with
// exit code 1, without running destructors or handlers.
void reportError(const std::exception& failure);

// A warning that needs no decision: a message box with a warning icon and OK, titled
// kApplicationTitle, on a thread of its own, so that it holds up neither the caller nor the
// window; it does not keep the program alive once the main window has closed.
void reportWarning(const std::string& text);

// Runs an event handler; a std::exception leaving it goes to the report instead of the message
// loop, which a C++ exception must never cross.
template <typename Handler>
void runGuarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    reportError(failure);
  }
}

}  // namespace punchvane
