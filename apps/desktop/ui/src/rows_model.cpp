/*
 * Serves rows to views and turns each new set of rows into model signals. Roles map to columns by
 * position, so role names and row values must be listed in the same order.
 */
#include "rows_model.hpp"

namespace velk::desktop::ui {

RowsModel::RowsModel(QList<QByteArray> roles, QObject* parent) : QAbstractListModel(parent), roles_(std::move(roles)) {}

void RowsModel::assign(std::vector<Row> rows) {
  bool same_rows = rows.size() == rows_.size();
  // Identities are compared by position, so going from [a, b] to [b, a] resets the model.
  for (std::size_t i = 0; same_rows && i < rows.size(); ++i) same_rows = rows[i].value(0) == rows_[i].value(0);
  if (!same_rows) {
    // Taken before the move below replaces rows_.
    const bool resized = rows.size() != rows_.size();
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    if (resized) emit count_changed();
    return;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == rows_[i]) continue;
    rows_[i] = std::move(rows[i]);
    QModelIndex at = index(static_cast<int>(i));
    emit dataChanged(at, at);
  }
}

int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant RowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  // Built-in roles such as Qt::DisplayRole give a negative column, for which value() returns an
  // invalid variant.
  int column = role - Qt::UserRole;
  return rows_[static_cast<std::size_t>(index.row())].value(column);
}

QHash<int, QByteArray> RowsModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + i, roles_[i]);
  return names;
}

}  // namespace velk::desktop::ui
