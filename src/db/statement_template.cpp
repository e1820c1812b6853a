/*
 * Cuts SQL in one pass from left to right. Each parameter closes the current part and opens a new
 * one, so there is exactly one more part than parameters.
 */
#include "db/statement_template.h"

namespace punchvane {

namespace {

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view withoutTrailingBlanks(std::string_view sql) {
  while (!sql.empty() &&
         (sql.back() == ' ' || sql.back() == '\t' || sql.back() == '\r' || sql.back() == '\n')) {
    sql.remove_suffix(1);
  }
  return sql;
}

}  // namespace

std::vector<StatementPart> splitStatement(std::string_view sql) {
  sql = withoutTrailingBlanks(sql);
  std::vector<StatementPart> parts(1);
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      // A doubled quote, as in 'it''s', is read as two adjacent literals and so comes through
      // unchanged.
      const size_t end = sql.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
      parts.back().text.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == ':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
      size_t end = i + 1;
      while (end < sql.size() && isNameChar(sql[end])) ++end;
      parts.back().param.assign(sql.substr(i + 1, end - i - 1));
      // "a = :x" gives {"a = ", "x"} and an empty last part.
      parts.emplace_back();
      i = end;
    } else {
      parts.back().text.push_back(c);
      ++i;
    }
  }
  return parts;
}

}  // namespace punchvane
