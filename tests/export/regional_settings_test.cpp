/*
 * Checks how a date and time become text under given regional settings, and how those settings are
 * read from the locale. The first tests build the settings by hand, so their results do not depend
 * on the machine's locale. The locale tests set LC_ALL first, since fromLocale has to see the new
 * value, and then compare the settings field by field. The German and US ones are skipped where
 * their locale is not installed.
 */
#include "export/regional_settings.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace punchvane {
namespace {

DateTime at(int year, int month, int day, int hour, int minute, int second, int microsecond = 0) {
  return DateTime{year, month, day, hour, minute, second, microsecond};
}

RegionalSettings settings(std::string pattern, char separator, bool leadingZero) {
  RegionalSettings s;
  s.shortDatePattern = std::move(pattern);
  s.timeSeparator = separator;
  s.hourLeadingZero = leadingZero;
  return s;
}

TEST(DateTimeTextTest, GermanSettings) {
  struct Case {
    const char* label;
    DateTime value;
    const char* text;
  };
  // The date stands alone when hour, minute and second are all zero. Microseconds do not count:
  // 00:00:00.999999 still gives only the date, while 00:00:01 brings the time back.
  const Case cases[] = {
      {"afternoon", at(2012, 10, 26, 14, 5, 9), "26.10.2012 14:05:09"},
      {"exactly midnight gives the date alone", at(2012, 10, 26, 0, 0, 0), "26.10.2012"},
      {"first second after midnight", at(2012, 10, 26, 0, 0, 1), "26.10.2012 00:00:01"},
      {"fractions are not shown", at(2012, 10, 26, 0, 0, 0, 999999), "26.10.2012"},
      {"single digits are padded", at(2013, 3, 5, 9, 5, 7), "05.03.2013 09:05:07"},
      {"last second of the year", at(2012, 12, 31, 23, 59, 59), "31.12.2012 23:59:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dateTimeText(c.value, RegionalSettings::german()), c.text) << c.label;
  }
}

TEST(DateTimeTextTest, OtherPatternsAndTimeSettings) {
  struct Case {
    const char* label;
    RegionalSettings regional;
    DateTime value;
    const char* text;
  };
  // The number of pattern letters decides the padding: 5 March 2009 is 05.03.09 with "dd.MM.yy"
  // and 5.3.9 with "d.M.y", the latter without a time because its value is midnight. The hour's
  // zero depends on its own flag; minutes and seconds keep two digits either way.
  const Case cases[] = {
      {"month first, no padding, no hour zero", settings("M/d/yyyy", ':', false),
       at(2013, 3, 5, 9, 5, 7), "3/5/2013 9:05:07"},
      {"two-digit hours stay two digits without the zero", settings("M/d/yyyy", ':', false),
       at(2013, 11, 25, 14, 5, 7), "11/25/2013 14:05:07"},
      {"ISO order", settings("yyyy-MM-dd", ':', true), at(2013, 3, 5, 9, 5, 7),
       "2013-03-05 09:05:07"},
      {"two-digit year and dot separator", settings("dd.MM.yy", '.', true), at(2009, 3, 5, 9, 5, 7),
       "05.03.09 09.05.07"},
      {"one-letter year drops the zero", settings("d.M.y", ':', true), at(2009, 3, 5, 0, 0, 0),
       "5.3.9"},
      {"separators of several characters", settings("yyyy. MM. dd.", ':', true),
       at(2012, 10, 26, 10, 0, 0), "2012. 10. 26. 10:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(dateTimeText(c.value, c.regional), c.text) << c.label;
}

TEST(TimeTextTest, LeadingZeroOnHoursFollowsTheSettings) {
  EXPECT_EQ(timeText(at(2012, 10, 26, 9, 5, 7), RegionalSettings::german()), "09:05:07");
  EXPECT_EQ(timeText(at(2012, 10, 26, 9, 5, 7), settings("dd.MM.yyyy", ':', false)), "9:05:07");
  // Unlike dateTimeText, timeText writes midnight out.
  EXPECT_EQ(timeText(at(2012, 10, 26, 0, 0, 0), settings("dd.MM.yyyy", '.', false)), "0.00.00");
}

// Sets LC_ALL for one test and puts the previous value back.
class LocaleEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied, because a later setenv may invalidate the pointer from getenv. An empty optional
    // means the variable was not set, so TearDown removes it instead of leaving it empty.
    if (const char* value = std::getenv("LC_ALL")) saved_ = value;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("LC_ALL", saved_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }

  static bool installed(const char* name) {
    // Opens the locale without making it current; a null handle means the system does not have it.
    const locale_t locale = ::newlocale(LC_TIME_MASK, name, locale_t{});
    if (locale == locale_t{}) return false;
    ::freelocale(locale);
    return true;
  }

  static void expectSettings(const RegionalSettings& actual, const RegionalSettings& expected,
                             const char* label) {
    EXPECT_EQ(actual.shortDatePattern, expected.shortDatePattern) << label;
    EXPECT_EQ(actual.timeSeparator, expected.timeSeparator) << label;
    EXPECT_EQ(actual.hourLeadingZero, expected.hourLeadingZero) << label;
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(LocaleEnvironmentTest, GermanLocale) {
  // Unknown locales fall back to the German settings, so without this skip the comparison would
  // pass on a machine that lacks the locale.
  if (!installed("de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  const RegionalSettings regional = RegionalSettings::fromLocale(systemPlatform());
  expectSettings(regional, RegionalSettings::german(), "de_DE");
  EXPECT_EQ(dateTimeText(at(2012, 10, 26, 14, 5, 9), regional), "26.10.2012 14:05:09");
}

TEST_F(LocaleEnvironmentTest, CAndPosixLocales) {
  for (const char* name : {"C", "POSIX"}) {
    ::setenv("LC_ALL", name, 1);
    // The C locale writes the year with two digits, hence "yy" here and "yyyy" for en_US.
    expectSettings(RegionalSettings::fromLocale(systemPlatform()), settings("MM/dd/yy", ':', true),
                   name);
  }
}

TEST_F(LocaleEnvironmentTest, TwelveHourLocaleStillGivesA24HourTime) {
  if (!installed("en_US.UTF-8")) GTEST_SKIP() << "locale en_US.UTF-8 is not installed";
  ::setenv("LC_ALL", "en_US.UTF-8", 1);
  const RegionalSettings regional = RegionalSettings::fromLocale(systemPlatform());
  expectSettings(regional, settings("MM/dd/yyyy", ':', true), "en_US");
  EXPECT_EQ(dateTimeText(at(2012, 10, 26, 14, 5, 9), regional), "10/26/2012 14:05:09");
}

TEST_F(LocaleEnvironmentTest, UnknownLocaleFallsBackToTheDefaults) {
  ::setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  expectSettings(RegionalSettings::fromLocale(systemPlatform()), RegionalSettings::german(),
                 "unknown locale");
}

}  // namespace
}  // namespace punchvane
