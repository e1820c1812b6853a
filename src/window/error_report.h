// The general error report and the warnings, as every window shows them: what the operator sees
// when a failure leaves an event handler. The texts and the decision are here; the boxes that
// show them are the window toolkit's (installErrorReportBoxes).
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "window/error_report_text.h"

namespace punchvane {

// The boxes of a window toolkit. askToGoOn shows a box with an error icon and the buttons OK and
// Cancel and returns true for OK; warn shows a box with a warning icon and OK that holds up
// neither the caller nor the window.
struct ErrorReportBoxes {
  std::function<bool(const std::string& title, const std::string& text)> askToGoOn;
  std::function<void(const std::string& title, const std::string& text)> warn;
};
// The toolkit's start installs its boxes before the first window (Qt's: ui/error_report.h,
// Win32's: winui/error_report.h). Without boxes and without a hook a report ends the program as
// Cancel does, and a warning goes unseen.
void installErrorReportBoxes(ErrorReportBoxes boxes);

// Shows the report for `failure` (errorReportText(failure.what()), titled kApplicationTitle).
// OK returns to the caller; Cancel ends the program at once with exit code 1, without running
// destructors or handlers.
void reportError(const std::exception& failure);

// Shows a warning that needs no decision, titled kApplicationTitle. An installed hook receives it
// instead, like a report; its answer does not count.
void reportWarning(const std::string& text);

// Takes the place of the boxes: receives the title and the text and returns true for OK, false
// for Cancel. An empty hook restores the boxes. Returns the hook it replaces.
using ErrorReportHook = std::function<bool(const std::string& title, const std::string& text)>;
ErrorReportHook setErrorReportHook(ErrorReportHook hook);

// Runs an event handler; a std::exception leaving it goes to the report instead of the event
// loop, which a C++ exception must never cross.
template <typename Handler>
void runGuarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    reportError(failure);
  }
}

// Makes what `make` returns (a toolkit's main window, as a pointer); a std::exception from it
// goes to the report, and the result is then empty.
template <typename Make>
auto makeReported(Make&& make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::exception& failure) {
    reportError(failure);
    return {};
  }
}

}  // namespace punchvane
