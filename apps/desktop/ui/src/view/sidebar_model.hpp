#pragma once

// The sidebar's rows for QML: one list row per sidebar row with what it
// draws, recoloured on every appearance change without a reset. The
// handlers' signals carry keys, never rows.

#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

#include "rows_model.hpp"
#include "velk/desktop/view/sidebar.hpp"

namespace velk::desktop::ui {

class SidebarModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(velk::desktop::ui::RowsModel* rows READ rows CONSTANT)

 public:
  explicit SidebarModel(QObject* parent = nullptr);

  // `open` as view::open_name gives it.
  void set_rows(std::vector<view::SidebarRow> rows, std::optional<std::string> open);
  [[nodiscard]] RowsModel* rows() const { return rows_; }

  // What QML calls.
  Q_INVOKABLE void shelf_clicked(const QString& section) { emit shelf_toggled(section); }
  Q_INVOKABLE void row_clicked(const QString& name) { emit row_opened(name); }
  Q_INVOKABLE void row_right_pressed(const QString& name, QPointF at) { emit side_menu_asked(name, at); }
  Q_INVOKABLE void marker_pressed(const QString& name) { emit group_toggled(name); }
  Q_INVOKABLE void fold_clicked(const QString& key) { emit group_toggled(key); }

 signals:
  void shelf_toggled(const QString& section);
  void row_opened(const QString& name);
  void side_menu_asked(const QString& name, QPointF at);
  void group_toggled(const QString& key);

 private:
  void rebuild();

  RowsModel* rows_;
  std::vector<view::SidebarRow> source_;
  std::optional<std::string> open_;
};

}  // namespace velk::desktop::ui
