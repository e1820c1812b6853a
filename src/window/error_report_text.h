// The texts of the general error report, which every window shows when a failure leaves one of
// its handlers.
#pragma once

#include <string>
#include <string_view>

namespace punchvane {

// The application title: the report's title and the name the program is known by.
inline constexpr const char* kApplicationTitle = "Punchvane";

// The report's text for a failure text: the text (a full stop added when it does not end with
// one), an empty line and the two lines that explain the buttons.
std::string errorReportText(std::string_view failureText);

}  // namespace punchvane
