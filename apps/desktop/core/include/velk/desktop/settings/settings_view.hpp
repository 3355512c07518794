#pragma once

// The settings window's state: a copy of the settings it was opened with,
// the six server-form fields, the form error, the switches edited in the
// window and the page shown. It talks to the main window only through
// SettingsEvent values, delivered after the emitting handler returned; the
// main window answers sign-in progress with SettingsMessage values.

#include <filesystem>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/core/ipc/request.hpp"
#include "velk/core/secrets.hpp"
#include "velk/desktop/admin.hpp"
#include "velk/desktop/executor.hpp"
#include "velk/desktop/input/emitter.hpp"
#include "velk/desktop/input/text_input.hpp"
#include "velk/desktop/jobs/job_reply.hpp"
#include "velk/desktop/keys/dispatch.hpp"
#include "velk/desktop/notify.hpp"
#include "velk/desktop/settings.hpp"
#include "velk/desktop/settings/profile.hpp"
#include "velk/desktop/settings_fields.hpp"
#include "velk/desktop/settings_form.hpp"

namespace velk::desktop::settings {

using core::ipc::QueryMode;

enum class SettingsPage { Account, Profile, Messages, Notifications, Agents, Privacy };
inline constexpr SettingsPage PAGES[] = {SettingsPage::Account,       SettingsPage::Profile, SettingsPage::Messages,
                                         SettingsPage::Notifications, SettingsPage::Agents,  SettingsPage::Privacy};
std::string_view page_label(SettingsPage page);

struct SettingsEvent {
  struct Saved {
    std::shared_ptr<const DesktopSettings> settings;
  };
  struct Closed {};
  struct TurnOnNotifications {};
  struct StartSignIn {};
  struct CancelSignIn {};
  struct SignOut {
    std::string organisation;
  };
  struct SetRealName {
    std::string name;
    bool just_here = false;
  };
  std::variant<Saved, Closed, TurnOnNotifications, StartSignIn, CancelSignIn, SignOut, SetRealName> value;
};

struct SettingsMessage {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Asking {
    bool operator==(const Asking&) const = default;
  };
  struct Code {
    std::string code;
    std::string address;
    bool operator==(const Code&) const = default;
  };
  struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
  };
  std::variant<Idle, Asking, Code, Failed> value;
  bool operator==(const SettingsMessage&) const = default;
};

struct QueryState {
  struct Asking {
    bool operator==(const Asking&) const = default;
  };
  struct Unanswered {
    bool operator==(const Unanswered&) const = default;
  };
  struct Known {
    QueryMode mode;
    bool operator==(const Known&) const = default;
  };
  struct ConfirmAnyone {
    QueryMode previous;
    bool operator==(const ConfirmAnyone&) const = default;
  };
  std::variant<Asking, Unanswered, Known, ConfirmAnyone> value;
  bool operator==(const QueryState&) const = default;
};

// The profile name form; present only with web access for the current
// organisation.
struct ProfileForm {
  struct Nothing {};
  struct Saved {};
  struct Failed {
    std::string text;
  };
  std::variant<Nothing, Saved, Failed> said;
  std::shared_ptr<const JobArgs> access;
  std::shared_ptr<TextInput> name;
  bool several = false;
  bool just_here = false;
  ProfileLoad me{ProfileLoad::Asking{}};
};

struct SettingsField {
  std::string_view key;
  std::string_view label;
  std::shared_ptr<TextInput> input;
};

// The notification switches as edited; `asked` is carried through.
struct PrefSwitches {
  bool mentions = true;
  bool direct = true;
  bool overlaps = true;
  bool pushes = true;
  bool messages = true;
  bool asked = false;
  bool operator==(const PrefSwitches&) const = default;
};

// One of the server form's six inputs before it is made.
struct FieldSpec {
  std::string initial;
  std::string_view key;
  std::string_view label;
  bool masked = false;
  std::string placeholder;
};

// What the view borrows from the window.
struct SettingsPorts {
  UiExecutor& executor;
  // None: the home's own store.
  std::shared_ptr<core::SecretStore> store;
  // Asks the toolkit to draw the view again.
  std::function<void()> redraw;
  // Asks or sets the agents' query rule (a set when `mode` is given).
  // When set, it stands in for the daemon and the view tracks no request.
  std::function<void(const std::filesystem::path& home, std::optional<QueryMode> mode)> queries;
  // The profile jobs' web client options.
  core::WebClientOptions web{};
  // Starts the "vorod-queries" thread.
  ThreadSpawner spawner = spawn_named_thread;
};

class SettingsView : public SettingsOwner, public std::enable_shared_from_this<SettingsView> {
 public:
  static std::shared_ptr<SettingsView> make(SettingsPorts ports, DesktopSettings settings,
                                            std::optional<std::string> notice, NotifyPermission permission);
  SettingsView(const SettingsView&) = delete;
  SettingsView& operator=(const SettingsView&) = delete;

  // The six specifications, in field order.
  static std::vector<FieldSpec> server_form(const SettingsForm& form, std::string nick_placeholder);

  template <class S, class F>
  Subscription subscribe(std::weak_ptr<S> subscriber, F fn) {
    return events_.subscribe(std::move(subscriber), std::move(fn));
  }
  void set_redraw(std::function<void()> redraw) { ports_.redraw = std::move(redraw); }

  // The input's text for `key`; empty when no field has it.
  [[nodiscard]] std::string field_text(std::string_view key) const;
  [[nodiscard]] const SettingsField* field(std::string_view key) const;
  // Whether the settings as opened give a connection configuration.
  [[nodiscard]] bool has_connection() const;
  // The mode the query choices are drawn with, while it is known.
  [[nodiscard]] std::optional<QueryMode> current_query_mode() const;

  // Validates, writes desktop.toml, reads it back and emits Saved; or
  // sets the error.
  void save() override;
  void save_profile() override;
  void request_queries(const std::filesystem::path& home, std::optional<QueryMode> mode);
  // The daemon's answer to the request in flight; a queued choice that
  // differs from the mode now known goes out next.
  void queries_answered(std::expected<QueryMode, std::string> result);
  // The marked option: the known mode, or the one a confirmation holds.
  [[nodiscard]] std::optional<QueryMode> marked_query_mode() const;

  // Makes the profile form and starts fetching the account record.
  void profile_form(std::shared_ptr<const JobArgs> access, bool several);
  void profile_loaded(std::expected<std::optional<proto::Me>, std::string> result);
  // Puts the shown name into the input, once the record is loaded.
  void fill_profile_name();
  void profile_saved(std::expected<void, std::string> outcome, const std::string& text, bool just_here);
  void flip_just_here();
  // The sign-in progress from the main window.
  void tell(SettingsMessage message);

  // The controls.
  void cancel_action();
  void click_cancel();
  void select_page(SettingsPage page);
  void flip_tls();
  void flip_compact();
  void flip_telemetry();
  // False for a key that names no switch.
  bool flip_notify(std::string_view key);
  void click_query_mode(QueryMode choice);
  void allow_anyone();
  void keep_queries();
  void sign_out(std::string organisation);
  void start_signin();
  void cancel_signin();
  void turn_on_notifications();

  // ---- state
  DesktopSettings settings;
  std::vector<SettingsField> fields;
  std::optional<FormError> error;
  std::optional<ProfileForm> profile;
  SettingsMessage signin{SettingsMessage::Idle{}};
  PrefSwitches prefs;
  std::set<std::string> muted;
  std::set<std::string> watched;
  bool tls = true;
  bool telemetry = true;
  bool compact = false;
  QueryState queries{QueryState::Asking{}};
  // A request to the daemon runs; `next` is the latest choice made
  // meanwhile.
  bool in_flight = false;
  std::optional<QueryMode> next;
  NotifyPermission permission = NotifyPermission::Undetermined;
  SettingsPage page = SettingsPage::Account;

 private:
  SettingsView(SettingsPorts ports, DesktopSettings settings);
  void build_settings_fields(std::vector<FieldSpec> specs);
  void send_event(SettingsEvent event) { events_.send(std::move(event)); }
  void redraw();
  void send_queries(const std::filesystem::path& home, std::optional<QueryMode> mode);

  SettingsPorts ports_;
  Emitter<SettingsEvent> events_;
  std::vector<Subscription> field_events_;
  Subscription profile_events_;
  std::optional<JobReceiver<std::expected<QueryMode, std::string>>> query_reply_;
};

// The settings panel's action target: settings::Cancel, and the main
// window's actions that would open or change a view beneath the panel,
// answered as handled so they reach nothing.
keys::Outcome handle(SettingsView& view, keys::Action action);

}  // namespace velk::desktop::settings
