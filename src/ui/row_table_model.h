// The table model through which the main window's grid shows rows of the attendance database.
#pragma once

#include <QAbstractTableModel>
#include <memory>

#include "db/fetched_rows.h"

namespace punchvane {

// A snapshot of rows the model holds on its own: one column per field, titled with the field
// name, and one row per row, each value shown as the Windows-1252 text that the session's latin1
// stands for (an E4 reads "ä"). Read-only. The vertical header is the row indicator: it marks the
// current row. Without rows it shows no columns either.
class RowTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RowTableModel(QObject* parent = nullptr);

  // Shows `rows` (nothing for nullptr) from now on.
  void show(std::shared_ptr<const FetchedRows> rows);
  const std::shared_ptr<const FetchedRows>& rows() const { return rows_; }

  // The row that the row indicator marks; -1 for none.
  void setCurrentRow(int row);
  int currentRow() const { return currentRow_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::shared_ptr<const FetchedRows> rows_;
  int rowCount_ = 0;
  int currentRow_ = -1;
};

}  // namespace punchvane
