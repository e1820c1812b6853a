// The cut-off test on checktime texts as the server sends them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "db/attendance_database.h"

namespace punchvane {
namespace {

TEST(CutOffTest, LetsThroughTheCutOffAndLaterOnly) {
  // Each case on its own, so that a test letting every row through (or none) fails here.
  const struct {
    const char* label;
    std::optional<std::string_view> checktime;
    bool passes;
  } cases[] = {
      {"exactly the cut-off", "2012-10-26 10:00:00", true},
      {"with a fraction", "2012-10-26 10:00:00.000001", true},
      {"one second earlier", "2012-10-26 09:59:59", false},
      {"the day before, later in the day", "2012-10-25 23:00:00", false},
      {"years later", "2024-02-29 00:00:00", true},
      {"the zero date", "0000-00-00 00:00:00", false},
      {"NULL", std::nullopt, false},
      {"no date at all", "gestern", false},
  };
  for (const auto& c : cases) EXPECT_EQ(passesCutOff(c.checktime), c.passes) << c.label;
}

TEST(CutOffTest, StatementsAndKCutOffNameTheSameMoment) {
  EXPECT_EQ(sqlDateTimeText(kCutOff), kCutOffText);
  EXPECT_NE(
      AttendanceStatements("icdat").pendingCycleSelect().find(std::string("'") + kCutOffText + "'"),
      std::string::npos);
}

}  // namespace
}  // namespace punchvane
