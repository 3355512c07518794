// The details panel fed from the view, and its controls back to it.

#include <chrono>

#include "app/app_view_model.hpp"
#include "theme_object.hpp"

namespace velk::desktop::ui {

void AppViewModel::connect_details() {
  const auto text = [](const QString& s) { return s.toStdString(); };
  connect(&details_, &DetailsView::person_open, this, [this, text](const QString& nick) { view_->click_person_open(text(nick)); });
  connect(&details_, &DetailsView::message_person, this, [this, text](const QString& nick) { view_->open(text(nick)); });
  connect(&details_, &DetailsView::session_open, this, [this, text](const QString& name) { view_->open(text(name)); });
  connect(&details_, &DetailsView::changing_now, this, [this] { view_->click_changing_now(); });
  connect(&details_, &DetailsView::hover_person, this, [this, text](const QString& nick, const QString& second, bool in) {
    const std::string s = text(second);
    view_->hover_person(text(nick), second.isEmpty() ? std::nullopt : std::optional<std::string_view>(s), in);
  });
  // Colours are read when the panel is built.
  connect(&Theme::instance(), &Theme::changed, this, [this] { sync_details(); });
}

void AppViewModel::sync_details() {
  AppView& v = *view_;
  // Nothing to build while the panel is hidden.
  if (!v.details_shown()) return;
  const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  details_.set(view::details_panel(v, static_cast<float>(frame_.window_width()), now));
}

}  // namespace velk::desktop::ui
