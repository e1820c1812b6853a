// The integer text rule against a second, independently written reading of the same rule:
// integerFromText and tryIntegerFromText must agree with it on validity and value, and
// integerFromText may raise nothing but ConversionError.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "util/integer_text.h"

namespace {

std::optional<int32_t> referenceValue(std::string_view text) {
  if (text.size() >= 256) return std::nullopt;
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(first);

  bool negative = false;
  if (rest.front() == '+' || rest.front() == '-') {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  // "0x" before "x" and before plain decimal: "0x1A" is hexadecimal, "0" alone is decimal.
  struct Prefix {
    std::string_view text;
    int base;
  };
  static constexpr Prefix kPrefixes[] = {{"0x", 16}, {"0X", 16}, {"$", 16}, {"x", 16},
                                         {"X", 16},  {"%", 2},   {"&", 8}};
  int base = 10;
  for (const Prefix& prefix : kPrefixes) {
    if (rest.substr(0, prefix.text.size()) == prefix.text) {
      base = prefix.base;
      rest.remove_prefix(prefix.text.size());
      break;
    }
  }
  // from_chars takes no sign and no prefix of its own, so what is left must be digits only.
  if (rest.empty() || rest.front() == '+' || rest.front() == '-') return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;

  const uint64_t limit = base == 10 ? (negative ? 2147483648ull : 2147483647ull) : 4294967295ull;
  if (magnitude > limit) return std::nullopt;
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> expected = referenceValue(text);

  int32_t tried = 0;
  const bool valid = punchvane::tryIntegerFromText(text, tried);
  FUZZ_CHECK(valid == expected.has_value(), text);
  if (valid) FUZZ_CHECK(tried == *expected, text);

  bool raised = false;
  int32_t converted = 0;
  try {
    converted = punchvane::integerFromText(text);
  } catch (const punchvane::ConversionError&) {
    raised = true;
  }
  FUZZ_CHECK(raised == !valid, text);
  if (!raised) FUZZ_CHECK(converted == tried, text);
  return 0;
}
