// The one conversion from text to a 32-bit integer that the export uses for badge numbers,
// booking types and work codes, and that the settings file uses for its numbers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace punchvane {

// Raised when a text is not a valid integer. It is a failure kind of its own: the export cycle
// catches it per row and lets every other failure end the cycle.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const std::string& text) : std::runtime_error(text) {}
};

// Reads `text` as a 32-bit signed integer:
//   blanks (spaces, tabs), an optional sign, an optional base prefix ("$", "x", "X", "0x", "0X"
//   hexadecimal, "%" binary, "&" octal), then one or more digits of that base and nothing after.
// Decimal values must lie in the 32-bit signed range; hexadecimal, binary and octal values may go
// up to 4294967295 and are taken as two's complement. Texts of 256 characters or more are invalid.
// Raises ConversionError for every invalid text.
int32_t integerFromText(std::string_view text);

// Same rule, without raising.
bool tryIntegerFromText(std::string_view text, int32_t& value);

}  // namespace punchvane
