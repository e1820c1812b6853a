// The line order of this platform's collation (LineOrder over Platform::openCollation: the
// tailored ICU collator on Linux, Windows' own comparison on Windows) against the lines of
// line_order_cases.h, in the German locale and the root collation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_line_list.h"
#include "platform/line_order_cases.h"

namespace punchvane {
namespace {

using test::kLinesInOrder;

// The line's place among the distinct lines of the table.
std::vector<int> ranks() {
  std::vector<int> rank;
  for (const test::OrderedLine& entry : kLinesInOrder) {
    rank.push_back(rank.empty() ? 0 : rank.back() + (entry.equalsPrevious ? 0 : 1));
  }
  return rank;
}

std::string shown(std::string_view line) {
  std::string text = "\"";
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
    }
  }
  return text + "\"";
}

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Every pair of lines, both ways, by comparison and by sort key.
TEST(LineOrderCasesTest, EveryPairInTheOrderOfTheTable) {
  const std::vector<int> rank = ranks();
  for (const char* locale : {"de_DE", ""}) {
    const auto order = LineOrder::forLocale(locale, systemPlatform());
    for (size_t i = 0; i < std::size(kLinesInOrder); ++i) {
      const std::string_view a = kLinesInOrder[i].line;
      const std::string keyA = order->sortKey(a);
      for (size_t j = 0; j < std::size(kLinesInOrder); ++j) {
        const std::string_view b = kLinesInOrder[j].line;
        const int expected = sign(rank[i] - rank[j]);
        EXPECT_EQ(sign(order->compare(a, b)), expected)
            << shown(a) << " against " << shown(b) << " [locale \"" << locale << "\"]";
        EXPECT_EQ(sign(keyA.compare(order->sortKey(b))), expected)
            << "sort keys of " << shown(a) << " and " << shown(b) << " [locale \"" << locale
            << "\"]";
      }
    }
  }
}

}  // namespace
}  // namespace punchvane
