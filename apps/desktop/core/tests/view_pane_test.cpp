/*
 * Checks the texts and flags shown around the message list. The PaneTexts tests call small
 * functions that turn a few values, or a fixture chat, into a sentence or into no text. The
 * PaneState tests start a whole AppView, feed it server events, set some of its fields by hand and
 * read the same pieces back through pane_state or update_typing. The nick notice is compared there
 * through its own function, so its exact wording is pinned only in the first test.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "session_fixture.hpp"
#include "velk/desktop/view/pane.hpp"

namespace velk::desktop::view {
namespace {

using testing::AppFixture;
using testing::line_event;
using testing::registered_event;

TEST(PaneTexts, NickTakenNamesTheAccountOrTheSignIn) {
  EXPECT_EQ(nick_taken_text("ada", "ada_", true),
            "ada is taken, so you're ada_ here. Your account should hold it: check the account in Settings.");
  EXPECT_EQ(nick_taken_text("ada", "ada_", false),
            "ada is taken, so you're ada_ here. Sign in with Velk in Settings, and your connections share ada as "
            "your account.");
}

TEST(PaneTexts, NotifyOfferOnlyWhileUndeterminedAndUnanswered) {
  struct Case {
    std::uint8_t permission;
    bool asked;
    bool shown;
  };
  // Permission 0 is the one value that can show the offer, and an earlier answer hides it even
  // then. 255 checks that a number above 3 also hides it.
  for (const Case c : {Case{0, false, true}, Case{0, true, false}, Case{1, false, false}, Case{2, false, false},
                       Case{3, false, false}, Case{255, false, false}}) {
    // The permission is printed as int because a uint8_t would stream as a character.
    EXPECT_EQ(shows_notify_offer(c.permission, c.asked), c.shown) << int(c.permission) << " " << c.asked;
  }
}

TEST(PaneTexts, EmptyStateFollowsConnectionAndOpenConversation) {
  // The chat has not registered yet, so the second argument decides: false asks for a server, true
  // says the connection is under way.
  chat::Chat fresh = testing::fixture_chat(false);
  EXPECT_EQ(empty_text(fresh, false), "Choose a server in Settings to start.");
  EXPECT_EQ(empty_text(fresh, true), "Connecting…");

  chat::Chat chat = testing::fixture_chat();
  EXPECT_EQ(empty_text(chat, true), "Pick a channel on the left, or /join one.") << "the server pane is current";
  testing::make_current(chat, "#dev");
  EXPECT_EQ(empty_text(chat, true), "Nothing's been said in #dev yet.");
  // One message is enough to turn the text into nullopt, which means there is nothing to draw in
  // place of the list.
  testing::feed(chat, ":bob!u@h PRIVMSG #dev :hi");
  EXPECT_EQ(empty_text(chat, true), std::nullopt) << "the list shows";
}

TEST(PaneTexts, StatusLineTakesUploadsThenTypingThenTheSplit) {
  struct Case {
    std::vector<std::string> uploads;
    std::size_t split;
    std::optional<std::string> typing;
    std::string line;
  };
  const std::optional<std::string> bob = "bob is typing…";
  // Uploads win over the rest, then a split of 2 or more, then typing: split 2 with bob typing
  // gives the split text, while split 1 lets typing through. Upload names are counted with
  // duplicates, so a.png, b.txt, a.png makes 3 files.
  const Case cases[] = {
      {{"a.png"}, 3, bob, "Sharing a.png…"},
      {{"a.png", "b.txt", "a.png"}, 1, bob, "Sharing 3 files…"},
      {{}, 1, bob, "bob is typing…"},
      {{}, 0, std::nullopt, ""},
      {{}, 2, bob, "Will send as 2 messages"},
      {{}, 3, std::nullopt, "Will send as 3 messages"},
  };
  for (const Case& c : cases) EXPECT_EQ(status_line(c.uploads, c.split, c.typing), c.line) << c.line;
}

TEST(PaneTexts, ReplySummaryIsOneLine) {
  EXPECT_EQ(reply_summary(std::nullopt), "an earlier message");
  // The newline and U+2028 each become one space, since either would break the summary over two
  // lines.
  EXPECT_EQ(reply_summary(chat::ReplyPreview{"m1", "bob", "first\nsecond\u2028third"}), "bob: first second third");
}

TEST(PaneState, ReadsTheWindow) {
  AppFixture f;
  AppView& v = f.start(f.server_settings());
  PaneState s = pane_state(v);
  EXPECT_EQ(s.empty, "Connecting…");
  EXPECT_FALSE(s.nick_taken);
  EXPECT_FALSE(s.notify_offer) << "the permission is not known yet";

  // The settings ask for ada but the server registers ada_, and that difference is what brings up
  // the nick notice.
  f.feed(0, registered_event("ada_"));
  f.feed(0, {line_event(":ada_!u@h JOIN #dev"), line_event(":irc 366 ada_ #dev :End"),
             line_event("@msgid=m1 :bob!u@h PRIVMSG #dev :line one\u2028line two")});
  v.open("#dev");
  // Until this is set the offer stays hidden, as checked above; 0 with no recorded answer shows
  // it.
  v.permission = 0;
  v.reply_target = ReplyTarget{"#dev", "m1"};
  v.uploads = {"a.png"};
  s = pane_state(v);
  EXPECT_EQ(s.nick_taken, nick_taken_text("ada", "ada_", false));
  EXPECT_TRUE(s.notify_offer);
  EXPECT_EQ(s.empty, std::nullopt);
  EXPECT_FALSE(s.guest_note);
  EXPECT_EQ(s.reply, "bob: line one line two");
  EXPECT_EQ(s.status, "Sharing a.png…");

  // An account in the settings switches the notice to its other wording. Permission is still 0, so
  // only the asked flag can hide the offer below.
  v.settings.identity.account = proto::Account{"ada", "secret"};
  v.settings.identity.notifications.asked = true;
  // No message has this id, so the reply falls back to the general text instead of disappearing.
  v.reply_target = ReplyTarget{"#dev", "gone"};
  s = pane_state(v);
  EXPECT_EQ(s.nick_taken, nick_taken_text("ada", "ada_", true));
  EXPECT_FALSE(s.notify_offer);
  EXPECT_EQ(s.reply, "an earlier message");
  // A target in a conversation that is not open gives no reply line at all, unlike the unknown id
  // above.
  v.reply_target->conversation = "#other";
  EXPECT_EQ(pane_state(v).reply, std::nullopt) << "another conversation's target";

  // The message goes to the own nick, so its conversation is opened under the sender's nick. The
  // guest account tag leads to the note.
  f.feed(0, line_event("@account=guest-7f3a :guest-7f3a!u@h PRIVMSG ada_ :hello"));
  v.open("guest-7f3a");
  EXPECT_TRUE(pane_state(v).guest_note);
}

TEST(PaneState, UpdateStepWritesTheOpenConversationsTypingLine) {
  AppFixture f;
  AppView& v = f.start(f.server_settings());
  f.register_in_dev();
  v.open("#dev");
  // A leftover value shows that update_typing writes the field even when nobody is typing;
  // otherwise an old line would stay on screen.
  v.typing = "stale";
  update_typing(v);
  EXPECT_EQ(v.typing, std::nullopt);
  f.feed(0, line_event("@+typing=active :bob!u@h TAGMSG #dev"));
  update_typing(v);
  EXPECT_EQ(v.typing, "bob is typing…");
  // Index 0 is not a conversation, so the line written for #dev has to be cleared although bob's
  // typing was never ended.
  v.chat.current = 0;
  update_typing(v);
  EXPECT_EQ(v.typing, std::nullopt) << "no conversation open";
}

}  // namespace
}  // namespace velk::desktop::view
