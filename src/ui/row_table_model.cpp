/*
 * Serves one shared, unchanging row set to a Qt view. show() swaps the set inside a model reset,
 * and the other methods answer from it until the next show(). The current row is no part of the
 * data: it appears through the vertical header alone, so moving it announces header changes and
 * leaves the cells as they are.
 */
#include "ui/row_table_model.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "util/windows1252.h"

namespace punchvane {

namespace {

// The marker of the row indicator.
const QString kIndicator = QStringLiteral("\u25B8");

}  // namespace

RowTableModel::RowTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void RowTableModel::show(std::shared_ptr<const FetchedRows> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  // Qt counts rows in int, so a larger set is cut to its first INT_MAX rows.
  rowCount_ = rows_ ? static_cast<int>(std::min<size_t>(rows_->size(), INT_MAX)) : 0;
  // The old index belonged to the previous set, so the mark must be set again after show().
  currentRow_ = -1;
  endResetModel();
}

void RowTableModel::setCurrentRow(int row) {
  if (row == currentRow_) return;
  const int previous = currentRow_;
  currentRow_ = row;
  // Moving from row 2 to 5 announces both; -1 and rows outside the set are skipped.
  if (previous >= 0 && previous < rowCount_) {
    emit headerDataChanged(Qt::Vertical, previous, previous);
  }
  if (row >= 0 && row < rowCount_) emit headerDataChanged(Qt::Vertical, row, row);
}

int RowTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rowCount_;
}

int RowTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->fieldNames().size());
}

QVariant RowTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || !rows_) return {};
  const size_t row = static_cast<size_t>(index.row());
  const size_t field = static_cast<size_t>(index.column());
  if (row >= rows_->size() || field >= rows_->fieldNames().size()) return {};
  const std::optional<std::string_view> text = rows_->value(row, field);
  // A field without a value shows as empty text.
  if (!text) return QString();
  // The session's character set is latin1, which the server takes as Windows-1252.
  const std::string utf8 = utf8FromWindows1252(*text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QVariant RowTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (!rows_ || section < 0 || section >= static_cast<int>(rows_->fieldNames().size())) {
      return {};
    }
    return QString::fromStdString(rows_->fieldNames()[static_cast<size_t>(section)]);
  }
  // At -1 no section matches; the empty text replaces Qt's default row numbers.
  return section == currentRow_ ? kIndicator : QString();
}

Qt::ItemFlags RowTableModel::flags(const QModelIndex& index) const {
  // Never editable: an edit typed into the grid has no way to the database.
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace punchvane
