// The general error report: what the operator sees when a failure leaves an event handler.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "export/error_report_text.h"

namespace punchvane {

// Shows the report for `failure`: a message box with an error icon, titled kApplicationTitle,
// with the buttons OK and Cancel. OK returns to the caller; Cancel ends the program at once with
// exit code 1, without running destructors or handlers.
void reportError(const std::exception& failure);

// Shows a warning that needs no decision: a message box with a warning icon and an OK button,
// titled kApplicationTitle, that does not hold up the caller (the window goes on behind it). An
// installed hook receives it instead, like a report; its answer does not count.
void reportWarning(const std::string& text);

// Takes the place of the message box: receives the title and the text and returns true for OK,
// false for Cancel. An empty hook restores the message box. Returns the hook it replaces.
using ErrorReportHook = std::function<bool(const std::string& title, const std::string& text)>;
ErrorReportHook setErrorReportHook(ErrorReportHook hook);

// Runs an event handler; a std::exception leaving it goes to the report instead of the event loop.
template <typename Handler>
void runGuarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    reportError(failure);
  }
}

}  // namespace punchvane
