// The general error report's text, which every window shows.

#include "window/error_report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace punchvane {
namespace {

// Compares the whole text of errorReportText for four failures: the failure itself, a full stop
// where its last character is none, then the two button lines below a blank line. Only the last
// character counts: a text ending in `a."` ends with a quote, so it gets a second full stop.
constexpr const char* kButtonLines =
    "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";

TEST(ErrorReportTest, TextAddsAFullStopOnlyWhereItIsMissing) {
  const struct {
    const char* label;
    const char* failure;
    std::string expected;
  } cases[] = {
      {"ends with a full stop", "MySQL50Connection1 : Server connect failed.",
       std::string("MySQL50Connection1 : Server connect failed.") + kButtonLines},
      {"ends with a quote", "Unable to create file \"/x/buchungen.txt\"",
       std::string("Unable to create file \"/x/buchungen.txt\".") + kButtonLines},
      {"ends with a full stop inside quotes", "Unable to open file \"a.\"",
       std::string("Unable to open file \"a.\".") + kButtonLines},
      {"empty", "", std::string(".") + kButtonLines},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorReportText(c.failure), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace punchvane
