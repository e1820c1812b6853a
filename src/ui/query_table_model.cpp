#include "ui/query_table_model.h"

#include <QString>
#include <algorithm>
#include <climits>

namespace punchvane {

namespace {

// The rows the query holds for a view, as an int for the model.
int fetchedRows(const Query& query) {
  return static_cast<int>(std::min<size_t>(query.fetchedRowCount(), INT_MAX));
}

// The marker of the row indicator.
const QString kIndicator = QStringLiteral("\u25B8");

}  // namespace

QueryTableModel::QueryTableModel(Query& query, QObject* parent)
    : QAbstractTableModel(parent), query_(query) {}

void QueryTableModel::detach() {
  if (attached_) resetTo(false);
}

void QueryTableModel::sync() {
  if (!attached_ || query_.active() != queryActive_) resetTo(true);
}

void QueryTableModel::resetTo(bool attached) {
  beginResetModel();
  attached_ = attached;
  queryActive_ = attached && query_.active();
  fields_ = queryActive_ ? query_.fieldNames() : std::vector<std::string>{};
  rows_ = queryActive_ ? fetchedRows(query_) : 0;
  currentRow_ = -1;
  endResetModel();
}

void QueryTableModel::setCurrentRow(int row) {
  if (row == currentRow_) return;
  const int previous = currentRow_;
  currentRow_ = row;
  if (previous >= 0 && previous < rows_) emit headerDataChanged(Qt::Vertical, previous, previous);
  if (row >= 0 && row < rows_) emit headerDataChanged(Qt::Vertical, row, row);
}

int QueryTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  // The cycle closes and re-opens the query while the view may still paint the rows it had.
  if (!queryActive_ || !query_.active()) return {};
  const size_t row = static_cast<size_t>(index.row());
  const size_t field = static_cast<size_t>(index.column());
  if (row >= query_.fetchedRowCount() || field >= query_.fieldNames().size()) return {};
  const std::optional<std::string_view> text = query_.cell(row, field);
  if (!text) return QString();
  return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= static_cast<int>(fields_.size())) return {};
    return QString::fromStdString(fields_[static_cast<size_t>(section)]);
  }
  return section == currentRow_ ? kIndicator : QString();
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex& index) const {
  // Never editable: an edit typed into the grid has no way to the database.
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool QueryTableModel::canFetchMore(const QModelIndex& parent) const {
  if (parent.isValid() || !queryActive_ || !query_.active()) return false;
  return rows_ < fetchedRows(query_) || query_.canFetchMore();
}

void QueryTableModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  // The export cycle's walk may have fetched rows already that the view has not shown yet.
  if (rows_ == fetchedRows(query_)) query_.fetchMore();
  const int available = fetchedRows(query_);
  if (available <= rows_) return;
  beginInsertRows({}, rows_, available - 1);
  rows_ = available;
  endInsertRows();
}

}  // namespace punchvane
