#include "db/query.h"

#include <mysqld_error.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "db/row_store.h"
#include "db/statement_template.h"
#include "util/ascii_case.h"

namespace punchvane {

namespace {

constexpr size_t kPacketRows = 10;
constexpr size_t kNoRow = std::numeric_limits<size_t>::max();
constexpr uint16_t kNoField = std::numeric_limits<uint16_t>::max();
// Keys in one update statement: about 8 KB of statement for the ids of bookings, few round trips
// and well below any server's packet limit.
constexpr size_t kKeysPerStatement = 1000;
constexpr const char* kStartTransaction = "start transaction";
constexpr const char* kCommit = "commit";
constexpr const char* kRollback = "rollback";

// Whether `text` ends with "in (" (letters in any case, blanks between), so that the parameter
// that follows it is a list.
bool endsWithListOpening(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t end = text.size();
  while (end > 0 && blank(text[end - 1])) --end;
  if (end == 0 || text[end - 1] != '(') return false;
  --end;
  while (end > 0 && blank(text[end - 1])) --end;
  if (end < 3 || !equalsIgnoringAsciiCase(text.substr(end - 2, 2), "in")) return false;
  return blank(text[end - 3]) || text[end - 3] == ')';
}

// Columns whose text the server sends as a valid numeric literal; their values go into statements
// unquoted, every other value as a quoted text literal.
bool isNumeric(enum_field_types type) {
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

struct Query::Impl {
  // A value written into a field while editing: the decimal text of an integer.
  struct Edit {
    uint16_t field = kNoField;
    uint8_t length = 0;
    char text[11] = {};  // the longest int32_t text, "-2147483648"
    std::string_view value() const { return {text, length}; }
  };
  // One edited field of a posted row. The first change of a row (its head) stands for the row in
  // the changed-row list; further fields of the same row are chained from it.
  struct Change {
    uint32_t row;  // index into passed
    int32_t next;  // the row's next change, or -1
    Edit edit;
    bool head;
  };

  Impl(Connection& c, Transaction& t, std::string n)
      : connection(c), transaction(t), name(std::move(n)) {}

  Connection& connection;
  Transaction& transaction;
  std::string name;

  std::vector<StatementPart> updateParts;
  std::vector<std::string> fixedFieldNames;
  std::function<bool(const Query&)> filter;
  bool filtered = false;
  std::string filteredStatement;  // sent instead of the statement while filtering is on
  std::vector<std::pair<std::string, std::string>> params;

  // While open. The whole result is read at opening into `stored` (the values of the fields
  // only, in field order); the query keeps pointers to its rows.
  bool active = false;
  RowStore stored;
  size_t resultRows = 0;
  std::vector<std::string> fieldNames;
  std::vector<unsigned int> fieldColumn;  // result column of each field
  std::vector<bool> fieldNumeric;
  size_t copied = 0;                  // rows copied from the result so far
  std::vector<RowStore::Row> passed;  // copied rows that passed the filter, in result order
  std::vector<int32_t> changeOfRow;   // per passed row: its head in changes or -1; sized lazily
  size_t cursor = 0;                  // index into passed
  bool eof = true;
  RowStore::Row current = nullptr;  // the current row, or the row under the filter's test
  size_t currentIndex = kNoRow;     // its index into passed; kNoRow under the filter's test

  bool editing = false;
  std::vector<Edit> pendingEdits;
  std::vector<Change> changes;
  size_t changedRows = 0;

  std::string sql;  // statement buffer, reused for every update
  // The update statement's part whose parameter is the key list (the one in "in (...)"), or
  // kNoRow when the statement writes one row at a time.
  size_t keyListPart = kNoRow;

  std::string failureText(const std::string& message) const { return name + " : " + message; }

  size_t fieldIndex(std::string_view field) const {
    for (size_t i = 0; i < fieldNames.size(); ++i) {
      if (equalsIgnoringAsciiCase(fieldNames[i], field)) return i;
    }
    throw std::runtime_error(failureText("Field not found : \"" + std::string(field) + "\""));
  }

  std::optional<std::string_view> storedValue(RowStore::Row row, size_t field) const {
    return stored.value(row, field);
  }

  const Edit* changedValue(size_t rowIndex, size_t field) const {
    if (rowIndex == kNoRow) return nullptr;
    if (editing && rowIndex == cursor) {
      for (const Edit& e : pendingEdits) {
        if (e.field == field) return &e;
      }
    }
    if (rowIndex >= changeOfRow.size()) return nullptr;
    for (int32_t c = changeOfRow[rowIndex]; c >= 0; c = changes[c].next) {
      if (changes[c].edit.field == field) return &changes[c].edit;
    }
    return nullptr;
  }

  std::optional<std::string_view> value(size_t rowIndex, RowStore::Row row, size_t field) const {
    if (const Edit* e = changedValue(rowIndex, field)) return e->value();
    return storedValue(row, field);
  }

  void bindFields(const MYSQL_FIELD* info, unsigned int columns) {
    std::vector<std::string> columnNames;
    for (unsigned int c = 0; c < columns; ++c) {
      const std::string base(info[c].name, info[c].name_length);
      std::string unique = base;
      for (int n = 1;
           std::any_of(columnNames.begin(), columnNames.end(),
                       [&](const std::string& s) { return equalsIgnoringAsciiCase(s, unique); });
           ++n) {
        unique = base + "_" + std::to_string(n);
      }
      columnNames.push_back(std::move(unique));
    }
    fieldColumn.clear();
    fieldNumeric.clear();
    if (fixedFieldNames.empty()) {
      fieldNames = columnNames;
      for (unsigned int c = 0; c < columns; ++c) {
        fieldColumn.push_back(c);
        fieldNumeric.push_back(isNumeric(info[c].type));
      }
      return;
    }
    fieldNames = fixedFieldNames;
    for (const std::string& field : fixedFieldNames) {
      const auto found =
          std::find_if(columnNames.begin(), columnNames.end(),
                       [&](const std::string& s) { return equalsIgnoringAsciiCase(s, field); });
      if (found == columnNames.end()) {
        throw std::runtime_error(failureText("Field not found : \"" + field + "\""));
      }
      const unsigned int c = static_cast<unsigned int>(found - columnNames.begin());
      fieldColumn.push_back(c);
      fieldNumeric.push_back(isNumeric(info[c].type));
    }
  }

  // Sends the statement and reads its whole result into `stored`.
  void readResult(const std::string& sql) {
    connection.selectRows(
        sql,
        [this](const MYSQL_FIELD* info, unsigned int columns) {
          bindFields(info, columns);
          uint64_t longestRow = 0;
          for (const unsigned int c : fieldColumn) longestRow += info[c].length;
          stored.setLayout(fieldColumn.size(), longestRow);
        },
        [this](MYSQL_ROW values, const unsigned long* lengths) {
          stored.add(values, lengths, fieldColumn);
        });
    resultRows = stored.size();
    passed.reserve(resultRows);
  }

  // A statement that names its columns fails on the server when the table lacks one of them. When
  // that column is one of the fixed fields, the failure is told as a field that was not found, as
  // for a statement that selects every column.
  void raiseMissingField(const StatementError& failure) const {
    if (failure.code() != ER_BAD_FIELD_ERROR || fixedFieldNames.empty()) return;
    // The server's text: Unknown column 'io.WorkCode' in 'field list'
    const std::string& message = failure.serverMessage();
    const size_t open = message.find('\'');
    const size_t close = open == std::string::npos ? open : message.find('\'', open + 1);
    if (close == std::string::npos) return;
    std::string_view column(message.data() + open + 1, close - open - 1);
    if (const size_t dot = column.rfind('.'); dot != std::string_view::npos) {
      column.remove_prefix(dot + 1);
    }
    for (const std::string& field : fixedFieldNames) {
      if (equalsIgnoringAsciiCase(field, column)) {
        throw std::runtime_error(failureText("Field not found : \"" + field + "\""));
      }
    }
  }

  // Copies the next packet of rows and puts each to the record filter.
  void copyPacket(const Query& query) {
    const RowStore::Row savedCurrent = current;
    const size_t savedIndex = currentIndex;
    struct Restore {
      Impl& impl;
      RowStore::Row row;
      size_t index;
      ~Restore() {
        impl.current = row;
        impl.currentIndex = index;
      }
    } restore{*this, savedCurrent, savedIndex};

    for (size_t i = 0; i < kPacketRows && copied < resultRows; ++i) {
      const RowStore::Row row = stored.readNext();
      if (row == nullptr) {
        resultRows = copied;
        break;
      }
      ++copied;
      if (filtered && filter) {
        current = row;
        currentIndex = kNoRow;
        if (!filter(query)) continue;
      }
      passed.push_back(row);
    }
  }

  // Copies packets until row `index` has passed the filter or the result is exhausted.
  bool reach(const Query& query, size_t index) {
    while (passed.size() <= index && copied < resultRows) copyPacket(query);
    return index < passed.size();
  }

  void setCurrent(size_t index) {
    cursor = index;
    current = passed[index];
    currentIndex = index;
  }

  void releaseRows() {
    active = false;
    stored.clear();
    resultRows = 0;
    copied = 0;
    std::vector<RowStore::Row>().swap(passed);
    std::vector<int32_t>().swap(changeOfRow);
    std::vector<Change>().swap(changes);
    changedRows = 0;
    pendingEdits.clear();
    editing = false;
    cursor = 0;
    eof = true;
    current = nullptr;
    currentIndex = kNoRow;
    if (!fixedFieldNames.empty()) {
      fieldNames = fixedFieldNames;
    } else {
      fieldNames.clear();
    }
    fieldColumn.clear();
    fieldNumeric.clear();
  }

  void appendParamValue(std::string& out, const std::string& param) {
    for (const auto& [key, text] : params) {
      if (equalsIgnoringAsciiCase(key, param)) {
        connection.appendQuoted(out, text);
        return;
      }
    }
    out += "Null";
  }

  void post() {
    const uint32_t row = static_cast<uint32_t>(cursor);
    // A query that is edited at all is usually edited row by row to its end (the cycle marks
    // every row): room for all rows at once spares the copies of a growing list.
    if (changes.capacity() == 0) {
      changes.reserve(resultRows);
      changeOfRow.reserve(resultRows);
    }
    if (changeOfRow.size() < passed.size()) changeOfRow.resize(passed.size(), -1);
    int32_t& head = changeOfRow[row];
    if (head < 0) {
      head = static_cast<int32_t>(changes.size());
      changes.push_back(Change{row, -1, Edit{}, true});
      ++changedRows;
    }
    for (const Edit& e : pendingEdits) {
      int32_t c = head;
      while (true) {
        Change& change = changes[c];
        if (change.edit.field == e.field || change.edit.field == kNoField) {
          change.edit = e;
          break;
        }
        if (change.next < 0) {
          change.next = static_cast<int32_t>(changes.size());
          changes.push_back(Change{row, -1, e, false});
          break;
        }
        c = change.next;
      }
    }
    pendingEdits.clear();
    editing = false;
  }

  // The changes of rows that one statement text writes: `head` is the update statement up to the
  // key list, `tail` the rest, both with every other parameter bound to the rows' values; `keys`
  // lists the rows' keys as literals.
  struct UpdateGroup {
    std::string head;
    std::string tail;
    std::vector<std::string> keys;
  };

  // Appends field `field` of the changed row `row` as an SQL literal.
  void appendLiteral(std::string& out, uint32_t row, size_t field) {
    const std::optional<std::string_view> fieldValue = value(row, passed[row], field);
    if (!fieldValue) {
      out += "Null";
    } else if (fieldNumeric[field]) {
      out += *fieldValue;
    } else {
      connection.appendQuoted(out, *fieldValue);
    }
  }

  // Whether an edited field of the changed row whose list entry starts at `head` holds another
  // value than the row had when it was read.
  bool changesAnything(int32_t head) const {
    for (int32_t c = head; c >= 0; c = changes[c].next) {
      const Edit& edit = changes[c].edit;
      if (edit.field == kNoField) continue;
      if (stored.value(passed[changes[c].row], edit.field) != edit.value()) return true;
    }
    return false;
  }

  // Keeps the rows of the changed-row list for which `keep` (given the index of the row's first
  // change) returns true, in their order; the others leave the list.
  template <typename Keep>
  void keepChangedRows(Keep keep) {
    std::vector<Change> kept;
    for (size_t i = 0; i < changes.size(); ++i) {
      if (!changes[i].head) continue;
      const uint32_t row = changes[i].row;
      if (!keep(i)) {
        changeOfRow[row] = -1;
        --changedRows;
        continue;
      }
      changeOfRow[row] = static_cast<int32_t>(kept.size());
      for (int32_t c = static_cast<int32_t>(i); c >= 0; c = changes[c].next) {
        Change copy = changes[c];
        copy.next = changes[c].next >= 0 ? static_cast<int32_t>(kept.size()) + 1 : -1;
        kept.push_back(copy);
      }
    }
    changes.swap(kept);
  }

  // The changed rows grouped by the statement text that writes them, groups and keys in the
  // order of first posting. Rows that change nothing leave the list first.
  std::vector<UpdateGroup> groupChanges() {
    // Nothing is sent for a row whose edits leave every value as it was read.
    keepChangedRows([this](size_t head) { return changesAnything(static_cast<int32_t>(head)); });
    std::vector<size_t> boundField(updateParts.size(), kNoRow);
    for (size_t p = 0; p < updateParts.size(); ++p) {
      const std::string& param = updateParts[p].param;
      for (size_t f = 0; f < fieldNames.size() && !param.empty(); ++f) {
        if (equalsIgnoringAsciiCase(fieldNames[f], param)) {
          boundField[p] = f;
          break;
        }
      }
    }
    std::vector<UpdateGroup> groups;
    std::string head;
    std::string tail;
    std::string key;
    for (const Change& change : changes) {
      if (!change.head) continue;
      head.clear();
      tail.clear();
      key.clear();
      for (size_t p = 0; p < updateParts.size(); ++p) {
        // Without a key list the whole statement is the head, and the key stays empty.
        std::string& text = keyListPart == kNoRow || p <= keyListPart ? head : tail;
        text += updateParts[p].text;
        if (updateParts[p].param.empty()) continue;
        std::string& literal = p == keyListPart ? key : text;
        if (boundField[p] == kNoRow) {
          literal += "Null";
        } else {
          appendLiteral(literal, change.row, boundField[p]);
        }
      }
      auto group = std::find_if(groups.begin(), groups.end(), [&](const UpdateGroup& g) {
        return g.head == head && g.tail == tail;
      });
      if (group == groups.end() || keyListPart == kNoRow) {
        groups.push_back(UpdateGroup{head, tail, {}});
        group = groups.end() - 1;
      }
      group->keys.push_back(key);
    }
    return groups;
  }

  // Sends the groups inside one server transaction, at most kKeysPerStatement keys a statement,
  // and commits. Calls `between` with the rows written so far after each statement. Raises on the
  // first failure with the transaction still open (see rollBack()).
  void writeGroups(const std::vector<UpdateGroup>& groups, size_t total,
                   const std::function<void(size_t, size_t)>& between) {
    connection.execute(kStartTransaction);
    size_t written = 0;
    for (const UpdateGroup& group : groups) {
      for (size_t first = 0; first < group.keys.size(); first += kKeysPerStatement) {
        const size_t last = std::min(group.keys.size(), first + kKeysPerStatement);
        sql = group.head;
        for (size_t k = first; k < last; ++k) {
          if (k > first) sql += ", ";
          sql += group.keys[k];
        }
        sql += group.tail;
        connection.execute(sql);
        written += last - first;
        if (between) between(written, total);
      }
    }
    connection.execute(kCommit);
  }

  // Ends an unfinished transaction without its changes. Best effort: a lost connection has lost
  // the transaction with it, and the server rolls it back by itself.
  void rollBack() noexcept {
    if (!connection.connected()) return;
    try {
      connection.execute(kRollback);
    } catch (...) {
    }
  }
};

Query::Query(Connection& connection, Transaction& transaction, std::string name)
    : impl_(std::make_unique<Impl>(connection, transaction, std::move(name))) {
  transaction.attach(this);
}

Query::~Query() { impl_->transaction.detach(this); }

void Query::setStatement(std::string sql, std::string filteredSql) {
  if (active()) close();
  statement_ = std::move(sql);
  impl_->filteredStatement = std::move(filteredSql);
}

void Query::setUpdateStatement(std::string sql) {
  Impl& d = *impl_;
  d.updateParts = splitStatement(sql);
  d.keyListPart = kNoRow;
  for (size_t p = 0; p < d.updateParts.size(); ++p) {
    if (!d.updateParts[p].param.empty() && endsWithListOpening(d.updateParts[p].text)) {
      d.keyListPart = p;
      break;
    }
  }
}

void Query::setFieldNames(std::vector<std::string> names) {
  impl_->fixedFieldNames = std::move(names);
  if (!active()) impl_->fieldNames = impl_->fixedFieldNames;
}

void Query::setRecordFilter(std::function<bool(const Query&)> filter) {
  impl_->filter = std::move(filter);
}

void Query::setFiltered(bool on) { impl_->filtered = on; }

void Query::setParam(const std::string& name, std::string value) {
  for (auto& [key, text] : impl_->params) {
    if (equalsIgnoringAsciiCase(key, name)) {
      text = std::move(value);
      return;
    }
  }
  impl_->params.emplace_back(name, std::move(value));
}

void Query::open() {
  Impl& d = *impl_;
  if (d.active) return;
  d.connection.connect();
  d.transaction.start();

  std::string sql;
  const bool narrowed = d.filtered && !d.filteredStatement.empty();
  for (const StatementPart& part : splitStatement(narrowed ? d.filteredStatement : statement_)) {
    sql += part.text;
    if (!part.param.empty()) d.appendParamValue(sql, part.param);
  }
  try {
    try {
      d.readResult(sql);
    } catch (const StatementError& e) {
      d.raiseMissingField(e);
      throw;
    }
    d.active = true;
    // The first packet is copied even when the filter lets none of its rows through.
    if (d.resultRows > 0) d.copyPacket(*this);
    d.eof = !d.reach(*this, 0);
    if (!d.eof) d.setCurrent(0);
  } catch (...) {
    d.releaseRows();
    throw;
  }
}

void Query::close() { impl_->releaseRows(); }

bool Query::active() const { return impl_->active; }

bool Query::eof() const { return impl_->eof; }

void Query::next() {
  Impl& d = *impl_;
  if (!d.active || d.eof) return;
  if (d.editing) d.post();
  if (d.reach(*this, d.cursor + 1)) {
    d.setCurrent(d.cursor + 1);
  } else {
    // Past the end: the last row stays current, as it was.
    d.eof = true;
  }
}

size_t Query::rowCount() const { return impl_->copied; }

size_t Query::resultRowCount() const { return impl_->active ? impl_->resultRows : 0; }

std::optional<std::string_view> Query::fieldText(std::string_view name) const {
  const Impl& d = *impl_;
  const size_t field = d.fieldIndex(name);
  if (!d.active || d.current == nullptr) {
    throw std::runtime_error(d.failureText("No current record"));
  }
  return d.value(d.currentIndex, d.current, field);
}

void Query::edit() {
  Impl& d = *impl_;
  if (!d.active || d.current == nullptr || d.currentIndex == kNoRow) {
    throw std::runtime_error(d.failureText("No current record"));
  }
  d.editing = true;
}

void Query::setFieldInteger(std::string_view name, int32_t value) {
  Impl& d = *impl_;
  const size_t field = d.fieldIndex(name);
  if (!d.editing) throw std::runtime_error(d.failureText("Dataset not in edit mode"));
  Impl::Edit edit;
  edit.field = static_cast<uint16_t>(field);
  const auto written = std::to_chars(edit.text, edit.text + sizeof edit.text, value);
  edit.length = static_cast<uint8_t>(written.ptr - edit.text);
  for (Impl::Edit& e : d.pendingEdits) {
    if (e.field == edit.field) {
      e = edit;
      return;
    }
  }
  d.pendingEdits.push_back(edit);
}

void Query::post() {
  Impl& d = *impl_;
  if (!d.editing) return;
  d.post();
}

void Query::applyUpdates(const std::function<void(size_t written, size_t total)>& between) {
  Impl& d = *impl_;
  if (d.editing) {
    if (d.pendingEdits.empty()) {
      d.editing = false;
    } else {
      d.post();
    }
  }
  if (d.changedRows == 0) return;
  d.transaction.start();

  const std::vector<Impl::UpdateGroup> groups = d.groupChanges();
  size_t total = 0;
  for (const Impl::UpdateGroup& group : groups) total += group.keys.size();
  try {
    if (total > 0) d.writeGroups(groups, total, between);
  } catch (const std::exception& e) {
    d.rollBack();
    throw std::runtime_error(
        std::string("An error occured while applying the updates in a record: ") + e.what());
  } catch (...) {
    d.rollBack();
    throw;
  }
  d.keepChangedRows([](size_t) { return false; });
}

size_t Query::changedRowCount() const { return impl_->changedRows; }

const std::vector<std::string>& Query::fieldNames() const { return impl_->fieldNames; }

size_t Query::fetchedRowCount() const { return impl_->passed.size(); }

bool Query::canFetchMore() const { return impl_->active && impl_->copied < impl_->resultRows; }

void Query::fetchMore() {
  if (canFetchMore()) impl_->copyPacket(*this);
}

std::optional<std::string_view> Query::cell(size_t row, size_t field) const {
  const Impl& d = *impl_;
  if (row >= d.passed.size() || field >= d.fieldColumn.size()) {
    throw std::out_of_range(d.failureText("No such cell"));
  }
  return d.value(row, d.passed[row], field);
}

void Transaction::commit() {
  if (!running_) return;
  for (Query* query : queries_) {
    if (query->active()) query->close();
  }
  running_ = false;
}

void Transaction::attach(Query* query) { queries_.push_back(query); }

void Transaction::detach(Query* query) {
  queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

}  // namespace punchvane
