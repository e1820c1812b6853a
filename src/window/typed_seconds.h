// The rule of the parameter dialog's seconds field, which every window's field follows: what a
// typed text stands for, given the user's decimal separator.
#pragma once

#include <optional>
#include <string_view>

namespace punchvane {

// A typed text as a number: blanks around it ignored, in the C form ("12.5", "1e3", "+7") or
// with `decimalSeparator` (UTF-8, the user's regional setting, e.g. ",") in the place of the
// point ("12,5"). Nothing for any other text, an empty one, and one that is not finite.
std::optional<double> typedNumber(std::string_view text, std::string_view decimalSeparator);

// The seconds a typed text stands for: its number rounded and held to the field's range
// (intervalSecondsFrom); `previous` when it is not a number.
int typedSeconds(std::string_view text, std::string_view decimalSeparator, int previous);

}  // namespace punchvane
