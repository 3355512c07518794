/*
 * Turns the organisation entries it is given into rows of a RowsModel that QML reads. The entries
 * are kept, so a theme change can build the rows again in the new colours without the caller
 * handing them over a second time. Both set_entries and the theme's signal end in rebuild, which
 * maps each entry to a tile and the tile to a row.
 */
#include "view/org_rail_model.hpp"

#include <QColor>

#include "theme_object.hpp"
#include "view/roles.hpp"

namespace velk::desktop::ui {

namespace {

// row_of lists its values in this same order, with nothing else tying a value to its role, so a
// role added here needs its value at the same place there.
const QList<QByteArray> ROLES = {
    "elementId", "name",  "accessibleRole", "accessibleName", "borderColor", "tileColor",
    "initials",  "initialsColor", "badge", "badgeColor", "badgeTextColor",
};

RowsModel::Row row_of(const view::OrgTile& t) {
  return {
      QString::fromStdString(t.box.id),
      QString::fromStdString(t.name),
      static_cast<int>(accessible_role(t.box.role).role),
      QString::fromStdString(t.box.accessible_label),
      t.box.border_color ? to_qcolor(*t.box.border_color) : QColor(Qt::transparent),
      to_qcolor(t.tile),
      QString::fromStdString(t.initials),
      to_qcolor(t.initials_color),
      QString::fromStdString(t.badge.text),
      to_qcolor(t.badge.background),
      to_qcolor(t.badge.text_color),
  };
}

}  // namespace

OrgRailModel::OrgRailModel(QObject* parent) : QObject(parent), tiles_(new RowsModel(ROLES, this)) {
  connect(&Theme::instance(), &Theme::changed, this, &OrgRailModel::rebuild);
}

void OrgRailModel::set_entries(std::vector<view::OrgEntry> entries) {
  if (entries == entries_ && tiles_->count() == static_cast<int>(entries.size())) return;
  entries_ = std::move(entries);
  rebuild();
}

void OrgRailModel::rebuild() {
  std::vector<RowsModel::Row> out;
  out.reserve(entries_.size());
  for (const view::OrgEntry& e : entries_) out.push_back(row_of(view::org_tile(e)));
  tiles_->assign(std::move(out));
}

}  // namespace velk::desktop::ui
