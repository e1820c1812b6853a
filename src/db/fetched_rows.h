// The rows of a select, read whole into memory of their own: the pending bookings of an export
// cycle, the exported bookings of a re-export request, the rows the window's grid shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/row_store.h"

namespace punchvane {

// Fixed fields bound by name (without regard to letter case) to the result's columns, and the
// rows in the order the server sent them. Immutable once read, so the steps of a cycle and a view
// may share it.
class FetchedRows {
 public:
  // Decides whether a row just read is kept: given the rows, the row's values and the value of
  // the screen column in the row (std::nullopt for NULL, and when read() was given none).
  using Keep = std::function<bool(const FetchedRows& rows, RowStore::Row row,
                                  std::optional<std::string_view> screen)>;

  // Sends `sql` on `connection` and reads its whole result, keeping the rows that `keep` lets
  // through (all without it). `screenColumn`, when not empty, names a column of the result that
  // is no field: `keep` sees its value, and the rows keep only the fields. A field (or the screen
  // column) the result lacks raises "<queryName> : Field not found : "<field>"", and so does a
  // statement the server refuses for a column of the fields that the table lacks; any other
  // failure is the connection's.
  static FetchedRows read(Connection& connection, const std::string& sql,
                          std::vector<std::string> fields, std::string queryName,
                          const Keep& keep = {}, const std::string& screenColumn = {});

  // Rows given as values rather than read from a server, for a store that keeps its rows
  // elsewhere (the tests' store in memory): `values[row][field]`, std::nullopt for NULL, in the
  // order of `fields`; `numeric[field]` as numeric() tells it. Texts as read() raises them.
  using Values = std::vector<std::vector<std::optional<std::string>>>;
  static FetchedRows fromValues(std::vector<std::string> fields, std::vector<bool> numeric,
                                const Values& values, std::string queryName);

  const std::vector<std::string>& fieldNames() const { return fieldNames_; }
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // The index of field `name`; raises "<queryName> : Field not found : "<name>"".
  size_t fieldIndex(std::string_view name) const;
  // Field `field` of row `row`; std::nullopt for NULL.
  std::optional<std::string_view> value(size_t row, size_t field) const {
    return store_.value(rows_[row], field);
  }
  // Field `field` of row `row` as the id that marks name: a decimal whole number within 64 bits.
  // Raises "<queryName> : Invalid id \"<text>\"" for NULL, the empty text or any other text, so
  // that no row is ever marked by an id it does not have.
  int64_t id(size_t row, size_t field) const;
  // Field `field` of a row under a Keep test.
  std::optional<std::string_view> valueIn(RowStore::Row row, size_t field) const {
    return store_.value(row, field);
  }
  // Whether the server sends the field's values as numeric literals.
  bool numeric(size_t field) const { return numeric_[field]; }

  // Gives back the memory of the rows before `row`, which must not be read again: for a reader
  // that goes through the rows once and holds them alone.
  void releaseBefore(size_t row) {
    if (row < rows_.size()) store_.releaseBefore(rows_[row]);
  }

 private:
  [[noreturn]] void failField(std::string_view field) const;
  void bindColumns(const MYSQL_FIELD* info, unsigned int count);
  unsigned int columnOf(const MYSQL_FIELD* info, unsigned int count, std::string_view name) const;
  void raiseMissingField(const StatementError& failure) const;

  std::string queryName_;
  std::vector<std::string> fieldNames_;
  std::vector<unsigned int> columns_;  // the result column of each field
  std::vector<bool> numeric_;
  RowStore store_;
  std::vector<RowStore::Row> rows_;
};

}  // namespace punchvane
