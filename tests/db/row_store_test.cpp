// The row store of a query: values and NULLs read back in order, in narrow and wide records and
// across blocks.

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
void addRow(RowStore& store, const Values& row) {
  std::vector<char*> values;
  std::vector<unsigned long> lengths;
  std::vector<unsigned int> columns;
  for (const auto& value : row) {
    values.push_back(value ? const_cast<char*>(value->data()) : nullptr);
    lengths.push_back(value ? value->size() : 0);
    columns.push_back(static_cast<unsigned int>(columns.size()));
  }
  store.add(values.data(), lengths.data(), columns);
}

std::vector<Values> readAll(RowStore& store, size_t count) {
  std::vector<Values> rows;
  while (const RowStore::Row row = store.readNext()) {
    Values values;
    for (size_t i = 0; i < count; ++i) {
      const auto value = store.value(row, i);
      values.push_back(value ? std::optional<std::string>(std::string(*value)) : std::nullopt);
    }
    rows.push_back(values);
  }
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
    for (const Values& row : c.rows) addRow(store, row);
    EXPECT_EQ(store.size(), c.rows.size()) << c.label;
    EXPECT_EQ(readAll(store, 3), c.rows) << c.label;
    EXPECT_EQ(store.readNext(), nullptr) << c.label;
  }
}

TEST(RowStoreTest, ManyRowsSpanSeveralBlocksAndClearStartsAfresh) {
  RowStore store;
  store.setLayout(2, 40);
  std::vector<Values> rows;
  for (int i = 0; i < 50000; ++i) {
    rows.push_back(
        {std::to_string(i), i % 7 == 0 ? std::nullopt : std::optional<std::string>("v")});
    addRow(store, rows.back());
  }
  EXPECT_EQ(readAll(store, 2), rows);

  store.clear();
  store.setLayout(1, 10);
  addRow(store, {"again"});
  EXPECT_EQ(readAll(store, 1), (std::vector<Values>{{"again"}}));
}

TEST(RowStoreTest, RowLongerThanItsRecordAllowsIsRefused) {
  RowStore store;
  store.setLayout(1, 10);  // narrow records
  EXPECT_THROW(addRow(store, {std::string(40000, 'x')}), std::length_error);
}

}  // namespace
}  // namespace punchvane
