/*
 * Turns sidebar rows into flat lists of values that a RowsModel offers to QML. set_rows() keeps
 * the source rows and the open name, and rebuild() maps each row through view::row_view() and
 * row_of() before assigning the whole list. Because the source is kept, a theme change can
 * recompute the colours without a new set_rows().
 */
#include "view/sidebar_model.hpp"

#include <QColor>

#include "theme_object.hpp"
#include "velk/desktop/view/sidebar_view.hpp"
#include "view/roles.hpp"

namespace velk::desktop::ui {

namespace {

// row_of() returns its 29 values in exactly this order and without names, so a role added or moved
// here needs the same change there.
const QList<QByteArray> ROLES = {
    "elementId", "kind",       "key",        "accessibleRole", "accessibleName", "label",      "detail",
    "note",      "noteId",     "marker",     "markerToggles",  "markerBlank",    "textColor",  "background",
    "hoverBackground", "hoverText", "bold", "mono",       "opacity",        "paddingLeft",    "paddingTop", "paddingBottom",
    "dotId",     "dotColor",   "badge",      "badgeColor",     "badgeTextColor", "selected",   "textSize",
};

// A missing colour becomes transparent, so the role holds a valid colour in either case.
QColor colour(const std::optional<theme::Hsla>& c) { return c ? to_qcolor(*c) : QColor(Qt::transparent); }

QString text(const std::string& s) { return QString::fromStdString(s); }
QString text(const std::optional<std::string>& s) { return s ? QString::fromStdString(*s) : QString(); }

// Sizes in rem are multiplied by REM_PX, as QML works in pixels. A missing font weight counts as
// 400 and so is not bold, which starts at 700; a missing text size counts as 0.8125 rem.
RowsModel::Row row_of(const view::RowView& v) {
  const theme::Element& b = v.box;
  // Captions have no id; their place in the list tells them apart.
  return {
      text(b.id.empty() ? "caption:" + b.caption : b.id),
      static_cast<int>(v.kind),
      text(v.key),
      static_cast<int>(accessible_role(b.role).role),
      text(b.accessible_label),
      text(b.caption),
      text(v.detail),
      text(v.note),
      text(v.note_id),
      text(v.marker),
      v.marker_toggles,
      v.marker_blank,
      colour(b.text_color),
      colour(b.background),
      colour(b.hover ? b.hover->background : std::nullopt),
      colour(b.hover ? b.hover->text_color : std::nullopt),
      b.font_weight.value_or(400) >= 700,
      v.mono,
      static_cast<qreal>(v.opacity),
      b.padding_rem.left * REM_PX,
      b.padding_rem.top * REM_PX,
      b.padding_rem.bottom * REM_PX,
      text(v.dot_id),
      colour(v.dot),
      text(v.badge.text),
      to_qcolor(v.badge.background),
      to_qcolor(v.badge.text_color),
      v.selected,
      static_cast<qreal>(b.text_size_rem.value_or(0.8125f) * REM_PX),
  };
}

}  // namespace

// The rows stay empty until the first set_rows(); a theme change before that assigns an empty
// list.
SidebarModel::SidebarModel(QObject* parent) : QObject(parent), rows_(new RowsModel(ROLES, this)) {
  connect(&Theme::instance(), &Theme::changed, this, &SidebarModel::rebuild);
}

void SidebarModel::set_rows(std::vector<view::SidebarRow> rows, std::optional<std::string> open) {
  source_ = std::move(rows);
  open_ = std::move(open);
  rebuild();
}

void SidebarModel::rebuild() {
  std::vector<RowsModel::Row> out;
  out.reserve(source_.size());
  for (const view::SidebarRow& r : source_) out.push_back(row_of(view::row_view(r, open_)));
  rows_->assign(std::move(out));
}

}  // namespace velk::desktop::ui
