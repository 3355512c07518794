// The conversation pane's model fed from the view, and its controls.

#include "app/app_view_model.hpp"
#include "velk/desktop/view/pane.hpp"

namespace velk::desktop::ui {

void AppViewModel::sync_pane() {
  view::update_typing(*view_);
  pane_.set(view::pane_state(*view_));
}

void AppViewModel::cancelReply() { view_->click_reply_cancel(); }

}  // namespace velk::desktop::ui
