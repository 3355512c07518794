// Escape's order, the window-level copy, the emoji picker's result and the
// click listeners of the main window against fakes.

#include <gtest/gtest.h>

#include <fstream>

#include "app_fixture.hpp"
#include "log_capture.hpp"
#include "velk/desktop/state.hpp"

namespace velk::desktop {
namespace {

using testing::AppFixture;
using testing::line_event;

// Each test builds a fresh fixture whose constructor starts the view, registers, feeds one message
// m1 from bob in #dev and opens that channel. The constructor ends by draining the fake network
// thread, so a test sees only the lines its own clicks caused. Tests call the view's click and
// open methods directly, then compare the view's fields, the sent lines, the clipboard and the
// files under the temporary home. Results posted to the executor arrive only when ex.run_ready()
// is called, so a check on them has to come after it.
struct Listeners : AppFixture {
  AppView& v;
  Listeners() : v(start(server_settings())) {
    register_in_dev();
    feed(0, line_event("@msgid=m1 :bob!u@h PRIVMSG #dev :hello there"));
    v.open("#dev");
    ex.run_ready();
    sent();
  }
  // Reading empties the log, so each call returns only the lines sent since the call before. That
  // lets a test ask the same question again after the next click.
  std::vector<std::string> sent() {
    std::vector<std::string> out = thread(0).sent();
    thread(0).log.clear();
    return out;
  }
  // Home under a regular file: every save fails.
  void break_home() {
    // The stream is a temporary, closed at the end of this statement, so the plain file exists
    // before the settings point below it. Only the view's home moves; home.path() still names the
    // original directory.
    std::ofstream(home.path() / "plain") << "x";
    v.settings.home = home.path() / "plain" / "home";
  }
};

// Matches part of a line, so message tags in front of the command do not matter. An empty list
// gives false, which is how the tests show that nothing was sent.
bool has(const std::vector<std::string>& lines, std::string_view text) {
  return std::ranges::any_of(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(EscapeOrder, Table) {
  using S = EscapeStep;
  // The openers capture nothing, so they convert to plain function pointers and act only on the
  // view passed in.
  struct Condition {
    S step;
    void (*open)(AppView&);
  };
  // The order of the rows is itself the expectation: a row must be closed before every row below
  // it.
  const Condition conditions[] = {
      {S::HoveredPerson, [](AppView& v) { v.person_card = {{"bob", std::nullopt}}; }},
      {S::MessageMenu, [](AppView& v) { v.message_menu = MessageMenu{}; }},
      {S::SideMenu, [](AppView& v) { v.side_menu = SideMenu{"#dev", {1, 1}}; }},
      {S::Shortcuts, [](AppView& v) { v.shortcuts_open = true; }},
      {S::Compose, [](AppView& v) { v.new_message(); }},
      {S::Popover, [](AppView& v) { v.popover = PersonPopover{"bob", std::nullopt, {}}; }},
      {S::ReplyTarget, [](AppView& v) { v.reply_target = ReplyTarget{"#dev", "m1"}; }},
  };
  // Every pair of conditions: the earlier one goes first, then the later,
  // then the conversation is marked read.
  for (std::size_t i = 0; i < std::size(conditions); ++i) {
    // Starting j at i includes each condition paired with itself, where opening it twice must
    // still take one escape to close. Seven rows give 28 pairs, each on a fresh fixture.
    for (std::size_t j = i; j < std::size(conditions); ++j) {
      Listeners f;
      f.v.selection = Selection{{0, 0}, {0, 3}};
      conditions[i].open(f.v);
      conditions[j].open(f.v);
      // The later row was opened last and still has to wait, so the order follows the table and
      // not which one opened most recently.
      EXPECT_EQ(f.v.escape(), conditions[i].step) << i << " " << j;
      if (i != j) {
        EXPECT_EQ(f.v.escape(), conditions[j].step) << i << " " << j;
      }
      // Counted after the conditions are closed, so the increase checked below can only come from
      // the escape that marks the conversation read.
      const std::size_t redraws = f.sink.redraws;
      f.sent();
      EXPECT_EQ(f.v.escape(), S::MarkRead);
      EXPECT_GT(f.sink.redraws, redraws);
      EXPECT_TRUE(f.v.selection) << "the selection stays";
      EXPECT_FALSE(f.v.person_card || f.v.message_menu || f.v.side_menu || f.v.shortcuts_open || f.v.compose ||
                   f.v.popover || f.v.reply_target);
    }
  }
}

TEST(WindowCopy, OnlyASelectionWithTextIsCopied) {
  Listeners f;
  // The selections below index the last row as size() - 1, which would wrap around on an empty
  // list, hence the refresh and the fatal assertion.
  f.v.refresh();
  ASSERT_FALSE(f.v.rows().empty());
  // No selection exists yet: the action still counts as handled, and the empty clipboard is
  // checked further down for this call and the next one together.
  EXPECT_EQ(f.v.handle_action(keys::Action::TextInputCopy), keys::Outcome::Handled);
  // A selection that is present but empty, with both ends at column 2 of the last row.
  f.v.selection = Selection{{f.v.rows().size() - 1, 2}, {f.v.rows().size() - 1, 2}};
  f.v.handle_action(keys::Action::TextInputCopy);
  EXPECT_TRUE(f.clipboard.written.empty());
  // The end column is exclusive: columns 0 to 5 of "hello there" give "hello".
  f.v.selection = Selection{{f.v.rows().size() - 1, 0}, {f.v.rows().size() - 1, 5}};
  f.v.handle_action(keys::Action::TextInputCopy);
  EXPECT_EQ(f.clipboard.written, (std::vector<std::string>{"hello"}));
  EXPECT_TRUE(f.v.selection);
}

TEST(EmojiResult, PickedDismissedAndWithoutTarget) {
  Listeners f;
  // Dismissed: nothing saved, nothing sent; the picker goes.
  f.v.open_emoji_picker("m1");
  f.v.emoji_picker->dismiss();
  f.ex.run_ready();
  EXPECT_FALSE(f.v.emoji_picker);
  // The state file must not exist at all, which also shows that starting the view and opening a
  // channel did not write it.
  EXPECT_FALSE(std::filesystem::exists(state_path(f.home.path())));
  EXPECT_FALSE(has(f.sent(), "TAGMSG"));
  // Picked: saved, then the reaction.
  f.v.open_emoji_picker("m1");
  f.v.emoji_picker->click("🎉");
  f.ex.run_ready();
  EXPECT_FALSE(f.v.emoji_picker);
  EXPECT_FALSE(f.v.emoji_target);
  EXPECT_EQ(Recent::load(f.home.path()), (std::vector<std::string>{"🎉"}));
  EXPECT_TRUE(has(f.sent(), "TAGMSG #dev"));
  // Without a target nothing is sent.
  f.v.on_emoji_event(EmojiPickerResult{"👍"});
  // The pick above cleared the target, so this result arrives with no message to react to.
  f.ex.run_ready();
  EXPECT_FALSE(has(f.sent(), "TAGMSG"));
}

TEST(QuickReaction, MovesToFrontSavesThenReacts) {
  Listeners f;
  // The clicked emoji is already last in the list, so it has to move to the front and not appear
  // twice.
  f.v.recent_emoji = {"a", "b", "👍"};
  f.v.click_quick("m1", "👍");
  EXPECT_EQ(f.v.recent_emoji, (std::vector<std::string>{"👍", "a", "b"}));
  EXPECT_EQ(Recent::load(f.home.path()), f.v.recent_emoji);
  EXPECT_TRUE(has(f.sent(), "TAGMSG #dev"));
  f.v.recent_emoji.clear();
  // Fills the list with "0" to "17". A new emoji at the front pushes out "17", leaving 18 entries
  // with "16" last.
  for (int i = 0; i < 18; ++i) f.v.recent_emoji.push_back(std::to_string(i));
  f.v.click_quick("m1", "🎉");
  ASSERT_EQ(f.v.recent_emoji.size(), 18u);
  EXPECT_EQ(f.v.recent_emoji.front(), "🎉");
  EXPECT_EQ(f.v.recent_emoji.back(), "16");
  // A failed save only warns; the reaction still goes out.
  f.break_home();
  testing::LogCapture log(APP_TARGET);
  f.v.click_quick("m1", "a");
  EXPECT_EQ(log.count("WARN couldn't keep recent emoji: "), 1u);
  EXPECT_TRUE(has(f.sent(), "TAGMSG #dev"));
  // The failure stays in the log; the user is shown no notice, unlike with the failed save in the
  // enable test below.
  EXPECT_FALSE(f.v.notice);
}

TEST(Listeners, ReplyTargetsAreReplaced) {
  Listeners f;
  const std::size_t focused = f.sink.focused;
  f.v.click_reply("m1");
  // Only m1 was ever fed, yet m2 becomes the target: the click takes the id as given and replaces
  // the earlier one.
  f.v.click_reply("m2");
  EXPECT_EQ(f.v.reply_target, (ReplyTarget{"#dev", "m2"}));
  EXPECT_GT(f.sink.focused, focused);
  f.v.click_reply_cancel();
  EXPECT_FALSE(f.v.reply_target);
}

TEST(Listeners, WatchAndMuteAreSeparateLowerCasedSwitches) {
  Listeners f;
  // The flag is the state before the click: false adds the channel to the set, true takes it out.
  f.v.click_channel_mute("#Dev", false);
  f.v.click_channel_watch("#Dev", false);
  EXPECT_EQ(f.v.settings.identity.notifications.watched, (std::set<std::string>{"#dev"}));
  EXPECT_EQ(f.v.settings.identity.notifications.muted, (std::set<std::string>{"#dev"}));
  // Read back from disk, so the click must have saved the settings and not only changed them in
  // memory.
  EXPECT_EQ(load_settings(f.home.path())->identity.notifications.watched, (std::set<std::string>{"#dev"}));
  f.v.click_channel_watch("#Dev", true);
  EXPECT_TRUE(f.v.settings.identity.notifications.watched.empty());
  EXPECT_EQ(f.v.settings.identity.notifications.muted, (std::set<std::string>{"#dev"}));
}

TEST(Listeners, EnableWithAFailedSaveGrantsButKeepsAskedOff) {
  Listeners f;
  f.break_home();
  f.v.click_notify_enable();
  f.ex.run_ready();
  EXPECT_EQ(f.v.permission, static_cast<std::uint8_t>(NotifyPermission::Granted));
  EXPECT_FALSE(f.v.settings.identity.notifications.asked);
  ASSERT_TRUE(f.v.notice);
  // "plain" is the file that blocks the home directory, so the notice has to include the path that
  // failed.
  EXPECT_NE(f.v.notice->find("plain"), std::string::npos) << *f.v.notice;
}

TEST(Listeners, GuestPromptsAndRefusals) {
  Listeners f;
  // Without web access every request is refused with the control's words.
  struct Case {
    void (*click)(AppView&);
    std::string words;
  };
  // Unban and invite act at once. Ban and removal first open a question through buttons 3 and 2
  // and act only on the confirm.
  const Case cases[] = {
      {[](AppView& v) { v.click_guest_unban("guest-1"); }, "unban them"},
      {[](AppView& v) { v.click_guest_invite("guest-1"); }, "invite them"},
      {[](AppView& v) {
         v.click_guest_button("guest-1", 3);
         v.click_guest_confirm();
       },
       "ban them"},
      {[](AppView& v) {
         v.click_guest_button("guest-1", 2);
         v.click_guest_confirm();
       },
       "remove them"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a notice left by the previous one cannot satisfy the check.
    f.v.notice.reset();
    c.click(f.v);
    EXPECT_EQ(f.v.notice, "Couldn't " + c.words + ": only the organisation's owners and admins can");
    EXPECT_FALSE(f.v.guest_prompt);
  }
  // A ban while the kick question is open replaces it; close ends it.
  f.v.click_guest_button("guest-1", 2);
  f.v.click_guest_button("guest-1", 3);
  EXPECT_EQ(f.v.guest_prompt, (GuestPrompt{"guest-1", GuestPrompt::Kind::Ban}));
  // Button 1 closes the open question without acting on it.
  f.v.click_guest_button("guest-1", 1);
  EXPECT_FALSE(f.v.guest_prompt);
}

TEST(Listeners, DetailsEntriesFlip) {
  Listeners f;
  f.v.click_person_open("bob");
  f.v.click_changing_now();
  // People and the "changing-now" section share one set of expanded keys, and a second click
  // removes only its own key.
  EXPECT_EQ(f.v.expanded, (std::set<std::string, std::less<>>{"bob", "changing-now"}));
  f.v.click_person_open("bob");
  EXPECT_EQ(f.v.expanded, (std::set<std::string, std::less<>>{"changing-now"}));
  f.v.click_channel_members();
  EXPECT_EQ(f.v.details_choice, true);
}

}  // namespace
}  // namespace velk::desktop
