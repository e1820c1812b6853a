// Statement texts cut into literal text and parameters.

#include "db/statement_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace punchvane {
namespace {

// The parts as "text|param" pieces, which read well in a table.
std::vector<std::string> pieces(const std::string& sql) {
  std::vector<std::string> out;
  // A part without a parameter shows as text followed by a bare "|", and an empty part as "|"
  // alone.
  for (const StatementPart& part : splitStatement(sql)) out.push_back(part.text + "|" + part.param);
  return out;
}

// Each part holds the text before one parameter, and the last part the text after the final one.
// ":d1,:OLD_x2;" gives no text before d1, "," before OLD_x2 and ";" at the end. A statement ending
// in a parameter therefore closes with an empty part, also when only blanks followed it.
TEST(StatementTemplateTest, ParametersQuotesAndTrailingBlanks) {
  const struct {
    const char* label;
    const char* sql;
    std::vector<std::string> expected;
  } cases[] = {
      {"no parameter", "select 1", {"select 1|"}},
      {"parameters in the middle and at the end",
       "update t set a = :sensorid where id = :id",
       {"update t set a = |sensorid", " where id = |id", "|"}},
      {"names of letters, digits and underscores", ":d1,:OLD_x2;", {"|d1", ",|OLD_x2", ";|"}},
      {"a colon without a name is text", "a : b :", {"a : b :|"}},
      {"colons inside quotes are text",
       "x = ':a' and y = \":b\" and `:c` = :d",
       {"x = ':a' and y = \":b\" and `:c` = |d", "|"}},
      {"an unterminated quote runs to the end", "x = ':a", {"x = ':a|"}},
      {"trailing blanks, tabs and line ends are dropped", "select :a \t\r\n", {"select |a", "|"}},
      {"empty", "", {"|"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pieces(c.sql), c.expected) << c.label;
}

}  // namespace
}  // namespace punchvane
