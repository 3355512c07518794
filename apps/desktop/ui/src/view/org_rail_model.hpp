#pragma once

// The organisation rail's tiles for QML, recoloured on every appearance
// change without a reset; a click goes back by the organisation's name.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "rows_model.hpp"
#include "velk/desktop/view/sidebar_view.hpp"

namespace velk::desktop::ui {

class OrgRailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(velk::desktop::ui::RowsModel* tiles READ tiles CONSTANT)

 public:
  explicit OrgRailModel(QObject* parent = nullptr);

  // In rail order.
  void set_entries(std::vector<view::OrgEntry> entries);
  [[nodiscard]] RowsModel* tiles() const { return tiles_; }

  Q_INVOKABLE void tile_clicked(const QString& name) { emit tile_chosen(name); }

 signals:
  void tile_chosen(const QString& name);

 private:
  void rebuild();

  RowsModel* tiles_;
  std::vector<view::OrgEntry> entries_;
};

}  // namespace velk::desktop::ui
