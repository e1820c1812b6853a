/*
 * Checks the conversion of text to a signed 32-bit integer through both of its entry points.
 * tryIntegerFromText answers true or false and fills an out-parameter, while integerFromText
 * returns the value or throws ConversionError. Each table row goes through both, so the two must
 * agree on what counts as an integer: optional leading blanks, an optional sign, an optional base
 * prefix, then digits up to the very end of the text.
 */
#include "util/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace punchvane {
namespace {

struct ValidCase {
  const char* label;
  std::string text;
  int32_t value;
};

TEST(IntegerText, ValidTextsGiveTheirValue) {
  // Prefixed numbers may use all 32 bits and wrap: $80000000 is 2147483648, which becomes
  // -2147483648, and $FFFFFFFF becomes -1, so a minus before it gives 1. The last two rows are
  // exactly 255 characters long, 254 + 1 and 253 + 2.
  const ValidCase cases[] = {
      {"plain decimal", "42", 42},
      {"leading space", " 42", 42},
      {"leading tabs and spaces", "\t \t42", 42},
      {"plus sign", "+42", 42},
      {"leading zero", "042", 42},
      {"dollar hexadecimal", "$2A", 42},
      {"0x hexadecimal", "0x2A", 42},
      {"0X hexadecimal", "0X2a", 42},
      {"x hexadecimal lower-case digits", "x2a", 42},
      {"X hexadecimal", "X2A", 42},
      {"binary", "%101", 5},
      {"octal", "&17", 15},
      {"minus zero", "-0", 0},
      {"negative decimal", "-42", -42},
      {"blanks before a sign and prefix", "  -$2A", -42},
      {"largest decimal", "2147483647", 2147483647},
      {"smallest decimal", "-2147483648", INT32_MIN},
      {"hexadecimal all ones is minus one", "$FFFFFFFF", -1},
      {"hexadecimal above the signed range wraps", "$80000000", INT32_MIN},
      {"minus before hexadecimal negates the wrapped value", "-$FFFFFFFF", 1},
      {"largest binary", "%" + std::string(32, '1'), -1},
      {"largest octal", "&37777777777", -1},
      {"255 characters", std::string(254, '0') + "7", 7},
      {"255 characters with leading blanks", std::string(253, ' ') + "-7", -7},
  };
  for (const ValidCase& c : cases) {
    // No row expects 12345, so a conversion that returns true without storing a value fails the
    // next check.
    int32_t value = 12345;
    EXPECT_TRUE(tryIntegerFromText(c.text, value)) << c.label;
    EXPECT_EQ(value, c.value) << c.label;
    EXPECT_EQ(integerFromText(c.text), c.value) << c.label;
  }
}

struct InvalidCase {
  const char* label;
  std::string text;
};

TEST(IntegerText, InvalidTextsRaiseConversionError) {
  // Decimal text gets no wrapping: 2147483648 is refused although $80000000 is accepted. The
  // length limit counts zeros and blanks too, so 255 of them plus one digit fail at 256
  // characters.
  const InvalidCase cases[] = {
      {"trailing space", "42 "},
      {"space between digits", "4 2"},
      {"decimal one above the limit", "2147483648"},
      {"decimal one below the limit", "-2147483649"},
      {"hexadecimal above 32 bits", "0x100000000"},
      {"empty", ""},
      {"blanks only", " \t "},
      {"minus alone", "-"},
      {"plus alone", "+"},
      {"0x alone", "0x"},
      {"dollar alone", "$"},
      {"percent alone", "%"},
      {"ampersand alone", "&"},
      {"two signs", "+-1"},
      {"blank after the sign", "- 1"},
      {"sign after the prefix", "$-1"},
      {"hexadecimal digit without prefix", "2A"},
      {"binary digit 2", "%102"},
      {"octal digit 8", "&18"},
      {"hexadecimal letter beyond F", "$1G"},
      {"decimal fraction", "1.5"},
      {"letter", "abc"},
      {"lower-case o", "o"},
      {"trailing tab", "1\t"},
      {"line feed before digits", "\n1"},
      {"256 characters", std::string(255, '0') + "7"},
      {"256 characters of blanks and a digit", std::string(255, ' ') + "7"},
  };
  for (const InvalidCase& c : cases) {
    int32_t value = 12345;
    EXPECT_FALSE(tryIntegerFromText(c.text, value)) << c.label;
    EXPECT_EQ(value, 12345) << c.label << ": value must stay untouched";
    EXPECT_THROW(integerFromText(c.text), ConversionError) << c.label;
  }
}

TEST(IntegerText, ErrorNamesTheText) {
  try {
    integerFromText("12a");
    // Reached only when nothing was thrown; without it the test would pass silently in that case.
    FAIL() << "no ConversionError raised";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(), "\"12a\" is an invalid integer");
  }
}

}  // namespace
}  // namespace punchvane
