/*
 * Exercises the settings panel without a window: its form, pages, switches and events, and the
 * texts built from its state. A test loads a temporary home, opens a view on the result, types
 * into fields or calls handlers, and then looks at the view, the files or the recorded events.
 * Events wait in a manual executor until a test runs it, which lets tests tell what happens inside
 * a handler from what comes after. The usage opt-out lies outside the view and outlasts it, so
 * tests that change it set it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_store.hpp"
#include "support/temp_dir.hpp"
#include "velk/core/telemetry/usage.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/settings/elements.hpp"
#include "velk/desktop/settings/settings_view.hpp"
#include "velk/proto/product.hpp"
#include "velk/theme/colors.hpp"

namespace fs = std::filesystem;
using namespace velk::desktop;
using namespace velk::desktop::settings;
using velk::core::ipc::QueryMode;
using velk::proto::Server;
using velk::testing::FakeStore;
using velk::testing::TempDir;
using velk::testing::write_text;

namespace {

const std::string EXAMPLE(velk::proto::product::EXAMPLE_IRC_HOST);

// Collects events in the order they arrive. The subscription refers to it weakly, so the fixture
// has to keep it alive.
struct Recorder {
  std::vector<SettingsEvent> events;
};

// Remembers that it was ever given the focus. Nothing clears the flag, and moving to the next or
// previous input does nothing.
class FakeFocus final : public FocusHandle {
 public:
  void focus() override { focused = true; }
  [[nodiscard]] bool is_focused() const override { return focused; }
  void next() override {}
  void previous() override {}
  bool focused = false;
};

class Settings : public ::testing::Test {
 protected:
  fs::path home() const { return fs::path(dir.path()) / "home"; }

  // Creates the home before loading, which also lets tests write their files straight into it
  // afterwards. A failed load is recorded and replaced by defaults.
  DesktopSettings loaded() {
    fs::create_directories(home());
    auto r = load_settings(home(), *store);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : DesktopSettings{};
  }

  // Opens a view on the given settings and subscribes the recorder to it. The query port only
  // notes what was asked and never answers, so the view stays in its asking state until a test
  // sets another one. The ports point back into the fixture, so a view must not outlive it.
  std::shared_ptr<SettingsView> open(DesktopSettings s, std::optional<std::string> notice = std::nullopt) {
    SettingsPorts ports{executor, store, [this] { ++redraws; },
                        [this](const fs::path& h, std::optional<QueryMode> m) { queries.emplace_back(h, m); }};
    auto view = SettingsView::make(std::move(ports), std::move(s), std::move(notice), NotifyPermission::Granted);
    subscription = view->subscribe(std::weak_ptr<Recorder>(recorder),
                                   [](Recorder& r, const SettingsEvent& e) { r.events.push_back(e); });
    return view;
  }

  // The key has to name an existing field, because the result of the lookup is used unchecked.
  void type(SettingsView& view, std::string_view key, std::string_view text) {
    view.field(key)->input->set_text(text);
  }

  // Runs the waiting work and returns the events of one kind recorded so far, old ones included.
  // Nothing is cleared, so a test that counts in a loop has to empty the recorder itself.
  template <class V>
  std::vector<V> delivered() {
    executor.run_ready();
    std::vector<V> out;
    for (const auto& e : recorder->events) {
      if (const auto* v = std::get_if<V>(&e.value)) out.push_back(*v);
    }
    return out;
  }

  TempDir dir;
  ManualExecutor executor;
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  // Holds the subscription of the view opened last. It is declared after the executor and the
  // recorder, so it is destroyed before them.
  Subscription subscription;
  int redraws = 0;
  std::vector<std::pair<fs::path, std::optional<QueryMode>>> queries;
};

}  // namespace

// Opens the view three times on one home as files are added: first with neither file, then with
// config.toml, then with desktop.toml beside it.
TEST_F(Settings, ConstructionFromEachSourceOfTheServer) {
  {
    auto view = open(loaded());
    ASSERT_EQ(view->fields.size(), 6u);
    // The order is part of what is checked, and the lines below rely on it when they take the host
    // as field 0 and the nick as field 3.
    const std::vector<std::string_view> keys = {"host", "port", "server_password", "nick", "account", "account_password"};
    // With nothing configured the defaults appear as placeholders only and the inputs stay empty,
    // so a default isn't mistaken for something the user typed.
    const std::vector<std::string> placeholders = {EXAMPLE, "6697", "none", view->settings.nick(), "none", ""};
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(view->fields[i].key, keys[i]);
      EXPECT_EQ(view->fields[i].input->id(), "field:" + std::string(keys[i]));
      EXPECT_EQ(view->fields[i].input->text(), "");
      EXPECT_EQ(view->fields[i].input->placeholder(), placeholders[i]);
      EXPECT_EQ(view->fields[i].input->masked(), keys[i].ends_with("password"));
    }
    EXPECT_EQ(view->fields[3].input->label(), "Nick");
    EXPECT_FALSE(view->fields[3].input->placeholder().empty());
    EXPECT_EQ(view->page, SettingsPage::Account);
    EXPECT_EQ(view->signin, SettingsMessage{SettingsMessage::Idle{}});
    EXPECT_EQ(view->queries, QueryState{QueryState::Asking{}});
    EXPECT_EQ(view->permission, NotifyPermission::Granted);
    EXPECT_TRUE(view->tls);
    EXPECT_TRUE(view->telemetry);
    EXPECT_FALSE(view->error);
    // The opening read of the query rule, with no mode.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].first, home());
    EXPECT_EQ(queries[0].second, std::nullopt);
    // The host input takes the focus once the window lends it one.
    FakeFocus focus;
    view->fields[0].input->attach(TextInputPorts{.focus = &focus, .metrics = nullptr, .clipboard = nullptr, .redraw = {}, .refresh_input_method = {}});
    EXPECT_TRUE(focus.focused);
    // Only the host input asks for the focus when it is attached; lending one to the port input
    // must leave it unused.
    FakeFocus other;
    view->fields[1].input->attach(TextInputPorts{.focus = &other, .metrics = nullptr, .clipboard = nullptr, .redraw = {}, .refresh_input_method = {}});
    EXPECT_FALSE(other.focused);
  }
  // A server from config.toml fills the form as text, not as placeholders, so the port appears as
  // "7000".
  write_text(home() / "config.toml", "[server]\nhost = \"irc.vorod\"\nport = 7000\n");
  {
    auto view = open(loaded());
    EXPECT_EQ(view->field_text("host"), "irc.vorod");
    EXPECT_EQ(view->field_text("port"), "7000");
  }
  // Both files now name a server, and the one in desktop.toml wins: the form shows irc.here and
  // not irc.vorod.
  write_text(home() / "desktop.toml",
             "nick = \"ada\"\ncompact = true\ntelemetry = false\n[server]\nhost = \"irc.here\"\nport = 6697\ntls = false\n"
             "[notifications]\ndirect = false\nasked = true\nmuted = [\"#x\"]\n");
  {
    auto view = open(loaded());
    EXPECT_EQ(view->field_text("host"), "irc.here");
    EXPECT_EQ(view->field_text("nick"), "ada");
    EXPECT_EQ(view->fields[3].input->placeholder(), "ada");
    EXPECT_FALSE(view->tls);
    EXPECT_FALSE(view->telemetry);
    EXPECT_TRUE(view->compact);
    // The switches stand in the order mentions, direct, overlaps, pushes, messages, asked. Only
    // direct was turned off in the file, and asked was turned on.
    EXPECT_EQ(view->prefs, (PrefSwitches{true, false, true, true, true, true}));
    EXPECT_EQ(view->muted, std::set<std::string>{"#x"});
    // An unknown key reads as empty text instead of failing.
    EXPECT_EQ(view->field_text("nope"), "");
  }
}

TEST_F(Settings, ANoticeIsAFieldlessErrorOnEveryPage) {
  auto view = open(loaded(), "The server refused us.");
  ASSERT_TRUE(view->error);
  // An empty field name means that the error belongs to the form as a whole, so no label is marked
  // as the one at fault.
  EXPECT_EQ(view->error->field, "");
  for (SettingsPage p : PAGES) {
    view->select_page(p);
    const Frame f = frame(*view, nullptr);
    EXPECT_EQ(f.error, "The server refused us.");
    // Adding up the flags shows that exactly one page is current, whichever page was selected.
    int marked = 0;
    for (const PageEntry& e : f.pages) marked += e.current;
    EXPECT_EQ(marked, 1);
  }
  for (std::string_view key : {"host", "port", "nick"}) EXPECT_FALSE(form_field(*view, key).at_fault);
}

TEST_F(Settings, CancelClosesOnlyWithAConfiguration) {
  {
    // With no server configured there is nothing to go back to: the key is still consumed, but the
    // panel stays open and offers no cancel.
    auto view = open(loaded());
    EXPECT_EQ(handle(*view, velk::desktop::keys::Action::SettingsCancel), velk::desktop::keys::Outcome::Handled);
    EXPECT_TRUE(delivered<SettingsEvent::Closed>().empty());
    EXPECT_FALSE(frame(*view, nullptr).cancel);
  }
  // A server in config.toml is enough to count as a configuration, even without a desktop.toml.
  write_text(home() / "config.toml", "[server]\nhost = \"irc.vorod\"\n");
  auto view = open(loaded());
  EXPECT_TRUE(frame(*view, nullptr).cancel);
  // Typing a host changes nothing of the frame until saved.
  type(*view, "host", "irc.other");
  handle(*view, velk::desktop::keys::Action::SettingsCancel);
  // Delivered only after the handler returned.
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_EQ(delivered<SettingsEvent::Closed>().size(), 1u);
  // Cancelling drops what was typed; no file is created for it.
  EXPECT_FALSE(fs::exists(home() / "desktop.toml"));
}

TEST_F(Settings, TheMainWindowsViewActionsStopAtThePanel) {
  using velk::desktop::keys::Action;
  using velk::desktop::keys::Outcome;
  auto view = open(loaded());
  // These belong to the main window behind the panel. Handled means that they stop here, so a
  // shortcut can't change the channel or mark messages read while the settings are open.
  for (Action a : {Action::OpenSettings, Action::PreviousChannel, Action::NextChannel, Action::PreviousUnread,
                   Action::NextUnread, Action::JumpTo, Action::NewMessage, Action::ShowShortcuts, Action::MarkRead,
                   Action::MarkAllRead, Action::ToggleDetails}) {
    EXPECT_EQ(handle(*view, a), Outcome::Handled) << action_name(a);
  }
  // Copying text and the actions for the window or the whole application are let through, so that
  // they keep working while the panel is open.
  for (Action a : {Action::TextInputCopy, Action::About, Action::Minimize, Action::Zoom, Action::CloseWindow,
                   Action::Quit}) {
    EXPECT_EQ(handle(*view, a), Outcome::GoesOn) << action_name(a);
  }
  EXPECT_TRUE(delivered<SettingsEvent::Closed>().empty());
}

// The settings object is built up step by step, and each step must change the line: no server at
// all, then one from config.toml, then one set in desktop.toml, which wins although the other is
// still present.
TEST(SettingsLayout, SourceLineAndHome) {
  DesktopSettings s;
  s.home = "/home/alice/.velk";
  EXPECT_EQ(source_text(s, "~/.velk"), "Sign in with " + std::string(velk::proto::product::WEB_SERVICE_NAME) +
                                           " below, or enter your organisation's server, such as " + EXAMPLE + ".");
  s.settings.emplace();
  EXPECT_EQ(source_text(s, "~/.velk"),
            "The server is vorod's, from ~/.velk/config.toml. Change it here to use another; vorod keeps its own.");
  s.identity.server = Server{"irc.here", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(source_text(s, "~/.velk"), "The server is set here, in ~/.velk/desktop.toml.");
  EXPECT_EQ(footer_text("~/.velk"), "Saved in ~/.velk/desktop.toml");

  // The home is shortened to ~ only where the variable covers whole parts of its path, so /home/al
  // doesn't match /home/alice. Both paths are first tidied of doubled slashes and dots:
  // /home/alice/a/../.velk counts as /home/alice/.velk and is shown as ~/.velk. An empty or unset
  // variable, or a relative home, leaves the path in full.
  struct Case {
    const char* home_env;
    fs::path home;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"/home/alice", "/home/alice/.velk", "~/.velk"},
      {"/home/alice/", "/home/alice/.velk", "~/.velk"},
      {"/home/al", "/home/alice/.velk", "/home/alice/.velk"},
      {"", "/home/alice/.velk", "/home/alice/.velk"},
      {nullptr, "/home/alice/.velk", "/home/alice/.velk"},
      {"/home/alice", "/home/alice", "~"},
      {"/home/alice/.velk/x", "/home/alice/.velk", "/home/alice/.velk"},
      {"/home/./alice", "/home/alice/a/../.velk", "~/.velk"},
      {"//home//alice", "/home/alice//.velk/", "~/.velk"},
      {"/", "/home/alice/.velk", "~/home/alice/.velk"},
      {"/home/alice", "home/alice/.velk", "home/alice/.velk"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_home(c.home, c.home_env), c.shown) << c.home;
}

TEST_F(Settings, Controls) {
  auto view = open(loaded());
  // Page list: six ids, exactly the current one marked.
  view->select_page(SettingsPage::Notifications);
  const Frame f = frame(*view, nullptr);
  std::vector<std::string> ids;
  for (const PageEntry& e : f.pages) {
    ids.push_back(e.id);
    EXPECT_EQ(e.current, e.page == SettingsPage::Notifications);
    // The current page is told by its weight and background; the hover colour is the same for
    // every entry.
    EXPECT_EQ(e.font_weight, e.current ? 700 : 400);
    EXPECT_EQ(e.background.has_value(), e.current);
    EXPECT_EQ(e.hover.background, velk::theme::selected());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"settings:page:Account", "settings:page:Profile", "settings:page:Messages",
                                           "settings:page:Notifications", "settings:page:Agents",
                                           "settings:page:Privacy"}));

  // Toggles.
  const Toggle on = toggle("field:tls", "Use TLS", true);
  // A toggle shows its state twice, in the mark and in the mark's colour.
  EXPECT_EQ(on.mark, "[x]");
  EXPECT_EQ(on.mark_color, velk::theme::color(velk::theme::current().signal));
  const Toggle off = toggle("field:tls", "Use TLS", false);
  EXPECT_EQ(off.mark, "[ ]");
  EXPECT_EQ(off.mark_color, velk::theme::color(velk::theme::current().muted));

  // Query choices.
  view->queries = QueryState{QueryState::Known{QueryMode::Mine}};
  EXPECT_EQ(query_mode_option(view->current_query_mode(), QueryMode::Mine).id, "settings:queries-mine");
  EXPECT_TRUE(query_mode_option(view->current_query_mode(), QueryMode::Mine).on);
  EXPECT_FALSE(query_mode_option(view->current_query_mode(), QueryMode::Anyone).on);
  // Drops the read made when the view was opened, so that only requests caused by the clicks are
  // counted.
  queries.clear();
  // Clicking the mode that is already in force changes nothing and sends no request.
  view->click_query_mode(QueryMode::Mine);
  EXPECT_EQ(view->queries, QueryState{QueryState::Known{QueryMode::Mine}});
  // Opening queries to anyone has to be confirmed first. The state remembers Mine, so that
  // declining can return to it, and nothing is sent until then.
  view->click_query_mode(QueryMode::Anyone);
  EXPECT_EQ(view->queries, QueryState{QueryState::ConfirmAnyone{QueryMode::Mine}});
  EXPECT_TRUE(queries.empty());
  view->keep_queries();
  EXPECT_EQ(view->queries, QueryState{QueryState::Known{QueryMode::Mine}});
  // Going from Anyone to a stricter mode needs no confirmation, so the request goes out at once.
  view->queries = QueryState{QueryState::Known{QueryMode::Anyone}};
  view->click_query_mode(QueryMode::Off);
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].second, QueryMode::Off);

  // Notification switches flip only their own.
  EXPECT_TRUE(view->flip_notify("pushes"));
  // Only the fourth switch, pushes, changed from its default; the last one, asked, is false
  // because nobody was asked yet.
  EXPECT_EQ(view->prefs, (PrefSwitches{true, true, true, false, true, false}));
  EXPECT_EQ(notify_switch(view->prefs, "pushes")->id, "notify:pushes");
  EXPECT_FALSE(notify_switch(view->prefs, "pushes")->on);
  EXPECT_TRUE(notify_switch(view->prefs, "direct")->on);
  // The asked value is stored beside the switches but isn't one itself: it can't be flipped by
  // name and has no control.
  EXPECT_FALSE(view->flip_notify("asked"));
  EXPECT_FALSE(notify_switch(view->prefs, "asked"));

  // Account rows.
  SignIn with;
  with.handle = "ada";
  with.account = true;
  with.server.host = "acme.irc.velk.chat";
  // The organisation is the first part of the server's host, so acme.irc.velk.chat gives "acme",
  // and the ids and the sign-out label are made from it.
  const AccountRow a = account_row(with);
  EXPECT_EQ(a.id, "signin:acme");
  EXPECT_EQ(a.line, "Signed in as ada on acme.irc.velk.chat");
  EXPECT_FALSE(a.note);
  EXPECT_EQ(a.sign_out.id, "signin:out:acme");
  EXPECT_EQ(a.sign_out.accessible_label, "Sign out of acme");
  // A sign-in without an account gets an explanatory note; one with an account, as above, gets
  // none.
  SignIn without = with;
  without.account = false;
  EXPECT_EQ(account_row(without).note, std::string(NO_ACCOUNTS_NOTE));
  // Signing out only sends an event that names the organisation; acting on it is left to whoever
  // is subscribed.
  view->sign_out(a.organisation);
  const auto outs = delivered<SettingsEvent::SignOut>();
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(outs[0].organisation, "acme");

  // Form fields: only the named one coloured; an unknown key is empty.
  view->error = FormError{"port", "Enter a port from 1 to 65535."};
  const auto muted = velk::theme::color(velk::theme::current().muted);
  const auto error = velk::theme::color(velk::theme::current().error);
  EXPECT_EQ(form_field(*view, "port").label_color, error);
  EXPECT_EQ(form_field(*view, "port").label, "PORT");
  EXPECT_EQ(form_field(*view, "host").label_color, muted);
  EXPECT_EQ(form_field(*view, "server_password").label, "SERVER PASSWORD");
  // TLS is a toggle and not a text field, so asking for it here gives an empty result.
  EXPECT_TRUE(form_field(*view, "tls").empty);
  EXPECT_FALSE(form_field(*view, "host").empty);
  // Replacing the error with one that names no field takes the colour off the port again.
  view->error = FormError{"", "no field"};
  EXPECT_EQ(form_field(*view, "port").label_color, muted);

  // Blank lines inside the text are kept, a carriage return with a newline counts as one break,
  // and a final newline adds no empty line.
  EXPECT_EQ(description_lines("one line"), std::vector<std::string>{"one line"});
  EXPECT_EQ(description_lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(description_lines("a\r\nb\n"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Settings, ValidationStopsTheSave) {
  const std::string host_message = "Enter a host name only, such as " + EXAMPLE + ".";
  const std::string port_message = "Enter a port from 1 to 65535.";
  struct Case {
    std::string host, port, nick, account, password;
    FormError error;
  };
  // The form stops at its first fault: the last row has both an empty host and a bad port, and
  // only the host is reported. Ports are tried just outside both ends of the range, at 0 and
  // 65536. An account and its password are only accepted together, and the error points at the one
  // that is missing.
  const std::vector<Case> cases = {
      {"", "", "", "", "", {"host", "Enter the server's host name."}},
      {"irc.x:6697", "", "", "", "", {"host", host_message}},
      {"irc/x", "", "", "", "", {"host", host_message}},
      {"irc x", "", "", "", "", {"host", host_message}},
      {"irc.x", "0", "", "", "", {"port", port_message}},
      {"irc.x", "65536", "", "", "", {"port", port_message}},
      {"irc.x", "-1", "", "", "", {"port", port_message}},
      {"irc.x", "x", "", "", "", {"port", port_message}},
      {"irc.x", "", "1ada", "", "", {"nick", "A nick starts with a letter and has only letters, digits, - and _, up to 30."}},
      {"irc.x", "", "", "ada", "", {"account_password", "Enter the account's password."}},
      {"irc.x", "", "", "", "pw", {"account", "Enter the account the password is for."}},
      {"", "x", "", "", "", {"host", "Enter the server's host name."}},
  };
  // Starts from a known value, because the check below is that a refused save leaves it alone
  // although the form has telemetry turned off.
  velk::core::set_usage_opt_out(false);
  for (const Case& c : cases) {
    auto view = open(loaded());
    view->telemetry = false;
    type(*view, "host", c.host);
    type(*view, "port", c.port);
    type(*view, "nick", c.nick);
    type(*view, "account", c.account);
    type(*view, "account_password", c.password);
    view->save();
    EXPECT_EQ(view->error, c.error) << c.host << " " << c.port;
    EXPECT_FALSE(fs::exists(home() / "desktop.toml"));
    EXPECT_FALSE(velk::core::usage_state().opted_out());
    EXPECT_TRUE(delivered<SettingsEvent::Saved>().empty());
    // What was typed stays in the form, so that it can be corrected.
    EXPECT_EQ(view->field_text("host"), c.host);
  }
  // "+1" and an empty port are ports.
  for (std::string port : {"+1", ""}) {
    // The second round loads what the first one saved, so setting the empty text really does clear
    // a port that the form was filled with.
    auto view = open(loaded());
    type(*view, "host", "irc.x");
    type(*view, "port", port);
    view->save();
    EXPECT_FALSE(view->error) << port;
  }
}

TEST_F(Settings, AValidFormIsWrittenReadBackAndHandedOver) {
  velk::core::set_usage_opt_out(false);
  auto view = open(loaded());
  // Blanks around the host are trimmed, while one inside it is refused by the validation above.
  // The port's plus sign is accepted and the stored number is 7000.
  type(*view, "host", " irc.x ");
  type(*view, "port", "+7000");
  type(*view, "server_password", "pw");
  type(*view, "nick", "ada");
  view->telemetry = false;
  view->compact = true;
  view->flip_notify("direct");
  view->flip_tls();
  view->save();
  EXPECT_FALSE(view->error) << view->error->message;
  const auto saved = delivered<SettingsEvent::Saved>();
  ASSERT_EQ(saved.size(), 1u);
  // The save also applies the telemetry choice to the running process, not just to the file.
  EXPECT_TRUE(velk::core::usage_state().opted_out());
  const DesktopSettings& s = *saved[0].settings;
  ASSERT_TRUE(s.identity.server);
  EXPECT_EQ(s.identity.server->host, "irc.x");
  EXPECT_EQ(s.identity.server->port, 7000);
  EXPECT_EQ(s.identity.server->tls, false);
  EXPECT_EQ(s.identity.server->password, "pw");
  EXPECT_EQ(s.identity.nick, "ada");
  EXPECT_EQ(s.identity.telemetry, false);
  EXPECT_TRUE(s.identity.compact);
  EXPECT_FALSE(s.identity.notifications.direct);
  // Loading the home again must give the same identity as the event carries, which shows that the
  // file and the store together hold everything that was handed over.
  EXPECT_EQ(s.identity, loaded().identity);
  // The password is in the store under the key of the server just saved, so the view and the
  // loader agree on that key.
  EXPECT_EQ(store->values.at(server_password_key(*s.identity.server)), "pw");
  // The opt-out outlives this test, so it is put back for those that follow.
  velk::core::set_usage_opt_out(false);
}

TEST_F(Settings, AFailedWriteKeepsTheFormAndTheOptOut) {
  velk::core::set_usage_opt_out(false);
  auto view = open(loaded());
  // A directory with something in it stands where the file should go, so the file can't be
  // written. It is made after the view is open, since the load before it has to succeed.
  fs::create_directories(home() / "desktop.toml" / "in-the-way");
  type(*view, "host", "irc.x:1");
  // A first save that fails on the host leaves an error behind, which the write error further down
  // has to replace.
  view->save();
  EXPECT_EQ(view->error->field, "host");
  type(*view, "host", "irc.x");
  type(*view, "account", "ada");
  type(*view, "account_password", "secret");
  view->telemetry = false;
  view->save();
  ASSERT_TRUE(view->error);
  // No input is to blame for a failed write, so the error names no field. Its message gives the
  // path but must not show the password.
  EXPECT_EQ(view->error->field, "");
  EXPECT_NE(view->error->message.find((home() / "desktop.toml").string()), std::string::npos) << view->error->message;
  EXPECT_NE(view->error->message.find(": "), std::string::npos);
  EXPECT_EQ(view->error->message.find("secret"), std::string::npos);
  // The opt-out takes effect even though the file couldn't be written, so a user who turned
  // telemetry off isn't counted in the meantime.
  EXPECT_TRUE(velk::core::usage_state().opted_out());
  EXPECT_EQ(view->field_text("host"), "irc.x");
  EXPECT_EQ(view->field_text("account_password"), "secret");
  EXPECT_TRUE(delivered<SettingsEvent::Saved>().empty());
  // The error stays across pages and only the next save replaces it.
  view->select_page(SettingsPage::Privacy);
  EXPECT_EQ(frame(*view, nullptr).error, view->error->message);
  // With the obstacle gone the same form is saved without any retyping, which shows that the
  // failure lost nothing.
  fs::remove_all(home() / "desktop.toml");
  view->save();
  EXPECT_EQ(delivered<SettingsEvent::Saved>().size(), 1u);
  velk::core::set_usage_opt_out(false);
}

TEST_F(Settings, EnterInAFieldSaves) {
  for (std::string_view key : {"nick", "port"}) {
    // Counting starts afresh for each key, because the recorder keeps the events of the earlier
    // round.
    recorder->events.clear();
    // Removes what the earlier round saved, so that each round starts from a home without a
    // configuration.
    fs::remove(home() / "desktop.toml");
    auto view = open(loaded());
    type(*view, "host", "irc.x");
    view->field(key)->input->submit();
    EXPECT_EQ(delivered<SettingsEvent::Saved>().size(), 1u) << key;
  }
}

TEST_F(Settings, EventsArriveAfterTheHandlerAndNotAfterTheViewIsGone) {
  auto view = open(loaded());
  // Four handlers run one after another, and their events must wait for the executor and then
  // arrive in the order of the calls.
  view->start_signin();
  view->cancel_signin();
  view->turn_on_notifications();
  // Sends Closed even though this home has no configuration, unlike the SettingsCancel action,
  // which checks for one first.
  view->click_cancel();
  EXPECT_TRUE(recorder->events.empty());
  executor.run_ready();
  ASSERT_EQ(recorder->events.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<SettingsEvent::StartSignIn>(recorder->events[0].value));
  EXPECT_TRUE(std::holds_alternative<SettingsEvent::CancelSignIn>(recorder->events[1].value));
  EXPECT_TRUE(std::holds_alternative<SettingsEvent::TurnOnNotifications>(recorder->events[2].value));
  EXPECT_TRUE(std::holds_alternative<SettingsEvent::Closed>(recorder->events[3].value));
  // Telling the view about the sign-in changes its state at once, without going through the
  // executor.
  view->tell(SettingsMessage{SettingsMessage::Code{"ABCD", "https://w/device"}});
  EXPECT_EQ(view->signin, (SettingsMessage{SettingsMessage::Code{"ABCD", "https://w/device"}}));
  recorder->events.clear();
  view->click_cancel();
  // The view is released while its event is still waiting. The recorder and the subscription are
  // both alive, so the silence afterwards comes from the view being gone.
  view.reset();
  executor.run_ready();
  EXPECT_TRUE(recorder->events.empty());
}
