// The seconds field's rule, the same in every window: what a typed text stands for.

#include "window/typed_seconds.h"

#include <gtest/gtest.h>

namespace punchvane {
namespace {

// Checks how typedSeconds and typedNumber read a text with a given decimal separator. The table
// passes 60 as the previous value, so 60 means that the text was refused, while 10 and 360000 mean
// that a number was read and held to the range. The point and the given separator both mark
// decimals, but not together: `1.000,6` gives 60.
TEST(TypedSecondsTest, TypedTextIsRoundedAndHeldToTheRangeOrKeepsThePreviousValue) {
  // The Arabic separator's text is split into two literals because a 6 right after \xAB would be
  // read as part of the hex escape.
  const struct {
    const char* label;
    const char* typed;
    const char* separator;
    int seconds;
  } cases[] = {
      {"whole number", "75", ",", 75},
      {"blanks around it", " \t75 ", ",", 75},
      {"plus sign", "+75", ",", 75},
      {"C fraction rounded up", "12.6", ",", 13},
      {"C fraction rounded down", "12.4", ".", 12},
      {"half rounded away from zero", "12.5", ",", 13},
      {"user's decimal comma", "12,6", ",", 13},
      {"comma where the user's separator is the point", "12,6", ".", 60},
      {"comma beside a point", "1.000,6", ",", 60},
      {"separator of more than one byte",
       "20\xD9\xAB"
       "6",
       "\xD9\xAB", 21},
      {"exponent", "1e2", ",", 100},
      {"below the range", "5", ",", 10},
      {"negative", "-3", ",", 10},
      {"above the range", "400000", ",", 360000},
      {"not a number", "abc", ",", 60},
      {"number followed by text", "12abc", ",", 60},
      {"two signs", "+-3", ",", 60},
      {"empty", "", ",", 60},
      {"only blanks", "   ", ",", 60},
      {"infinite", "inf", ",", 60},
      {"not a number by name", "nan", ",", 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typedSeconds(c.typed, c.separator, 60), c.seconds) << c.label;
  }
}

TEST(TypedSecondsTest, TypedNumberKeepsTheFraction) {
  EXPECT_EQ(typedNumber("20,25", ","), 20.25);
  EXPECT_EQ(typedNumber("20.25", ","), 20.25);
  EXPECT_EQ(typedNumber("x", ","), std::nullopt);
}

}  // namespace
}  // namespace punchvane
