// A query over the attendance database with a cursor, edits held in memory and an update
// statement that writes them back: the export query and the re-export query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace punchvane {

class Transaction;

class Query {
 public:
  Query(Connection& connection, Transaction& transaction, std::string name);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Replaces the statement (closing the query). `filteredSql`, when given, is sent instead while
  // filtering is on: the same rows, narrowed on the server by the record filter's own condition,
  // so rows the filter would skip never cross the network. The record filter still applies.
  void setStatement(std::string sql, std::string filteredSql = {});
  const std::string& statement() const { return statement_; }
  // The statement that writes the changed rows when they are applied; ":name" parameters are
  // bound to the row's field of that name. A parameter standing in "in (...)" is the key list:
  // rows whose other parameters bind the same values are written by one statement listing their
  // keys (up to 1000 a statement). Without such a list, one statement per row.
  void setUpdateStatement(std::string sql);
  // Fixed fields, bound by name (without regard to case) to the result columns. Without fixed
  // fields every result column is a field, later duplicate names getting "_1", "_2", ...
  void setFieldNames(std::vector<std::string> names);
  // The record filter: rows for which it returns false are skipped while filtering is on.
  void setRecordFilter(std::function<bool(const Query&)> filter);
  void setFiltered(bool on);

  // Sets a parameter (":name" in the statement) to a text value, sent as an escaped literal.
  void setParam(const std::string& name, std::string value);

  // Connects if needed, sends the statement and stores its result; the cursor stands on the first
  // row that passes the filter, or past the end.
  void open();
  // Discards the rows and the posted changes; sends nothing.
  void close();
  bool active() const;

  bool eof() const;
  void next();
  // Rows copied from the result so far (in packets of 10), whether they passed the filter or not.
  size_t rowCount() const;
  // All rows of the stored result.
  size_t resultRowCount() const;

  // The current row's field as text; std::nullopt for NULL. Names match without regard to case.
  // Raises when there is no such field or no current row.
  std::optional<std::string_view> fieldText(std::string_view name) const;

  void edit();
  // Writes the decimal text of `value` into the current row's edit buffer; sends nothing.
  void setFieldInteger(std::string_view name, int32_t value);
  // Ends the edit and records the row in the changed-row list.
  void post();
  // Writes the changed rows in one server transaction ("start transaction", the update
  // statements, "commit"), grouped as setUpdateStatement() says, in the order of first posting.
  // A row whose edits leave every value as it was read is not sent. Calls `between` after each
  // statement with the rows written so far and the rows to write. On the first failure (or when
  // `between` raises) the transaction is rolled back, so no row is written and every row keeps
  // its entry; the failure is raised as
  // "An error occured while applying the updates in a record: <statement failure>".
  void applyUpdates(const std::function<void(size_t written, size_t total)>& between = {});
  size_t changedRowCount() const;

  // For a grid: the fields, and rows that passed the filter, fetched as the view needs them.
  const std::vector<std::string>& fieldNames() const;
  size_t fetchedRowCount() const;  // rows that passed the filter so far
  bool canFetchMore() const;
  void fetchMore();  // copies the next packet of 10 rows
  std::optional<std::string_view> cell(size_t row, size_t field) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string statement_;
};

// The unit of work over both queries, as the program uses it: commit() closes every open query of
// the transaction (dropping their rows and unapplied changes); running() says whether a query was
// opened or changes applied since the last commit. It sends nothing to the server itself: the
// server transaction that makes a query's marks all-or-nothing is Query::applyUpdates()'s own,
// begun and committed (or rolled back) within that one call, so commit() has nothing left to
// send, and a query's marks are on the server once applyUpdates() has returned.
class Transaction {
 public:
  void commit();
  bool running() const { return running_; }

 private:
  friend class Query;
  void attach(Query* query);
  void detach(Query* query);
  void start() { running_ = true; }

  std::vector<Query*> queries_;
  bool running_ = false;
};

}  // namespace punchvane
