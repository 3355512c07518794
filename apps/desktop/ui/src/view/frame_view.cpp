/*
 * Converts theme elements into drawn values and derives the window frame's state from a kept
 * `Source`. A new source or a theme change runs `rebuild`, which recomputes the status row and
 * banner and emits `changed`; the getters convert from those results when QML reads them. The
 * window width takes a shorter path, since the column widths are worked out on each read.
 */
#include "view/frame_view.hpp"

#include "theme_object.hpp"
#include "view/element_value.hpp"
#include "view/roles.hpp"

namespace velk::desktop::ui {

namespace {

QColor colour(const std::optional<theme::Hsla>& c) { return c ? to_qcolor(*c) : QColor(Qt::transparent); }

}  // namespace

// Rem sizes are multiplied by `REM_PX`; the border width is in px already. Without a hover text
// colour the resting one stays, while a missing hover background or border turns transparent. An
// element without a text size gets 0.8125 rem, and one without a weight gets 400.
ElementValue element_value(const theme::Element& e) {
  const auto px = [](float rem) { return static_cast<qreal>(rem * REM_PX); };
  return {.element_id = QString::fromStdString(e.id),
          .role = static_cast<int>(accessible_role(e.role).role),
          .name = QString::fromStdString(e.accessible_label),
          .caption = QString::fromStdString(e.caption),
          .color = colour(e.text_color),
          .hover_color = colour(e.hover && e.hover->text_color ? e.hover->text_color : e.text_color),
          .hover_background = colour(e.hover ? e.hover->background : std::nullopt),
          .text_size = px(e.text_size_rem.value_or(0.8125f)),
          // The box around the caption, in px.
          .background = colour(e.background),
          .border_px = static_cast<qreal>(e.border_px),
          .border_color = colour(e.border_color),
          .hover_border = colour(e.hover ? e.hover->border_color : std::nullopt),
          .pad_top = px(e.padding_rem.top),
          .pad_right = px(e.padding_rem.right),
          .pad_bottom = px(e.padding_rem.bottom),
          .pad_left = px(e.padding_rem.left),
          .pointer = e.cursor == theme::Cursor::PointingHand,
          .weight = e.font_weight.value_or(400)};
}

// Goes through `element_value`, so the map and the value type can't differ in how they resolve
// defaults; a field added there needs its key added here too.
QVariantMap element_map(const theme::Element& e) {
  const ElementValue f = element_value(e);
  return {{"elementId", f.element_id},
          {"role", f.role},
          {"name", f.name},
          {"caption", f.caption},
          {"color", f.color},
          {"hoverColor", f.hover_color},
          {"hoverBackground", f.hover_background},
          {"textSize", f.text_size},
          {"background", f.background},
          {"borderPx", f.border_px},
          {"borderColor", f.border_color},
          {"hoverBorder", f.hover_border},
          {"padTop", f.pad_top},
          {"padRight", f.pad_right},
          {"padBottom", f.pad_bottom},
          {"padLeft", f.pad_left},
          {"pointer", f.pointer},
          {"weight", f.weight}};
}

FrameView::FrameView(QObject* parent) : QObject(parent) {
  connect(&Theme::instance(), &Theme::changed, this, &FrameView::rebuild);
  rebuild();
}

void FrameView::set(Source source) {
  if (source == source_) return;
  source_ = std::move(source);
  rebuild();
}

void FrameView::rebuild() {
  status_ = view::status_row(source_.status);
  // Cleared first so a banner disappears when the new source carries no update.
  banner_.reset();
  if (source_.update) banner_ = view::update_banner(*source_.update, source_.appimage);
  emit changed();
}

QColor FrameView::status_dot() const { return to_qcolor(status_.dot); }

QString FrameView::logged() const {
  std::optional<std::string_view> text = view::logging_notice(source_.logging);
  // A string view need not end in a null, so its size is passed along.
  return text ? QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())) : QString();
}

QString FrameView::event_notice() const {
  return source_.event_notice ? QString::fromStdString(*source_.event_notice) : QString();
}

QString FrameView::update_text() const { return banner_ ? QString::fromStdString(banner_->text) : QString(); }

QVariantMap FrameView::update_link() const { return banner_ ? element_map(banner_->link) : QVariantMap(); }

void FrameView::set_window_width(qreal width) {
  if (width == window_width_) return;
  // No rebuild is needed: neither the status row nor the banner depends on the width.
  window_width_ = width;
  emit changed();
}

qreal FrameView::sidebar_width() const {
  return view::sidebar_width_rem(static_cast<float>(window_width_)) * REM_PX;
}

// Already in px, unlike the sidebar's rem value, so it isn't scaled.
qreal FrameView::details_width() const {
  return view::details_width_px(source_.details_width, static_cast<float>(window_width_));
}

}  // namespace velk::desktop::ui
