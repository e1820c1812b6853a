/*
 * Pins down the collation that sorts export lines and the sorted, duplicate-free list built on it.
 * The first tests take a LineOrder, by locale name or from the environment, and hold its compare
 * and sortKey results to the same tables. The later ones feed lines through add into an
 * ExportLineList and read them back with lines, so a change in the order shows up in both groups.
 * Lines are Windows-1252 bytes, which is why umlauts appear as single escapes such as \xE4.
 */
#include "export/export_line_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace punchvane {
namespace {

using namespace std::string_literals;

// A GBODatacomp line for `badge` at a fixed time.
std::string gboLine(int badge) {
  // The badge number is not padded, so lines for badges 1 and 10 differ in length and first differ
  // right after the "1", where one has "<" and the other "0". The order tests build on that spot.
  return "<P>" + std::to_string(badge) +
         "</P><A>00000000000001</A><K>00000000</K><D>26.10.12</D><Z>14:05:09</Z>";
}

// The ICU locales the order is checked under: German and the root collation that the C and
// POSIX locales use.
const char* const kLocales[] = {"de_DE", ""};

TEST(LineOrderTest, OrderedPairs) {
  struct Case {
    const char* label;
    std::string lower;
    std::string higher;
  };
  // Each pair must hold strictly. For badges 1 and 10 the deciding characters are "<" and "0":
  // punctuation sorts before digits, so badge 1 comes first, although the byte 0x3C is above 0x30.
  // Badge 10 comes before badge 2 because "1" is below "2"; numbers are not read as values.
  const Case cases[] = {
      {"empty line before a blank", "", " "},
      {"empty line before punctuation", "", "<"},
      {"empty line before a digit", "", "0"},
      {"empty line before a letter", "", "a"},
      {"blank before a digit", " ", "0"},
      {"hyphen before a digit", "-", "0"},
      {"angle bracket before a digit", "<", "0"},
      {"colon before a digit", ":", "9"},
      {"euro sign (Windows-1252 0x80) before a digit", "\x80", "0"},
      {"digit before a lower-case letter", "9", "a"},
      {"digit before an upper-case letter", "9", "A"},
      {"letters alphabetical across case", "a", "B"},
      {"letters alphabetical across case, reversed", "A", "b"},
      {"a-umlaut (Windows-1252 0xE4) after a", "a", "\xE4"},
      {"a-umlaut before b", "\xE4", "b"},
      {"accent is a difference", "e", "\xE9"},
      {"shorter prefix first", "ab", "abc"},
      {"blank inside a line counts", "a b", "ab"},
      {"numbers compare character by character", "10", "2"},
      {"GBODatacomp badge 1 before badge 10", gboLine(1), gboLine(10)},
      {"GBODatacomp badge 10 before badge 2", gboLine(10), gboLine(2)},
      {"GBODatacomp badge 1 before badge 2", gboLine(1), gboLine(2)},
      {"Kestrolan lines by date", "12-10-26 10:00  0042 01 0000000000",
       "12-11-05 07:03  0042 01 0000000000"},
  };
  for (const char* locale : kLocales) {
    const auto order = LineOrder::forLocale(locale, systemPlatform());
    for (const Case& c : cases) {
      const std::string label = std::string(c.label) + " [locale \"" + locale + "\"]";
      // Both directions are checked, so a compare that ignored the order of its arguments would
      // fail. The sort keys must give the same answer under plain comparison, or the two ways of
      // ordering lines would disagree.
      EXPECT_LT(order->compare(c.lower, c.higher), 0) << label;
      EXPECT_GT(order->compare(c.higher, c.lower), 0) << label;
      EXPECT_LT(order->sortKey(c.lower), order->sortKey(c.higher)) << label;
    }
  }
}

TEST(LineOrderTest, EqualPairs) {
  struct Case {
    const char* label;
    std::string a;
    std::string b;
  };
  const Case cases[] = {
      {"same line", "abc", "abc"},
      {"letter case", "abc", "ABC"},
      {"mixed case", "Buchung", "bUCHUNG"},
      {"umlaut case (Windows-1252 0xC4, 0xE4)", "\xC4", "\xE4"},
      {"GBODatacomp tags in lower case", gboLine(7),
       "<p>7</p><a>00000000000001</a><k>00000000</k>"
       "<d>26.10.12</d><z>14:05:09</z>"},
  };
  for (const char* locale : kLocales) {
    const auto order = LineOrder::forLocale(locale, systemPlatform());
    for (const Case& c : cases) {
      const std::string label = std::string(c.label) + " [locale \"" + locale + "\"]";
      // Equal means a compare result of exactly 0 and identical sort keys. Keys that differed in
      // letter case alone would make two lines distinct by key that compare treats as one.
      EXPECT_EQ(order->compare(c.a, c.b), 0) << label;
      EXPECT_EQ(order->sortKey(c.a), order->sortKey(c.b)) << label;
    }
  }
}

// The locale variables are set for each case and put back after it.
TEST(UserLocaleTest, EveryLocaleSettingKeepsTheProperties) {
  struct Case {
    const char* label;
    // An empty optional stands for a variable that is not set, which is a different case from one
    // set to the empty string.
    std::optional<std::string> lcAll, lcCollate, lang;
  };
  const Case cases[] = {
      {"C", "C", std::nullopt, std::nullopt},
      {"POSIX", "POSIX", std::nullopt, std::nullopt},
      {"C.UTF-8", "C.UTF-8", std::nullopt, std::nullopt},
      {"nothing set", std::nullopt, std::nullopt, std::nullopt},
      {"empty LC_ALL falls through to LANG", "", std::nullopt, "C"},
      {"German with encoding and modifier", "de_DE.UTF-8@euro", std::nullopt, std::nullopt},
      {"LC_COLLATE", std::nullopt, "de_DE.UTF-8", "C"},
      {"LANG alone", std::nullopt, std::nullopt, "de_DE.UTF-8"},
  };
  for (const Case& c : cases) {
    // The three guards are named locals because they must outlive the forUserLocale call below; as
    // temporaries they would end before the locale is looked up.
    const test::ScopedEnvironment lcAll("LC_ALL", c.lcAll);
    const test::ScopedEnvironment lcCollate("LC_COLLATE", c.lcCollate);
    const test::ScopedEnvironment lang("LANG", c.lang);
    const auto order = LineOrder::forUserLocale(systemPlatform());
    // Code-point order (ICU's en_US_POSIX) would fail every one of these.
    EXPECT_EQ(order->compare("abc", "ABC"), 0) << c.label;
    // By byte value "B" (0x42) would come before "a" (0x61), and \xE4 would come after "b" (0x62),
    // so these checks tell alphabetical order from byte order.
    EXPECT_LT(order->compare("a", "B"), 0) << c.label;
    EXPECT_LT(order->compare(gboLine(1), gboLine(10)), 0) << c.label;
    EXPECT_LT(order->compare("a", "\xE4"), 0) << c.label;
    EXPECT_LT(order->compare("\xE4", "b"), 0) << c.label;
  }
}

ExportLineList germanList() {
  return ExportLineList(LineOrder::forLocale("de_DE", systemPlatform()));
}

// Eight adds leave six lines: "ZETA" equals "zeta" and the second empty line equals the first, so
// both return false. The empty line is a line like the others and sorts lowest.
TEST(ExportLineListTest, KeepsLinesInOrderWithoutEqualOnes) {
  ExportLineList list = germanList();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.add(gboLine(2)));
  EXPECT_TRUE(list.add("zeta"));
  EXPECT_TRUE(list.add(gboLine(10)));
  EXPECT_TRUE(list.add(""));
  EXPECT_TRUE(list.add(gboLine(1)));
  EXPECT_FALSE(list.add("ZETA"));
  EXPECT_FALSE(list.add(""));
  EXPECT_TRUE(list.add("Alpha"));

  EXPECT_EQ(list.size(), 6u);
  EXPECT_EQ(list.lines(),
            (std::vector<std::string>{"", gboLine(1), gboLine(10), gboLine(2), "Alpha", "zeta"}));
}

TEST(ExportLineListTest, FirstAddedOfEqualLinesStays) {
  ExportLineList list = germanList();
  list.add("<P>1</P>new");
  list.add("b");
  // A refused line must not overwrite the stored one, so the result still has the upper-case tags
  // and "new".
  EXPECT_FALSE(list.add("<p>1</p>NEW"));
  EXPECT_FALSE(list.add("B"));
  EXPECT_EQ(list.lines(), (std::vector<std::string>{"<P>1</P>new", "b"}));
}

TEST(ExportLineListTest, LineBytesAreNeverChanged) {
  ExportLineList list = germanList();
  // The byte order mark is a literal of its own because a hex escape would take the "f" of "first"
  // as a further digit. The s suffix keeps the bytes after the embedded zero, where a plain C
  // string would end.
  const std::vector<std::string> odd = {
      "\xEF\xBB\xBF"
      "first",
      "tab\there", "\x81\x8D\x8F\x90\x9D undefined", "\xE4\xF6\xFC\xDF", "zero\0byte"s};
  // Besides storing the lines, this requires that no two of them count as equal under the order.
  for (const std::string& line : odd) ASSERT_TRUE(list.add(line)) << line;
  std::vector<std::string> lines = list.lines();
  // Both sides are sorted by bytes, so the test checks content alone and does not depend on where
  // the collation places these lines.
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected = odd;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

TEST(ExportLineListTest, RemoveFirstTakesTheLowestLine) {
  ExportLineList list = germanList();
  for (const char* line : {"c", "a", "d", "b"}) list.add(line);
  list.removeFirst();
  EXPECT_EQ(list.lines(), (std::vector<std::string>{"b", "c", "d"}));
  list.removeFirst();
  list.removeFirst();
  // "a" was removed earlier and is accepted again: the list compares with the lines it still
  // holds, here just "d", and not with those it has dropped.
  EXPECT_TRUE(list.add("a"));
  EXPECT_TRUE(list.add("e"));
  EXPECT_EQ(list.lines(), (std::vector<std::string>{"a", "d", "e"}));
}

// Lines read back from a file written in the line order arrive ascending, so the list has a
// shortcut for them; every arrival order must give the same list.
TEST(ExportLineListTest, ArrivalOrderDoesNotChangeTheResult) {
  std::vector<std::string> ascending;
  for (int badge = 1; badge <= 1500; ++badge) ascending.push_back(gboLine(badge));
  const auto order = LineOrder::forLocale("de_DE", systemPlatform());
  // Ascending means the line order, not the badge number: the sequence starts 1, 10, 100, 1000,
  // 1001.
  std::sort(ascending.begin(), ascending.end(),
            [&](const std::string& a, const std::string& b) { return order->compare(a, b) < 0; });

  std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
  std::vector<std::string> interleaved;
  for (size_t i = 0; i < ascending.size(); i += 2) interleaved.push_back(ascending[i]);
  // Apart from the last, each of these lines belongs between two that are already in the list.
  for (size_t i = 1; i < ascending.size(); i += 2) interleaved.push_back(ascending[i]);
  std::vector<std::string> shuffled = ascending;
  std::srand(42);
  // Swaps each position with a random one at or below it, so the result is a permutation and no
  // line is lost or doubled. The fixed seed makes runs repeatable.
  for (size_t i = shuffled.size() - 1; i > 0; --i) {
    std::swap(shuffled[i], shuffled[static_cast<size_t>(std::rand()) % (i + 1)]);
  }

  struct Case {
    const char* label;
    const std::vector<std::string>* lines;
  };
  const Case cases[] = {{"ascending", &ascending},
                        {"descending", &descending},
                        {"interleaved", &interleaved},
                        {"shuffled", &shuffled}};
  for (const Case& c : cases) {
    ExportLineList list(order);
    size_t added = 0;
    // add returns a bool, so the sum counts the accepted lines.
    for (const std::string& line : *c.lines) added += list.add(line);
    EXPECT_EQ(added, ascending.size()) << c.label;
    // A second pass in the same order finds every line already there.
    size_t addedAgain = 0;
    for (const std::string& line : *c.lines) addedAgain += list.add(line);
    EXPECT_EQ(addedAgain, 0u) << c.label;
    EXPECT_EQ(list.lines(), ascending) << c.label;
  }
}

TEST(ExportLineListTest, EqualLineRightAfterTheLastAddedIsFound) {
  ExportLineList list = germanList();
  list.add("b");
  list.add("d");
  list.add("a");
  // "B" sorts right after the last added "a" and equals the "b" found there.
  EXPECT_FALSE(list.add("B"));
  // The refused "B" must leave the list able to place the next line, here between "b" and "d".
  EXPECT_TRUE(list.add("c"));
  EXPECT_EQ(list.lines(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(ExportLineListTest, MovedListKeepsItsLines) {
  ExportLineList list = germanList();
  list.add("x");
  list.add("y");
  ExportLineList moved(std::move(list));
  EXPECT_EQ(moved.lines(), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(moved.add("w"));
  ExportLineList assigned = germanList();
  // The target already has an order of its own. After the assignment it must hold the moved lines,
  // including the "w" added after the first move, and still have a usable order.
  assigned = std::move(moved);
  EXPECT_EQ(assigned.lines(), (std::vector<std::string>{"w", "x", "y"}));
  EXPECT_EQ(assigned.order().compare("a", "A"), 0);
}

}  // namespace
}  // namespace punchvane
