#pragma once

// A list model of rows computed in C++: each row a list of values in role
// order, the first being the row's identity. Assigning rows whose
// identities are unchanged emits dataChanged for the rows that differ;
// anything else resets the model.

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velk::desktop::ui {

class RowsModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int count READ count NOTIFY count_changed)

 public:
  using Row = QList<QVariant>;

  RowsModel(QList<QByteArray> roles, QObject* parent);

  void assign(std::vector<Row> rows);
  [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }
  [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

 signals:
  void count_changed();

 private:
  QList<QByteArray> roles_;
  std::vector<Row> rows_;
};

}  // namespace velk::desktop::ui
