/*
 * Converts in one pass: blanks, sign and base prefix are consumed in that order, then the digits
 * build a 64-bit magnitude that is finally turned into 32 signed bits. tryIntegerFromText() holds
 * the whole rule and sets `value` only on success; integerFromText() turns its false into an
 * exception.
 */
#include "util/integer_text.h"

namespace punchvane {

bool tryIntegerFromText(std::string_view text, int32_t& value) {
  if (text.size() >= 256) return false;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < text.size()) {
    const char c = text[i];
    if (c == '$' || c == 'x' || c == 'X') {
      base = 16;
      ++i;
    } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      base = 16;
      i += 2;
    } else if (c == '%') {
      base = 2;
      ++i;
    } else if (c == '&') {
      base = 8;
      ++i;
    }
  }
  // Catches texts without digits, such as "", "-", "$" or "0x".
  if (i == text.size()) return false;

  // Decimal values may reach 2147483648 only as the magnitude of a negative number; the other
  // bases cover the full unsigned 32-bit range.
  const uint64_t limit = base == 10 ? (negative ? 2147483648ull : 2147483647ull) : 4294967295ull;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    // Letters pass the conversion above for every base, so "1f" in decimal and "%102" are refused
    // here.
    if (digit >= base) return false;
    magnitude = magnitude * base + digit;
    // Checking after each digit keeps the magnitude small enough that the next multiplication
    // cannot overflow 64 bits.
    if (magnitude > limit) return false;
  }
  // Two's complement for the non-decimal bases: $FFFFFFFF is -1; a "-" negates that result.
  uint32_t bits = static_cast<uint32_t>(magnitude);
  // Unsigned negation is defined for every value: for "-2147483648" the bits stay 0x80000000, the
  // lowest int32_t.
  if (negative) bits = 0u - bits;
  value = static_cast<int32_t>(bits);
  return true;
}

int32_t integerFromText(std::string_view text) {
  int32_t value = 0;
  if (!tryIntegerFromText(text, value)) {
    throw ConversionError("\"" + std::string(text) + "\" is an invalid integer");
  }
  return value;
}

}  // namespace punchvane
