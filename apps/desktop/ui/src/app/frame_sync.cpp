// The window frame's models fed from the view, and their handlers back to it.

#include "app/app_view_model.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/desktop/update_check.hpp"
#include "velk/desktop/view/sidebar.hpp"

namespace velk::desktop::ui {

namespace {

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

// Called once, from the constructor: a second call would connect each handler twice. The handlers
// use view_ unchecked, so they rely on the view being there whenever a model emits.
void AppViewModel::connect_frame() {
  connect(&sidebar_, &SidebarModel::row_opened, this, [this](const QString& name) { view_->channel_clicked(text(name)); });
  connect(&sidebar_, &SidebarModel::group_toggled, this, [this](const QString& key) { view_->fold_clicked(text(key)); });
  connect(&sidebar_, &SidebarModel::side_menu_asked, this, [this](const QString& name, QPointF at) {
    view_->channel_right_pressed(text(name), static_cast<float>(at.x()), static_cast<float>(at.y()));
  });
  connect(&sidebar_, &SidebarModel::shelf_toggled, this, [this](const QString& section) {
    // A section name that chat doesn't recognise is ignored.
    if (std::optional<chat::SidebarSection> s = chat::sidebar_section_from_name(text(section))) view_->shelf_clicked(*s);
  });
  connect(&rail_, &OrgRailModel::tile_chosen, this, [this](const QString& name) { view_->org_clicked(text(name)); });
}

// Needs a live view; runs once in the constructor and then in each redraw pass. The models are
// refilled from the view's present state, so no change has to be tracked between passes.
void AppViewModel::sync_frame() {
  AppView& v = *view_;
  // Stale pictures go: the picture items draw from the cache, which holds
  // their successors.
  v.take_retired();
  selection_.sync();
  avatars_.sync();
  sidebar_.set_rows(view::sidebar_rows(v.chat, v), view::open_name(v.chat));
  rail_.set_entries(view::org_entries(v));
  FrameView::Source source;
  // The time is read anew in each pass here and for the event notice below. Neither moves on by
  // itself: they change only when another pass runs.
  source.status = view::status_inputs(v, std::chrono::system_clock::now());
  source.logging = v.chat.debug_logging;
  source.event_notice = session::view_event_now(v.chat, proto::UtcTime::now());
  source.update = v.update;
  source.appimage = running_as_appimage();
  source.details_shown = v.details_shown();
  source.details_width = v.details_width;
  // Handed over whole, so the frame never sees the new status beside the old details width.
  frame_.set(std::move(source));
}

}  // namespace velk::desktop::ui
