// The row store of fetched rows: values and NULLs read back, in narrow and wide records and across
// blocks; a row taken back; blocks given back behind a reader.

#include "db/row_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace punchvane {
namespace {

using Values = std::vector<std::optional<std::string>>;

// Adds `row` (all its columns, in order) as the client library hands a row over.
RowStore::Row addRow(RowStore& store, const Values& row) {
  std::vector<char*> values;
  std::vector<unsigned long> lengths;
  std::vector<unsigned int> columns;
  for (const auto& value : row) {
    values.push_back(value ? const_cast<char*>(value->data()) : nullptr);
    lengths.push_back(value ? value->size() : 0);
    columns.push_back(static_cast<unsigned int>(columns.size()));
  }
  return store.add(values.data(), lengths.data(), columns);
}

Values valuesOf(const RowStore& store, RowStore::Row row, size_t count) {
  Values values;
  for (size_t i = 0; i < count; ++i) {
    const auto value = store.value(row, i);
    values.push_back(value ? std::optional<std::string>(std::string(*value)) : std::nullopt);
  }
  return values;
}

std::vector<Values> readAll(const RowStore& store, const std::vector<RowStore::Row>& added,
                            size_t count) {
  std::vector<Values> rows;
  for (const RowStore::Row row : added) rows.push_back(valuesOf(store, row, count));
  return rows;
}

TEST(RowStoreTest, RowsReadBackAsAdded) {
  const std::string wide(70000, 'w');  // longer than a narrow record can hold
  const struct {
    const char* label;
    uint64_t longestRow;
    std::vector<Values> rows;
  } cases[] = {
      {"narrow records with NULLs and empty values",
       100,
       {{"1", std::nullopt, ""}, {std::nullopt, std::nullopt, std::nullopt}, {"", "abc", "x"}}},
      {"wide records", 200000, {{wide, std::nullopt, "z"}, {"a", wide, std::nullopt}}},
  };
  for (const auto& c : cases) {
    RowStore store;
    store.setLayout(3, c.longestRow);
    std::vector<RowStore::Row> added;
    for (const Values& row : c.rows) added.push_back(addRow(store, row));
    EXPECT_EQ(store.size(), c.rows.size()) << c.label;
    EXPECT_EQ(readAll(store, added, 3), c.rows) << c.label;
  }
}

TEST(RowStoreTest, ManyRowsSpanSeveralBlocksAndClearStartsAfresh) {
  RowStore store;
  store.setLayout(2, 40);
  std::vector<Values> rows;
  std::vector<RowStore::Row> added;
  for (int i = 0; i < 50000; ++i) {
    rows.push_back(
        {std::to_string(i), i % 7 == 0 ? std::nullopt : std::optional<std::string>("v")});
    added.push_back(addRow(store, rows.back()));
  }
  EXPECT_EQ(readAll(store, added, 2), rows);

  // Behind a reader at row 30000, the blocks before its own go; it and the rows after it stay.
  store.releaseBefore(added[30000]);
  EXPECT_EQ(readAll(store, std::vector<RowStore::Row>(added.begin() + 30000, added.end()), 2),
            std::vector<Values>(rows.begin() + 30000, rows.end()));

  store.clear();
  store.setLayout(1, 10);
  const RowStore::Row again = addRow(store, {"again"});
  EXPECT_EQ(valuesOf(store, again, 1), Values{"again"});
}

TEST(RowStoreTest, RowTakenBackLeavesItsPlaceToTheNext) {
  RowStore store;
  store.setLayout(2, 40);
  const RowStore::Row kept = addRow(store, {"kept", std::nullopt});
  const RowStore::Row dropped = addRow(store, {"dropped", "x"});
  store.dropLast(dropped);
  const RowStore::Row next = addRow(store, {"next", ""});
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(next, dropped);
  EXPECT_EQ(valuesOf(store, kept, 2), (Values{"kept", std::nullopt}));
  EXPECT_EQ(valuesOf(store, next, 2), (Values{"next", ""}));
}

TEST(RowStoreTest, RowLongerThanItsRecordAllowsIsRefused) {
  RowStore store;
  store.setLayout(1, 10);  // narrow records
  EXPECT_THROW(addRow(store, {std::string(40000, 'x')}), std::length_error);
}

}  // namespace
}  // namespace punchvane
