// The table model through which the main window's grid shows the export query.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "db/query.h"

namespace punchvane {

// One column per field of the query, titled with the field name, and one row per row that passed
// the query's filter, fetched in packets as the view needs them. Read-only. The vertical header is
// the row indicator: it marks the current row.
//
// The model does not notice by itself that the query was closed or opened: its owner calls
// detach() before anything closes the query and sync() once the query may have changed. In
// between, rows the query no longer holds read as empty, so a view may paint at any time.
class QueryTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit QueryTableModel(Query& query, QObject* parent = nullptr);

  // Shows nothing until the next sync().
  void detach();
  // Follows the query: when it was opened or closed since the model last looked, or it is
  // attached again after detach(), the model is reset to the query's rows fetched so far.
  void sync();

  // The row that the row indicator marks; -1 for none.
  void setCurrentRow(int row);
  int currentRow() const { return currentRow_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  void resetTo(bool attached);

  Query& query_;
  bool attached_ = false;
  bool queryActive_ = false;  // the query's state when the model last followed it
  std::vector<std::string> fields_;
  int rows_ = 0;
  int currentRow_ = -1;
};

}  // namespace punchvane
