#include "window/typed_seconds.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "window/export_parameters.h"

namespace punchvane {

namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<double> cNumber(std::string_view text) {
  // from_chars takes no plus sign; a typed one stands for the number itself.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  double number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop != end || !std::isfinite(number)) return std::nullopt;
  return number;
}

}  // namespace

std::optional<double> typedNumber(std::string_view text, std::string_view decimalSeparator) {
  text = trimmed(text);
  if (std::optional<double> number = cNumber(text)) return number;
  if (decimalSeparator.empty() || decimalSeparator == ".") return std::nullopt;
  // With the user's separator the point is no decimal separator: "1.5" was taken above, and
  // "1.000,5" (a thousands point) is not a number here.
  if (text.find('.') != std::string_view::npos) return std::nullopt;
  const size_t at = text.find(decimalSeparator);
  if (at == std::string_view::npos) return std::nullopt;
  std::string local(text.substr(0, at));
  local += '.';
  local += text.substr(at + decimalSeparator.size());
  return cNumber(local);
}

int typedSeconds(std::string_view text, std::string_view decimalSeparator, int previous) {
  const std::optional<double> number = typedNumber(text, decimalSeparator);
  if (!number) return previous;
  return intervalSecondsFrom(*number);
}

}  // namespace punchvane
