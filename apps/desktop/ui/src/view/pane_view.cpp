/*
 * Holds the pane's state for QML and signals once for all its properties when a new state differs.
 */
#include "view/pane_view.hpp"

namespace velk::desktop::ui {

namespace {

QString utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

void PaneView::set(view::PaneState state) {
  // The first call signals even if its state equals the default one.
  if (set_once_ && state == state_) return;
  set_once_ = true;
  state_ = std::move(state);
  emit changed();
}

QString PaneView::notify_offer_text() { return utf8(view::NOTIFY_OFFER_TEXT); }

QString PaneView::guest_note_text() { return utf8(view::GUEST_NOTE_TEXT); }

}  // namespace velk::desktop::ui
