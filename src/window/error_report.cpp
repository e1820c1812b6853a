/*
 * Passes failures and warnings to an installed hook or, without one, to the toolkit's boxes. Both
 * are kept for the whole process, and nothing here locks them.
 */
#include "window/error_report.h"

#include <cstdlib>
#include <utility>

namespace punchvane {

namespace {

// A local static is built on first use, so a hook can be set even while other globals are still
// being initialised.
ErrorReportHook& installedHook() {
  static ErrorReportHook hook;
  return hook;
}

ErrorReportBoxes& installedBoxes() {
  static ErrorReportBoxes boxes;
  return boxes;
}

}  // namespace

void installErrorReportBoxes(ErrorReportBoxes boxes) { installedBoxes() = std::move(boxes); }

void reportError(const std::exception& failure) {
  const std::string text = errorReportText(failure.what());
  const ErrorReportHook& hook = installedHook();
  const ErrorReportBoxes& boxes = installedBoxes();
  bool ignore = false;
  if (hook) {
    ignore = hook(kApplicationTitle, text);
  } else if (boxes.askToGoOn) {
    ignore = boxes.askToGoOn(kApplicationTitle, text);
  }
  // Whatever state the failure left behind must not reach a file or the database on the way out.
  if (!ignore) std::_Exit(EXIT_FAILURE);
}

void reportWarning(const std::string& text) {
  if (const ErrorReportHook& hook = installedHook()) {
    hook(kApplicationTitle, text);
    return;
  }
  if (const ErrorReportBoxes& boxes = installedBoxes(); boxes.warn) {
    boxes.warn(kApplicationTitle, text);
  }
}

// The previous hook is handed back so that the caller can reinstall it afterwards.
ErrorReportHook setErrorReportHook(ErrorReportHook hook) {
  return std::exchange(installedHook(), std::move(hook));
}

}  // namespace punchvane
