/*
 * Checks the content the settings pages are built from and the effects of their controls, without
 * drawing a window. Page functions turn the state of a SettingsView into plain structs, so a test
 * puts the view into a state, asks for the page again and compares texts, ids and colours. Clicks
 * go the other way: they call the view, and the resulting events wait in a manual executor until
 * the fixture runs it. Settings must be filled in before the view is opened, and pages fetched
 * earlier don't follow later changes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_store.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "velk/core/telemetry/usage.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/settings/pages.hpp"
#include "velk/desktop/settings/queries.hpp"
#include "velk/theme/colors.hpp"

namespace fs = std::filesystem;
using namespace velk::desktop;
using namespace velk::desktop::settings;
using velk::core::ipc::QueryMode;
using velk::testing::FakeStore;
using velk::testing::TempDir;

namespace {

// Takes a pointer to a Palette member and reads it from the theme current at the time of the call,
// so colour checks name a role such as error or warning instead of fixing a colour value.
velk::theme::Hsla palette(velk::theme::Rgb velk::theme::Palette::*field) {
  return velk::theme::color(velk::theme::current().*field);
}

// Builds one saved sign-in. Only the handle, the host and the account flag are set; everything
// else keeps the defaults of SignIn.
SignIn signin(std::string handle, std::string host, bool account) {
  SignIn s;
  s.handle = std::move(handle);
  s.account = account;
  s.server.host = std::move(host);
  return s;
}

// Gives each test its own home directory, event list and executor, so nothing saved or queued by
// one test is seen by the next. The directory is created before a view is opened on it.
class Pages : public ::testing::Test {
 protected:
  Pages() {
    fs::create_directories(home());
    settings_.home = home();
  }
  fs::path home() const { return fs::path(dir.path()) / "home"; }

  // Opens a view on settings_ as it stands now, so a test that needs sign-ins fills them in first.
  // Redraw requests are ignored here, and agent query requests are recorded in sent rather than
  // going to a daemon. The subscription sees the event list through a weak pointer, so it doesn't
  // keep the list alive.
  std::shared_ptr<SettingsView> open(NotifyPermission permission = NotifyPermission::Granted) {
    SettingsPorts ports{executor, store, [] {}, [this](const fs::path&, std::optional<QueryMode> m) { sent.push_back(m); }};
    auto view = SettingsView::make(std::move(ports), settings_, std::nullopt, permission);
    subscription = view->subscribe(std::weak_ptr<std::vector<SettingsEvent>>(events),
                                   [](std::vector<SettingsEvent>& out, const SettingsEvent& e) { out.push_back(e); });
    return view;
  }

  // Runs the queued work first, because an event raised by a click reaches the list through the
  // executor. The exchange then empties the vector but leaves the shared object in place, so the
  // subscription still writes to it and the next call returns only newer events.
  std::vector<SettingsEvent> delivered() {
    executor.run_ready();
    return std::exchange(*events, {});
  }

  TempDir dir;
  DesktopSettings settings_;
  ManualExecutor executor;
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  std::shared_ptr<std::vector<SettingsEvent>> events = std::make_shared<std::vector<SettingsEvent>>();
  Subscription subscription;
  // The modes passed to the query port, in order. An entry without a value is a read of the
  // current rule; one with a value would be a request to change it.
  std::vector<std::optional<QueryMode>> sent;
};

}  // namespace

TEST_F(Pages, AccountShowsTheSignInStateItIsTold) {
  auto view = open();
  {
    const AccountPage p = account_page(*view);
    EXPECT_EQ(p.heading.text, "ACCOUNT");
    EXPECT_EQ(p.shows, SignInShows::Invitation);
    EXPECT_EQ(p.note->text,
              "Sign in with your Velk account: it sets up the server and your nick, and keeps your passphrase in the "
              "Keychain.");
    EXPECT_EQ(p.start.id, "signin:start");
    EXPECT_EQ(p.start.caption, "[ Sign in with Velk ]");
    EXPECT_FALSE(p.error);
    EXPECT_EQ(p.server_heading.text, "SERVER");
    EXPECT_EQ(p.you_heading.text, "YOU");
  }
  // The click by itself is only a request. The page moves on when the view is told Asking, which
  // is why the message is sent by hand before the page is read.
  view->start_signin();
  view->tell(SettingsMessage{SettingsMessage::Asking{}});
  EXPECT_EQ(account_page(*view).shows, SignInShows::Asking);
  EXPECT_EQ(account_page(*view).note->text, "Asking Velk for a code\u2026");

  // The code as received, on one line.
  view->tell(SettingsMessage{SettingsMessage::Code{"WXYZ\n1234", "https://velk.test/device"}});
  {
    const AccountPage p = account_page(*view);
    EXPECT_EQ(p.shows, SignInShows::Code);
    EXPECT_EQ(p.note->text, "Confirm this code in your browser, at https://velk.test/device:");
    EXPECT_EQ(p.code.id, "signin:code");
    // The line break inside the received code becomes a space, so "WXYZ\n1234" reads "WXYZ 1234",
    // both on screen and in the accessible label.
    EXPECT_EQ(p.code.caption, "WXYZ 1234");
    EXPECT_EQ(p.code.accessible_label, "WXYZ 1234");
    // An exact float comparison works here because 1.375 is eleven eighths, which binary floating
    // point holds without rounding.
    EXPECT_EQ(p.code.text_size_rem, 1.375f);
    EXPECT_EQ(p.cancel.id, "signin:cancel");
  }
  view->cancel_signin();
  view->tell(SettingsMessage{SettingsMessage::Failed{"the login was turned down"}});
  {
    const AccountPage p = account_page(*view);
    // After a failure the page goes back to the invitation, now with an error line, so the user
    // can start again from the same place.
    EXPECT_EQ(p.shows, SignInShows::Invitation);
    ASSERT_TRUE(p.error);
    EXPECT_EQ(p.error->id, "signin:error");
    EXPECT_EQ(p.error->caption, "Couldn't sign in: the login was turned down");
    EXPECT_EQ(p.error->text_color, palette(&velk::theme::Palette::error));
  }
  // Each click is one event; the view itself keeps what it was told.
  const auto got = delivered();
  // Two clicks gave two events, although the view was also told three messages in between.
  // Messages coming in are not echoed back out as events.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<SettingsEvent::StartSignIn>(got[0].value));
  EXPECT_TRUE(std::holds_alternative<SettingsEvent::CancelSignIn>(got[1].value));
  EXPECT_EQ(view->signin, (SettingsMessage{SettingsMessage::Failed{"the login was turned down"}}));
}

TEST_F(Pages, AccountWithSignInsShowsOnlyTheRows) {
  // One sign-in has the account flag and one doesn't. The ids below use the first label of the
  // host, so "acme.irc.velk.chat" gives "signin:acme" and "beta.irc.velk.chat" gives
  // "signin:out:beta".
  settings_.identity.signin = {signin("ada", "acme.irc.velk.chat", true), signin("ada", "beta.irc.velk.chat", false)};
  auto view = open();
  // With sign-ins present, the list wins over the state of the sign-in flow: even after Failed
  // there is neither an invitation note nor an error line.
  for (SettingsMessage m : {SettingsMessage{SettingsMessage::Idle{}}, SettingsMessage{SettingsMessage::Failed{"no"}}}) {
    view->tell(m);
    const AccountPage p = account_page(*view);
    EXPECT_EQ(p.shows, SignInShows::Accounts);
    EXPECT_FALSE(p.note);
    EXPECT_FALSE(p.error);
    ASSERT_EQ(p.accounts.size(), 2u);
    EXPECT_EQ(p.accounts[0].id, "signin:acme");
    EXPECT_EQ(p.accounts[1].sign_out.id, "signin:out:beta");
    EXPECT_TRUE(p.accounts[1].note);
  }
  // The organisation is taken from the page row, as a click would do, and comes back unchanged in
  // the event.
  view->sign_out(account_page(*view).accounts[1].organisation);
  const auto got = delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<SettingsEvent::SignOut>(got[0].value).organisation, "beta");
}

TEST_F(Pages, SwitchesReachTheFileOnlyOnSave) {
  // The usage opt-out is shared by the whole process, so it is set to a known value here and put
  // back at the end. Otherwise the result would depend on which tests ran before.
  velk::core::set_usage_opt_out(false);
  auto view = open();
  // A host is typed in before saving, since the check on the saved TLS choice below reads it
  // through the server entry.
  view->field("host")->input->set_text("irc.x");
  ASSERT_TRUE(account_page(*view).tls.on);
  view->flip_tls();
  view->flip_notify("mentions");
  view->flip_compact();
  view->flip_telemetry();
  // The pages show the flipped values at once: TLS, mentions and telemetry go from on to off,
  // compact from off to on. Until save, the settings file doesn't exist and the process-wide
  // opt-out is unchanged.
  EXPECT_FALSE(account_page(*view).tls.on);
  EXPECT_FALSE(notifications_page(*view).switches[0].on);
  EXPECT_TRUE(messages_page(*view).compact.on);
  EXPECT_FALSE(privacy_page(*view).telemetry.on);
  EXPECT_FALSE(fs::exists(home() / "desktop.toml"));
  EXPECT_FALSE(velk::core::usage_state().opted_out());

  view->save();
  const auto got = delivered();
  ASSERT_EQ(got.size(), 1u);
  const DesktopSettings& saved = *std::get<SettingsEvent::Saved>(got[0].value).settings;
  EXPECT_EQ(saved.identity.server->tls, false);
  EXPECT_FALSE(saved.identity.notifications.mentions);
  EXPECT_TRUE(saved.identity.compact);
  // The two are opposites: telemetry switched off is stored as false, and the same save turns the
  // opt-out on.
  EXPECT_EQ(saved.identity.telemetry, false);
  EXPECT_TRUE(velk::core::usage_state().opted_out());
  velk::core::set_usage_opt_out(false);
}

TEST_F(Pages, NotificationsPermissionRow) {
  // One permission value and the row expected for it. A button without a value means the row has
  // only its status text.
  struct Case {
    int permission;
    std::optional<std::string_view> button;
    std::string_view status;
  };
  // The values 0, 255 and 4 lead to the same row with the ask button. Value 2 points to System
  // Settings, and 3 has no button, as no click could change that answer.
  const Case cases[] = {
      {0, NOTIFY_ASK_ID, "macOS will ask whether velk may show notifications."},
      {255, NOTIFY_ASK_ID, "macOS will ask whether velk may show notifications."},
      {4, NOTIFY_ASK_ID, "macOS will ask whether velk may show notifications."},
      {2, NOTIFY_SYSTEM_SETTINGS_ID, "Notifications are off for velk in System Settings."},
      {3, std::nullopt,
       "This build can't show notifications: macOS allows them for velk, signed with an Apple developer's "
       "certificate."},
  };
  for (const Case& c : cases) {
    const auto row = permission_row(static_cast<NotifyPermission>(c.permission));
    ASSERT_TRUE(row) << c.permission;
    EXPECT_EQ(row->status.id, "notify:status");
    EXPECT_EQ(row->status.caption, c.status) << c.permission;
    EXPECT_EQ(row->status.accessible_label, c.status);
    EXPECT_EQ(row->status.text_color, palette(&velk::theme::Palette::warning));
    // Presence is compared before the button is looked at. Without this, a button that went
    // missing would merely skip the block below and the case would still pass.
    EXPECT_EQ(row->button.has_value(), c.button.has_value()) << c.permission;
    if (row->button) {
      EXPECT_EQ(row->button->id, *c.button);
      EXPECT_EQ(row->button->role, velk::theme::Role::Button);
      EXPECT_EQ(row->button->accessible_label, row->button->caption);
      // These buttons are drawn with a one pixel border, so their captions carry no square
      // brackets, unlike "[ Sign in with Velk ]" on the account page.
      EXPECT_EQ(row->button->caption.find('['), std::string::npos);
      EXPECT_EQ(row->button->border_px, 1);
    }
  }
  // Once permission is granted there is nothing to ask or explain, so the whole row is absent.
  EXPECT_FALSE(permission_row(NotifyPermission::Granted));

  auto view = open(static_cast<NotifyPermission>(255));
  const NotificationsPage p = notifications_page(*view);
  ASSERT_EQ(p.switches.size(), 5u);
  EXPECT_EQ(p.switches[4].id, "notify:messages");
  EXPECT_EQ(p.switches[4].label, "Every message in watched channels");
  EXPECT_EQ(p.hint.text, "Watch or mute a channel with the buttons by its name.");
  EXPECT_EQ(p.permission->button->id, NOTIFY_ASK_ID);
  // The ask button asks the main window; the system-settings one opens
  // nothing here and tells no one.
  {
    // The capture is limited to the settings log target and to this block, so the single line
    // counted below comes from the click on the system-settings button.
    velk::core::testing::LogCapture log(SETTINGS_TARGET);
    click_permission_button(*view, NOTIFY_SYSTEM_SETTINGS_ID);
    EXPECT_TRUE(delivered().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("info ")) << log.lines()[0];
  }
  click_permission_button(*view, NOTIFY_ASK_ID);
  const auto got = delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<SettingsEvent::TurnOnNotifications>(got[0].value));
}

TEST_F(Pages, AgentsPageFollowsTheQueryState) {
  auto view = open();
  {
    const AgentsPage p = agents_page(*view);
    EXPECT_EQ(p.heading.text, "AGENTS");
    EXPECT_EQ(p.status->id, "settings:queries");
    EXPECT_EQ(p.status->caption, "Asking vorod\u2026");
    EXPECT_TRUE(p.options.empty());
  }
  // The state is written straight into the view, so each answer can be tried without a daemon. The
  // page is computed from it on the next call.
  view->queries = QueryState{QueryState::Unanswered{}};
  EXPECT_EQ(agents_page(*view).status->accessible_label,
            "vorod isn't answering on this machine; its agents' queries are its to allow. Start it with velk daemon "
            "start.");
  EXPECT_TRUE(agents_page(*view).options.empty());

  view->queries = QueryState{QueryState::Known{QueryMode::Off}};
  {
    const AgentsPage p = agents_page(*view);
    EXPECT_FALSE(p.status);
    // The options come in the order off, only me, anyone, and the checks below rely on that: index
    // 0 is Off and index 2 is Anyone.
    ASSERT_EQ(p.options.size(), 3u);
    EXPECT_EQ(p.options[0].id, "settings:queries-off");
    EXPECT_TRUE(p.options[0].on);
    EXPECT_EQ(p.options[1].label, "Only me: my machines and their sessions");
    EXPECT_FALSE(p.warning);
    EXPECT_EQ(p.description, std::vector<std::string>{"queries to this machine's agents: off"});
    EXPECT_EQ(p.description_color, palette(&velk::theme::Palette::muted));
  }
  // Anyone asks first: the earlier mode stays marked and muted.
  view->click_query_mode(QueryMode::Anyone);
  {
    const AgentsPage p = agents_page(*view);
    EXPECT_TRUE(p.options[0].on);
    EXPECT_FALSE(p.options[2].on);
    ASSERT_TRUE(p.warning);
    EXPECT_EQ(p.warning->id, "settings:anyone-warning");
    // Pins the long warning by its length, so any edit that adds or removes text shows up here.
    // For a std::string this counts bytes, not letters.
    EXPECT_EQ(p.warning->caption.size(), 354u);
    EXPECT_EQ(p.warning->accessible_label, p.warning->caption);
    EXPECT_EQ(p.warning->border_color, palette(&velk::theme::Palette::warning));
    EXPECT_EQ(p.allow.caption, "[ Allow anyone ]");
    EXPECT_EQ(p.allow.text_color, palette(&velk::theme::Palette::warning));
    EXPECT_EQ(p.keep.caption, "[ Keep it as it is ]");
    EXPECT_EQ(p.description_color, palette(&velk::theme::Palette::muted));
  }
  EXPECT_TRUE(sent.size() == 1 && !sent[0]);  // only the opening read

  view->queries = QueryState{QueryState::Known{QueryMode::Anyone}};
  const AgentsPage p = agents_page(*view);
  EXPECT_TRUE(p.options[2].on);
  // Anyone is described in two lines, the rule and a warning, in the warning colour. Off had a
  // single muted line.
  ASSERT_EQ(p.description.size(), 2u);
  EXPECT_EQ(p.description[0], "queries to this machine's agents: anyone");
  EXPECT_TRUE(p.description[1].starts_with("warning: Anyone in any organisation"));
  EXPECT_EQ(p.description_color, palette(&velk::theme::Palette::warning));
}

TEST_F(Pages, MessagesAndPrivacy) {
  auto view = open();
  const MessagesPage m = messages_page(*view);
  EXPECT_EQ(m.heading.text, "MESSAGES");
  EXPECT_EQ(m.compact.id, "settings:compact");
  EXPECT_EQ(m.compact.label, "Compact: one line a message, as IRC shows them");
  const PrivacyPage p = privacy_page(*view);
  EXPECT_EQ(p.heading.text, "ANALYTICS");
  EXPECT_EQ(p.telemetry.id, "settings:telemetry");
  // The fixture's settings make no choice about telemetry, so this shows that it starts switched
  // on.
  EXPECT_TRUE(p.telemetry.on);
  EXPECT_TRUE(p.sentence.text.starts_with("Which version runs"));
}

TEST_F(Pages, ProfilePageByWhatTheServiceSaid) {
  auto view = open();
  {
    const ProfilePage p = profile_page(*view);
    EXPECT_EQ(p.heading.text, "PROFILE");
    EXPECT_EQ(p.shows, ProfileShows::NotSignedIn);
    EXPECT_EQ(p.note->text, "Sign in with Velk, on the Account page, to set the name people see.");
    EXPECT_FALSE(p.name);
  }
  ProfileForm form;
  // A form with access but no answer yet counts as Asking. It is built by hand, so no request is
  // made and the test decides each later state itself.
  form.access = std::make_shared<const JobArgs>(JobArgs{"https://velk.test", "acme", "ada", "pw"});
  // Any input will do as the name field. Borrowing the view's first one lets the check on the
  // loaded page compare the pointers and prove that the page hands out this same input.
  form.name = view->fields[0].input;
  view->profile = form;
  EXPECT_EQ(profile_page(*view).shows, ProfileShows::Asking);
  EXPECT_EQ(profile_page(*view).note->text, "Asking Velk\u2026");

  view->profile->me = ProfileLoad{ProfileLoad::Failed{"timed out"}};
  {
    const ProfilePage p = profile_page(*view);
    EXPECT_EQ(p.shows, ProfileShows::Failed);
    EXPECT_FALSE(p.note);
    EXPECT_EQ(p.error->id, "profile:error");
    EXPECT_EQ(p.error->caption, "Couldn't ask Velk: timed out");
    // The visible caption carries the introduction "Couldn't ask Velk: ", while the accessible
    // label holds the reason alone.
    EXPECT_EQ(p.error->accessible_label, "timed out");
    EXPECT_FALSE(p.name);
  }

  velk::proto::Me me;
  me.email = "ada@acme.test";
  velk::proto::MeOrg org;
  // The form was opened for "acme" and the record says "ACME". The page has to match them
  // regardless of letter case to find the display name "Acme Works".
  org.slug = "ACME";
  org.name = "Acme Works";
  me.orgs.push_back(org);
  view->profile->me = ProfileLoad{ProfileLoad::Loaded{me}};
  {
    const ProfilePage p = profile_page(*view);
    EXPECT_EQ(p.shows, ProfileShows::Loaded);
    EXPECT_EQ(p.note->text,
              "The name people see, in every organisation you're in, signed in as ada@acme.test. Empty, your handle "
              "shows.");
    EXPECT_EQ(p.name, view->fields[0].input);
    EXPECT_EQ(p.save.id, "profile:save");
    EXPECT_FALSE(p.just_here);  // one organisation
    EXPECT_EQ(p.said.id, "profile:said");
    EXPECT_EQ(p.said.caption, "");
  }
  // Several organisations: the switch names this one as its people see it,
  // found in another letter case.
  view->profile->several = true;
  // The record still lists one organisation, so it is the several flag, not the length of that
  // list, that brings up the switch. With just_here on, the note speaks of the organisation
  // instead of the account.
  view->profile->just_here = true;
  view->profile->said = ProfileForm::Saved{};
  {
    const ProfilePage p = profile_page(*view);
    EXPECT_EQ(p.note->text, "The name people in Acme Works see, in place of your account's.");
    ASSERT_TRUE(p.just_here);
    EXPECT_EQ(p.just_here->id, "profile:just-here");
    EXPECT_EQ(p.just_here->label, "Just for Acme Works");
    EXPECT_TRUE(p.just_here->on);
    EXPECT_EQ(p.said.caption, "Saved");
    EXPECT_EQ(p.said.accessible_label, "Saved");
    EXPECT_EQ(p.said.text_color, palette(&velk::theme::Palette::muted));
  }
  view->profile->said = ProfileForm::Failed{"a name is at most 64 characters, without line breaks"};
  EXPECT_EQ(profile_page(*view).said.caption, "Couldn't save it: a name is at most 64 characters, without line breaks");
  EXPECT_EQ(profile_page(*view).said.text_color, palette(&velk::theme::Palette::error));
}
