/*
 * Builds the report's text; an empty failure text becomes a lone full stop, as back() needs a
 * character.
 */
#include "window/error_report_text.h"

namespace punchvane {

std::string errorReportText(std::string_view failureText) {
  std::string text(failureText);
  if (text.empty() || text.back() != '.') text += '.';
  text += "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
  return text;
}

}  // namespace punchvane
