/*
 * Turns a SettingsView into the content of each settings page: texts, controls and colours, with
 * no drawing. The account, profile and agents pages first work out which state the view is in and
 * fill only the parts that belong to it, so unfilled optional parts mean "not shown". Except for
 * click_permission_button, the functions only read the view, so a page has to be built again after
 * a change. Shared pieces come from elements.cpp, and small helpers here add labelled texts and
 * caption buttons.
 */
#include "velk/desktop/settings/pages.hpp"

#include <utility>

#include "velk/core/logging.hpp"
#include "velk/desktop/settings/queries.hpp"
#include "velk/desktop/view/labels.hpp"
#include "velk/proto/product.hpp"
#include "velk/theme/controls.hpp"

namespace velk::desktop::settings {
namespace {

const std::string SERVICE(proto::product::WEB_SERVICE_NAME);

// Shown by agents_page only while the view waits for the choice of "anyone" to be confirmed.
constexpr std::string_view ANYONE_WARNING =
    "Anyone in any organisation this machine is signed in to, and any of their agents, could then ask this "
    "machine's agents to do things. A question can carry instructions (prompt injection): your agents treat queries "
    "as requests, never as yours, but they may still be talked into acting on one. Choose \"mine\" unless you trust "
    "everyone in those organisations.";

theme::Hsla palette_color(theme::Rgb theme::Palette::*field) { return theme::color(theme::current().*field); }

// A small line of text: 0.75 rem in `color`.
TextBox small_text(std::string text, theme::Rgb theme::Palette::*color, theme::Edges padding = {}) {
  return TextBox{std::move(text), 0.75f, 400, palette_color(color), padding};
}

// A text that names itself to assistive technology.
theme::Element labelled_text(std::string id, std::string text, theme::Rgb theme::Palette::*color) {
  // Caption and accessible name start out the same. Callers that put a phrase before an error
  // overwrite the name afterwards with the bare error.
  theme::Element e;
  e.id = std::move(id);
  e.role = theme::Role::None;
  e.accessible_label = text;
  e.caption = std::move(text);
  e.text_size_rem = 0.75f;
  e.text_color = palette_color(color);
  return e;
}

// A box with a caption and the pointing hand; the caption is its name.
theme::Element text_button(std::string_view id, std::string_view caption) {
  theme::Element e;
  e.id = std::string(id);
  e.role = theme::Role::Button;
  e.caption = std::string(caption);
  e.accessible_label = e.caption;
  e.cursor = theme::Cursor::PointingHand;
  return e;
}

}  // namespace

// A sign-in under way comes before the list of accounts, so the code stays in view even for
// someone already signed in elsewhere. The invitation is left for when there is neither. The
// server, TLS and nick sections below are filled in each of these states.
AccountPage account_page(const SettingsView& view) {
  AccountPage p;
  p.heading = section_heading("ACCOUNT");
  const auto& signin = view.signin.value;
  const std::vector<SignIn>& signins = view.settings.identity.signin;
  if (std::holds_alternative<SettingsMessage::Asking>(signin)) {
    p.shows = SignInShows::Asking;
    p.note = note("Asking " + SERVICE + " for a code\u2026");
  } else if (const auto* code = std::get_if<SettingsMessage::Code>(&signin)) {
    p.shows = SignInShows::Code;
    // The address and the code come from the sign-in's messages, so both pass through
    // one_line_label before they are shown.
    p.note = note("Confirm this code in your browser, at " + view::one_line_label(code->address) + ":");
    p.code.id = "signin:code";
    p.code.role = theme::Role::None;
    p.code.caption = view::one_line_label(code->code);
    p.code.accessible_label = p.code.caption;
    p.code.text_size_rem = 1.375f;
    p.code.font_weight = 700;
    p.cancel = theme::button("signin:cancel", "Cancel", false);
  } else if (!signins.empty()) {
    p.shows = SignInShows::Accounts;
    for (const SignIn& s : signins) p.accounts.push_back(account_row(s));
  } else {
    p.shows = SignInShows::Invitation;
    p.note = note("Sign in with your " + SERVICE +
                  " account: it sets up the server and your nick, and keeps your passphrase in the Keychain.");
    p.start_label = "Sign in with " + SERVICE;
    p.start = theme::button("signin:start", p.start_label, true);
    // A failed sign-in keeps the invitation and its start button, so the user can try again from
    // the same place.
    if (const auto* failed = std::get_if<SettingsMessage::Failed>(&signin)) {
      p.error = labelled_text("signin:error", "Couldn't sign in: " + failed->text, &theme::Palette::error);
      // Replaces the name that labelled_text took from the caption: assistive technology gets the
      // reason without "Couldn't sign in".
      p.error->accessible_label = failed->text;
    }
  }
  p.server_heading = section_heading("SERVER");
  p.tls = toggle(std::string(TLS_ID), TLS_LABEL, view.tls);
  p.tls.padding_rem.top = p.tls.padding_rem.bottom = 0.4375f;
  p.you_heading = section_heading("YOU");
  p.help = small_text(
      "Your own nick, not vorod's. An account logs in with SASL; leave it empty if the server has none for you.",
      &theme::Palette::muted, theme::Edges{.top = 0.375f});
  return p;
}

// Returns as soon as a state is settled: no profile, still asking, failed, or loaded. Each early
// return leaves the name, the save button and the toggle unset, so a reader of the page should go
// by shows. With no profile, shows keeps its initial value.
ProfilePage profile_page(const SettingsView& view) {
  ProfilePage p;
  p.heading = section_heading("PROFILE");
  if (!view.profile) {
    p.note = note("Sign in with " + SERVICE + ", on the Account page, to set the name people see.");
    return p;
  }
  const ProfileForm& form = *view.profile;
  if (std::holds_alternative<ProfileLoad::Asking>(form.me.value)) {
    p.shows = ProfileShows::Asking;
    p.note = note("Asking " + SERVICE + "\u2026");
    return p;
  }
  if (const auto* failed = std::get_if<ProfileLoad::Failed>(&form.me.value)) {
    p.shows = ProfileShows::Failed;
    p.error = labelled_text("profile:error", "Couldn't ask " + SERVICE + ": " + failed->text, &theme::Palette::muted);
    p.error->accessible_label = failed->text;
    return p;
  }
  // std::get throws on another alternative. Asking and Failed have returned above, so a state
  // added to ProfileLoad needs a branch of its own before this line.
  const proto::Me& me = std::get<ProfileLoad::Loaded>(form.me.value).me;
  // Without access details the organisation is passed as an empty string, and org_display_name has
  // to choose a name from the account alone.
  const std::string org = org_display_name(me, form.access ? form.access->org : std::string());
  p.shows = ProfileShows::Loaded;
  // The note follows the toggle: with just_here on, it speaks of the one organisation, otherwise
  // of each one the account belongs to.
  p.note = note(form.just_here ? "The name people in " + org + " see, in place of your account's."
                               : "The name people see, in every organisation you're in, signed in as " + me.email +
                                     ". Empty, your handle shows.");
  p.name = form.name;
  p.save = theme::button(std::string(PROFILE_SAVE_ID), "Save", true);
  // Offered only to someone in several organisations; for others the choice would make no
  // difference.
  if (form.several) p.just_here = toggle(std::string(JUST_HERE_ID), "Just for " + org, form.just_here);
  std::string said;
  auto color = &theme::Palette::muted;
  if (std::holds_alternative<ProfileForm::Saved>(form.said)) {
    said = "Saved";
  } else if (const auto* failed = std::get_if<ProfileForm::Failed>(&form.said)) {
    said = "Couldn't save it: " + failed->text;
    color = &theme::Palette::error;
  }
  // Built even when there is nothing to say, with an empty caption, so the element keeps its place
  // and id and only its text and colour change after a save.
  p.said = labelled_text("profile:said", std::move(said), color);
  return p;
}

// The values follow the order in which MessagesPage declares its fields, as the initialiser names
// none of them.
MessagesPage messages_page(const SettingsView& view) {
  return MessagesPage{section_heading("MESSAGES"), toggle(std::string(COMPACT_ID), COMPACT_LABEL, view.compact)};
}

// No row at all means that permission is granted. A row without a button means there is nothing
// the user can press to change it, as when the build can't show notifications.
std::optional<PermissionRow> permission_row(NotifyPermission permission) {
  PermissionRow row;
  const auto status = [](std::string text) {
    theme::Element e = labelled_text("notify:status", std::move(text), &theme::Palette::warning);
    return e;
  };
  const auto button = [](std::string_view id, std::string_view caption) {
    theme::Element e = text_button(id, caption);
    e.padding_rem = theme::Edges{.top = 0.25f, .right = 0.625f, .bottom = 0.25f, .left = 0.625f};
    e.border_px = 1;
    e.border_color = palette_color(&theme::Palette::rule);
    return e;
  };
  switch (permission) {
    case NotifyPermission::Granted:
      return std::nullopt;
    case NotifyPermission::Denied:
      row.status = status("Notifications are off for velk in System Settings.");
      row.button = button(NOTIFY_SYSTEM_SETTINGS_ID, "Open System Settings");
      return row;
    case NotifyPermission::Unavailable:
      row.status = status("This build can't show notifications: macOS allows them for " +
                          std::string(proto::product::NAME) +
                          ", signed with an Apple developer's certificate.");
      return row;
    case NotifyPermission::Undetermined:
      // Leaves the switch for the shared code below, which offers to ask macOS.
      break;
  }
  // Undetermined, and any value the enumeration does not name.
  row.status = status("macOS will ask whether velk may show notifications.");
  row.button = button(NOTIFY_ASK_ID, "Turn on notifications");
  return row;
}

// Goes through NOTIFY_SWITCHES for both the order and the keys. As each key comes from that table,
// notify_switch finds its entry and the result can be dereferenced.
NotificationsPage notifications_page(const SettingsView& view) {
  NotificationsPage p;
  p.heading = section_heading("NOTIFICATIONS");
  p.switches.reserve(std::size(NOTIFY_SWITCHES));
  for (const NotifySwitchSpec& spec : NOTIFY_SWITCHES) p.switches.push_back(*notify_switch(view.prefs, spec.key));
  p.hint = small_text("Watch or mute a channel with the buttons by its name.", &theme::Palette::muted,
                      theme::Edges{.top = 0.25f});
  p.permission = permission_row(view.permission);
  return p;
}

// Only NOTIFY_ASK_ID acts on the view. Other ids, NOTIFY_SYSTEM_SETTINGS_ID among them, just write
// a line to the log.
void click_permission_button(SettingsView& view, std::string_view id) {
  if (id == NOTIFY_ASK_ID) {
    view.turn_on_notifications();
    return;
  }
  core::logger(SETTINGS_TARGET)->info("the desktop's notification settings have no address to open here");
}

// Without a known mode the page has a status line and no options, warning or description. The
// allow and keep buttons are filled in either way, so their presence doesn't mean that a
// confirmation is pending; the warning does.
AgentsPage agents_page(const SettingsView& view) {
  AgentsPage p;
  p.heading = section_heading("AGENTS");
  p.allow = text_button(ALLOW_ANYONE_ID, "[ Allow anyone ]");
  p.allow.text_color = palette_color(&theme::Palette::warning);
  p.keep = text_button(KEEP_QUERIES_ID, "[ Keep it as it is ]");
  p.keep.text_color = palette_color(&theme::Palette::muted);
  p.description_color = palette_color(&theme::Palette::muted);
  const std::optional<QueryMode> mode = view.marked_query_mode();
  if (!mode) {
    // The two texts part a question still open from an answer that didn't come; only the second
    // tells the user to start the daemon.
    p.status = labelled_text(std::string(QUERIES_ID),
                             std::holds_alternative<QueryState::Asking>(view.queries.value)
                                 ? "Asking vorod\u2026"
                                 : "vorod isn't answering on this machine; its agents' queries are its to allow. "
                                   "Start it with velk daemon start.",
                             &theme::Palette::muted);
    return p;
  }
  for (QueryMode m : {QueryMode::Off, QueryMode::Mine, QueryMode::Anyone}) p.options.push_back(query_mode_option(mode, m));
  // The warning is a separate element beside the options, which stay listed while the confirmation
  // is pending.
  if (std::holds_alternative<QueryState::ConfirmAnyone>(view.queries.value)) {
    theme::Element w;
    w.id = std::string(ANYONE_WARNING_ID);
    w.role = theme::Role::None;
    w.caption = std::string(ANYONE_WARNING);
    w.accessible_label = w.caption;
    w.padding_rem = theme::Edges{.top = 0.5f, .right = 0.5f, .bottom = 0.5f, .left = 0.5f};
    w.border_px = 2;
    w.border_color = palette_color(&theme::Palette::warning);
    w.text_size_rem = 0.75f;
    p.warning = std::move(w);
  }
  p.description = description_lines(core::ipc::describe(*mode));
  // Replaces the muted colour set above, so the description of the most open mode stands out even
  // after it has been confirmed.
  if (*mode == QueryMode::Anyone) p.description_color = palette_color(&theme::Palette::warning);
  return p;
}

// The sentence below the toggle tells users what is collected and who receives it, so it has to
// change together with what telemetry sends.
PrivacyPage privacy_page(const SettingsView& view) {
  return PrivacyPage{section_heading("ANALYTICS"), toggle(std::string(TELEMETRY_ID), TELEMETRY_LABEL, view.telemetry),
                     small_text("Which version runs and which features you use, never what you write or to whom. "
                                "PostHog, which receives them, sees your IP address.",
                                &theme::Palette::muted, theme::Edges{.top = 0.375f})};
}

}  // namespace velk::desktop::settings
