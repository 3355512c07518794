/*
 * Holds the state behind the settings window and turns input into saved settings or events. make
 * fills the fields and switches from a form built out of the current settings; typing and flipping
 * change only the view's own copies. save gathers those copies into a new form, validates it,
 * writes it and loads it back before sending Saved. Signing in or out and closing leave as a
 * SettingsEvent for the receiver to act on.
 */
#include "velk/desktop/settings/settings_view.hpp"

#include <utility>

#include "velk/core/telemetry/usage.hpp"
#include "velk/desktop/irc_config.hpp"
#include "velk/desktop/settings/elements.hpp"
#include "velk/proto/product.hpp"

namespace velk::desktop::settings {

std::string_view page_label(SettingsPage page) {
  switch (page) {
    case SettingsPage::Account:
      return "Account";
    case SettingsPage::Profile:
      return "Profile";
    case SettingsPage::Messages:
      return "Messages";
    case SettingsPage::Notifications:
      return "Notifications";
    case SettingsPage::Agents:
      return "Agents";
    case SettingsPage::Privacy:
      return "Privacy";
  }
  // Covers a value outside the cases above.
  return "Account";
}

// events_ takes its executor from ports_, as the parameter has been moved from; ports_ must
// therefore be initialised before events_.
SettingsView::SettingsView(SettingsPorts ports, DesktopSettings s)
    : settings(std::move(s)), ports_(std::move(ports)), events_(ports_.executor) {}

std::shared_ptr<SettingsView> SettingsView::make(SettingsPorts ports, DesktopSettings settings,
                                                 std::optional<std::string> notice, NotifyPermission permission) {
  // The form and the placeholder are read before settings moves into the view.
  SettingsForm form = SettingsForm::from_settings(settings);
  std::string nick_placeholder = settings.nick();
  // The fields subscribe with weak_from_this, which works only once a shared_ptr owns the view, so
  // they are built here and not in the constructor.
  std::shared_ptr<SettingsView> view(new SettingsView(std::move(ports), std::move(settings)));
  view->build_settings_fields(server_form(form, std::move(nick_placeholder)));
  view->fields.front().input->focus();
  // An empty field name ties the message to no single field.
  if (notice) view->error = FormError{"", std::move(*notice)};
  const Prefs& n = form.notifications;
  view->prefs = PrefSwitches{n.mentions, n.direct, n.overlaps, n.pushes, n.messages, n.asked};
  view->muted = n.muted;
  view->watched = n.watched;
  view->tls = form.tls;
  view->telemetry = form.telemetry;
  view->compact = form.compact;
  view->permission = permission;
  // nullopt sets no mode and only asks for the present one.
  view->request_queries(view->settings.home, std::nullopt);
  return view;
}

// save reads the fields back by these keys, so the two lists must agree. make focuses the first
// entry, so the order matters too.
std::vector<FieldSpec> SettingsView::server_form(const SettingsForm& form, std::string nick_placeholder) {
  std::vector<FieldSpec> specs;
  specs.push_back({form.host, "host", "Server", false, std::string(proto::product::EXAMPLE_IRC_HOST)});
  specs.push_back({form.port, "port", "Port", false, "6697"});
  specs.push_back({form.server_password, "server_password", "Server password", true, "none"});
  specs.push_back({form.nick, "nick", "Nick", false, std::move(nick_placeholder)});
  specs.push_back({form.account, "account", "Account", false, "none"});
  specs.push_back({form.account_password, "account_password", "Account password", true, ""});
  return specs;
}

void SettingsView::build_settings_fields(std::vector<FieldSpec> specs) {
  for (FieldSpec& spec : specs) {
    auto input = std::make_shared<TextInput>(ports_.executor, "field:" + std::string(spec.key),
                                             std::string(spec.label), std::move(spec.placeholder));
    if (spec.masked) input->set_masked(true);
    input->set_text(spec.initial);
    field_events_.push_back(subscribe_server_field(*input, weak_from_this()));
    fields.push_back({spec.key, spec.label, std::move(input)});
  }
}

const SettingsField* SettingsView::field(std::string_view key) const {
  for (const SettingsField& f : fields) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

// A key with no field reads as empty text, the same as a field left blank.
std::string SettingsView::field_text(std::string_view key) const {
  const SettingsField* f = field(key);
  return f ? f->input->text() : std::string();
}

// Whether irc_config_from_settings gives a configuration, without building it.
bool SettingsView::has_connection() const { return configured_server(settings) != nullptr; }

std::optional<QueryMode> SettingsView::current_query_mode() const {
  if (const auto* known = std::get_if<QueryState::Known>(&queries.value)) return known->mode;
  return std::nullopt;
}

void SettingsView::redraw() {
  if (ports_.redraw) ports_.redraw();
}

void SettingsView::save() {
  SettingsForm form;
  form.host = field_text("host");
  form.port = field_text("port");
  form.server_password = field_text("server_password");
  form.nick = field_text("nick");
  form.account = field_text("account");
  form.account_password = field_text("account_password");
  // The order is that of the members of Prefs: muted and watched come before asked, while
  // PrefSwitches has neither of them.
  form.notifications = Prefs{prefs.mentions, prefs.direct, prefs.overlaps, prefs.pushes, prefs.messages,
                             muted,          watched,      prefs.asked};
  form.tls = tls;
  form.telemetry = telemetry;
  form.compact = compact;

  auto identity = form.validate(settings);
  // A refused form stops here with nothing written; the error names the field to correct.
  if (!identity) {
    error = std::move(identity.error());
    redraw();
    return;
  }
  // An unset telemetry value compares unequal to false, so only an explicit false counts as opting
  // out.
  core::set_usage_opt_out(identity->telemetry == false);

  auto failed = [this](const proto::Error& e) {
    error = FormError{"", e.display()};
    redraw();
  };
  const proto::Status written =
      ports_.store ? save_identity(settings.home, *identity, *ports_.store) : save_identity(settings.home, *identity);
  if (!written) return failed(written.error());
  // Saved carries what a fresh load gives, not the form's own values, so a failed load is reported
  // just like a failed write.
  auto loaded = ports_.store ? load_settings(settings.home, *ports_.store) : load_settings(settings.home);
  if (!loaded) return failed(loaded.error());
  send_event(SettingsEvent{SettingsEvent::Saved{std::make_shared<const DesktopSettings>(std::move(*loaded))}});
}

void SettingsView::tell(SettingsMessage message) {
  signin = std::move(message);
  redraw();
}

// Unlike click_cancel, this keeps the settings open while no server is configured.
void SettingsView::cancel_action() {
  if (has_connection()) send_event(SettingsEvent{SettingsEvent::Closed{}});
}

void SettingsView::click_cancel() { send_event(SettingsEvent{SettingsEvent::Closed{}}); }

void SettingsView::select_page(SettingsPage p) {
  page = p;
  redraw();
}

void SettingsView::flip_tls() {
  tls = !tls;
  redraw();
}

void SettingsView::flip_compact() {
  compact = !compact;
  redraw();
}

void SettingsView::flip_telemetry() {
  telemetry = !telemetry;
  redraw();
}

bool SettingsView::flip_notify(std::string_view key) {
  // The pointer leads into prefs itself, so the flip below changes the view's state; null means
  // the key names no switch.
  bool* on = pref_switch(prefs, key);
  if (!on) return false;
  *on = !*on;
  redraw();
  return true;
}

void SettingsView::sign_out(std::string organisation) {
  send_event(SettingsEvent{SettingsEvent::SignOut{std::move(organisation)}});
}

void SettingsView::start_signin() { send_event(SettingsEvent{SettingsEvent::StartSignIn{}}); }

void SettingsView::cancel_signin() { send_event(SettingsEvent{SettingsEvent::CancelSignIn{}}); }

void SettingsView::turn_on_notifications() { send_event(SettingsEvent{SettingsEvent::TurnOnNotifications{}}); }

keys::Outcome handle(SettingsView& view, keys::Action action) {
  using keys::Action;
  switch (action) {
    case Action::SettingsCancel:
      view.cancel_action();
      return keys::Outcome::Handled;
    case Action::OpenSettings:
    case Action::PreviousChannel:
    case Action::NextChannel:
    case Action::PreviousUnread:
    case Action::NextUnread:
    case Action::JumpTo:
    case Action::NewMessage:
    case Action::ShowShortcuts:
    case Action::MarkRead:
    case Action::MarkAllRead:
    case Action::ToggleDetails:
      // Nothing is done for these, but calling them handled keeps them from going on past the
      // settings.
      return keys::Outcome::Handled;
    default:
      return keys::Outcome::GoesOn;
  }
}

}  // namespace velk::desktop::settings
