/*
 * Folds repeated requests into one `due` per frame; `pending_` clears before the signals, so a
 * handler can request again.
 */
#include "before_frame.hpp"

namespace velk::desktop::ui {

void BeforeFrame::request() {
  if (!pending_) {
    pending_ = true;
    emit pendingChanged();
  }
  polish();
}

void BeforeFrame::flush() {
  if (!pending_) return;
  pending_ = false;
  emit pendingChanged();
  emit due();
}

void BeforeFrame::updatePolish() { flush(); }

}  // namespace velk::desktop::ui
