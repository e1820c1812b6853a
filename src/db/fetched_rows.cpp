/*
 * Builds a table of rows restricted to a chosen list of fields, either from a select or from
 * values already in memory. For a select, Connection::selectRows drives two callbacks: the first
 * maps the field names to result columns and lays out the row store, the second adds each row and
 * lets an optional filter refuse it. Values in memory fill the same members without a server. The
 * field names must be in place before the columns are bound, and the layout before the first row
 * is added.
 */
#include "db/fetched_rows.h"

#include <mysqld_error.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "util/ascii_case.h"

namespace punchvane {

namespace {

// Column types whose text the server sends as a valid numeric literal.
bool isNumeric(enum_field_types type) {
  // Types not listed count as not numeric; BIT is one of them, since its value arrives as raw
  // bytes rather than digits.
  switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// `screenColumn` must be in the select but need not be among `fields`: its value goes to `keep`
// alone. A failure midway discards the partly filled result.
FetchedRows FetchedRows::read(Connection& connection, const std::string& sql,
                              std::vector<std::string> fields, std::string queryName,
                              const Keep& keep, const std::string& screenColumn) {
  FetchedRows result;
  result.queryName_ = std::move(queryName);
  result.fieldNames_ = std::move(fields);
  std::optional<unsigned int> screen;
  try {
    connection.selectRows(
        sql,
        [&](const MYSQL_FIELD* info, unsigned int count) {
          result.bindColumns(info, count);
          if (!screenColumn.empty()) screen = result.columnOf(info, count, screenColumn);
        },
        [&](MYSQL_ROW values, const unsigned long* lengths) {
          // The row is stored before `keep` is asked, so that `keep` can examine it through
          // `result`; it joins rows_ only once accepted.
          const RowStore::Row row = result.store_.add(values, lengths, result.columns_);
          std::optional<std::string_view> screenValue;
          // A NULL value and an unused screen column both reach `keep` as std::nullopt.
          if (screen && values[*screen] != nullptr) {
            screenValue = std::string_view(values[*screen], lengths[*screen]);
          }
          if (!keep || keep(result, row, screenValue)) {
            result.rows_.push_back(row);
          } else {
            result.store_.dropLast(row);
          }
        });
  } catch (const StatementError& failure) {
    // Returns when the failure is not about one of the fields, and the original StatementError
    // then goes on unchanged.
    result.raiseMissingField(failure);
    throw;
  }
  return result;
}

FetchedRows FetchedRows::fromValues(std::vector<std::string> fields, std::vector<bool> numeric,
                                    const Values& values, std::string queryName) {
  FetchedRows result;
  result.queryName_ = std::move(queryName);
  result.fieldNames_ = std::move(fields);
  result.numeric_ = std::move(numeric);
  // Fields without a flag count as not numeric; surplus flags are cut off.
  result.numeric_.resize(result.fieldNames_.size());
  uint64_t longestRow = 0;
  for (const auto& row : values) {
    uint64_t length = 0;
    for (const auto& value : row) length += value ? value->size() : 0;
    longestRow = std::max(longestRow, length);
  }
  const unsigned int count = static_cast<unsigned int>(result.fieldNames_.size());
  for (unsigned int c = 0; c < count; ++c) result.columns_.push_back(c);
  result.store_.setLayout(count, longestRow);
  std::vector<char*> pointers(count);
  std::vector<unsigned long> lengths(count);
  for (const auto& row : values) {
    for (unsigned int c = 0; c < count; ++c) {
      // A row shorter than the field list is filled up with NULLs; values past the list are
      // ignored.
      const std::optional<std::string>* value = c < row.size() ? &row[c] : nullptr;
      // RowStore only reads through the pointers; the client library's row type is not const.
      pointers[c] = value != nullptr && *value ? const_cast<char*>((*value)->data()) : nullptr;
      // An empty string keeps a non-null pointer with length 0, which tells it from NULL.
      lengths[c] = pointers[c] != nullptr ? (*value)->size() : 0;
    }
    result.rows_.push_back(result.store_.add(pointers.data(), lengths.data(), result.columns_));
  }
  return result;
}

size_t FetchedRows::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fieldNames_.size(); ++i) {
    if (equalsIgnoringAsciiCase(fieldNames_[i], name)) return i;
  }
  failField(name);
}

int64_t FetchedRows::id(size_t row, size_t field) const {
  int64_t id = 0;
  const std::string_view digits = value(row, field).value_or("");
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The whole text must be a number: for "12a" parsing stops after "12", short of the end, and
  // raises. NULL, empty text and values beyond int64_t raise too.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw std::runtime_error(queryName_ + " : Invalid id \"" + std::string(digits) + "\"");
  }
  return id;
}

void FetchedRows::failField(std::string_view field) const {
  throw std::runtime_error(queryName_ + " : Field not found : \"" + std::string(field) + "\"");
}

void FetchedRows::bindColumns(const MYSQL_FIELD* info, unsigned int count) {
  uint64_t longestRow = 0;
  for (const std::string& field : fieldNames_) {
    const unsigned int c = columnOf(info, count, field);
    columns_.push_back(c);
    numeric_.push_back(isNumeric(info[c].type));
    // Sums the columns' declared maximum lengths, an upper bound known before any row arrives:
    // fields of 11 and 20 bytes give 31.
    longestRow += info[c].length;
  }
  store_.setLayout(fieldNames_.size(), longestRow);
}

// When several columns share the name, as in a join, the first one wins.
unsigned int FetchedRows::columnOf(const MYSQL_FIELD* info, unsigned int count,
                                   std::string_view name) const {
  unsigned int c = 0;
  while (c < count &&
         !equalsIgnoringAsciiCase(std::string_view(info[c].name, info[c].name_length), name)) {
    ++c;
  }
  if (c == count) failField(name);
  return c;
}

void FetchedRows::raiseMissingField(const StatementError& failure) const {
  // A statement that names its columns fails on the server when the table lacks one of them;
  // when that column is one of the fields, the failure is told as a field that was not found.
  if (failure.code() != ER_BAD_FIELD_ERROR) return;
  // The server's text: Unknown column 'io.WorkCode' in 'field list'
  const std::string& message = failure.serverMessage();
  const size_t open = message.find('\'');
  const size_t close = open == std::string::npos ? open : message.find('\'', open + 1);
  if (close == std::string::npos) return;
  // Takes the text between the quotes, then drops any table prefix: 'io.WorkCode' becomes
  // WorkCode, the form in which fields are named.
  std::string_view column(message.data() + open + 1, close - open - 1);
  if (const size_t dot = column.rfind('.'); dot != std::string_view::npos) {
    column.remove_prefix(dot + 1);
  }
  // A column outside the fields, say one used only in a condition, matches nothing here and stays
  // a StatementError.
  for (const std::string& field : fieldNames_) {
    if (equalsIgnoringAsciiCase(field, column)) failField(field);
  }
}

}  // namespace punchvane
