// The window's composer events and its own actions against fakes: typing
// state, the message count, Enter, pasted files; Escape's order, the
// switcher and the new-message view with their results.

#include <gtest/gtest.h>

#include <algorithm>

#include "app_fixture.hpp"

namespace velk::desktop {
namespace {

using keys::Action;
using keys::Outcome;
using testing::AppFixture;
using testing::line_event;

// A view on a plain server with #dev joined and open. The member view is a reference to what start
// returns, so the fixture has to be the base, which is built first and destroyed last. The
// constructor ends by discarding the lines sent so far, so tests see their own alone.
struct Window : AppFixture {
  AppView& view;
  Window() : view(start(server_settings())) {
    register_in_dev();
    view.open("#dev");
    ex.run_ready();
    sent();
  }
  std::vector<std::string> sent() {
    std::vector<std::string> out = thread(0).sent();
    thread(0).log.clear();
    return out;
  }
  // Edits reach the view through the executor. Without run_ready a check would still see the state
  // before the edit.
  void type(std::string_view text) {
    view.composer->replace_text_in_range(std::nullopt, text);
    ex.run_ready();
  }
  // Returns the view's own answer, after the work that the action queued has run.
  Outcome act(Action a) {
    Outcome o = view.handle_action(a);
    ex.run_ready();
    return o;
  }
};

// Matches part of a line, so tags in front of the command need not be spelled out.
bool has(const std::vector<std::string>& lines, std::string_view text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(AppComposer, TypingStateMessageCountAndEnter) {
  Window w;
  w.type("h");
  EXPECT_TRUE(has(w.sent(), "+typing=active")) << "an edit that leaves text is typing";
  EXPECT_EQ(w.view.split_count, 1u);

  const std::size_t redraws = w.sink.redraws;
  w.type(std::string(2000, 'x'));
  EXPECT_GT(w.view.split_count, 1u) << "the count follows the text";
  EXPECT_GT(w.sink.redraws, redraws);

  // Emptied first because type adds to the text: "hello" would otherwise follow the 2001
  // characters already there.
  w.view.composer->set_text("");
  w.type("hello");
  w.sent();
  w.view.composer->submit();
  w.ex.run_ready();
  const auto lines = w.sent();
  EXPECT_TRUE(has(lines, "PRIVMSG #dev hello")) << ::testing::PrintToString(lines);
  EXPECT_EQ(w.view.composer->text(), "");
}

TEST(AppComposer, PastedFilesWithoutAMediaClientAskToSignIn) {
  // Offers a file address and no text. It is declared before the Window and so destroyed after it,
  // since the composer is given a plain pointer to it.
  struct Pasting final : Clipboard {
    ClipboardContents read() override {
      ClipboardContents c;
      c.uris = {"file:///tmp/a.txt"};
      return c;
    }
    void write_text(std::string_view) override {}
  } clipboard;
  Window w;
  // With no client there is nothing to upload with, so the paste ends in a notice.
  w.view.media_client.reset();
  TextInputPorts ports;
  ports.clipboard = &clipboard;
  w.view.composer->attach(std::move(ports));
  w.view.composer->paste();
  w.ex.run_ready();
  EXPECT_EQ(w.view.notice, "Sign in to Velk to share files");
}

// Escape arrives as Action::MarkRead. All four things are open at once so that the order shows:
// person card, shortcuts, new-message view, reply target, one for each press.
TEST(AppWindowActions, EscapeClosesOneThingAtATimeThenMarksRead) {
  Window w;
  w.view.person_card = std::pair{std::string("bob"), std::optional<std::string>()};
  w.view.shortcuts_open = true;
  w.view.reply_target = ReplyTarget{"#dev", "m1"};
  w.act(Action::NewMessage);
  ASSERT_TRUE(w.view.compose);
  // Read after the new-message view has opened, so that a focus change from opening it is not
  // counted.
  const std::size_t focused = w.sink.focused;

  EXPECT_EQ(w.act(Action::MarkRead), Outcome::Handled);
  EXPECT_FALSE(w.view.person_card);
  EXPECT_TRUE(w.view.shortcuts_open);
  w.act(Action::MarkRead);
  EXPECT_FALSE(w.view.shortcuts_open);
  EXPECT_TRUE(w.view.compose);
  w.act(Action::MarkRead);
  EXPECT_FALSE(w.view.compose);
  EXPECT_EQ(w.sink.focused, focused) << "dropping the new-message view moves no focus";
  EXPECT_TRUE(w.view.reply_target);
  w.act(Action::MarkRead);
  EXPECT_FALSE(w.view.reply_target);
  // Nothing left: the conversation is marked read, the composer untouched.
  w.view.composer->set_text("draft");
  EXPECT_EQ(w.act(Action::MarkRead), Outcome::Handled);
  EXPECT_EQ(w.view.composer->text(), "draft");
}

TEST(AppWindowActions, TheSwitcherOpensFreshAndItsResultIsHandled) {
  Window w;
  w.feed(0, line_event(":ada!u@h JOIN #ops"));
  w.act(Action::JumpTo);
  ASSERT_TRUE(w.view.switcher);
  // A second owner keeps the replaced switcher alive, so it can still report a result after the
  // view has let go of it.
  auto first = w.view.switcher;
  w.act(Action::JumpTo);
  EXPECT_NE(w.view.switcher, first) << "a second press replaces it";
  // The replaced one's result changes nothing.
  first->dismiss();
  w.ex.run_ready();
  ASSERT_TRUE(w.view.switcher);
  first.reset();

  const std::size_t focused = w.sink.focused;
  w.view.switcher->dismiss();
  w.ex.run_ready();
  EXPECT_FALSE(w.view.switcher);
  EXPECT_EQ(w.sink.focused, focused + 1) << "a dismissal gives the composer the focus";

  w.act(Action::JumpTo);
  // The change has to be handled before the submit, which picks from the list as the typed text
  // has narrowed it.
  w.view.switcher->input().replace_text_in_range(std::nullopt, "ops");
  w.ex.run_ready();
  w.view.switcher->on_input_submitted();
  w.ex.run_ready();
  EXPECT_FALSE(w.view.switcher);
  EXPECT_EQ(w.view.chat.conversations[w.view.chat.current].name, "#ops");
}

TEST(AppWindowActions, TheNewMessageViewSearchesAndReportsPeople) {
  Window w;
  // A private message gives the new-message view somebody to offer.
  w.feed(0, line_event(":bob!u@h PRIVMSG ada :hi"));
  w.act(Action::NewMessage);
  ASSERT_TRUE(w.view.compose);
  ASSERT_GE(w.view.compose->offered().size(), 1u);
  w.view.compose->input().replace_text_in_range(std::nullopt, "bo");
  w.ex.run_ready();
  EXPECT_EQ(w.view.compose->query(), "bo") << "its field's changes reach its query";
  EXPECT_EQ(w.view.compose->matches().size(), 1u);

  // Hands the view a finished choice directly, without picking from the list. One name opens the
  // private conversation with that person.
  w.view.on_compose_event(ComposeResult{std::vector<std::string>{"bob"}});
  w.ex.run_ready();
  EXPECT_FALSE(w.view.compose);
  EXPECT_EQ(w.view.chat.conversations[w.view.chat.current].name, "bob");

  w.act(Action::NewMessage);
  w.view.compose->dismiss();
  w.ex.run_ready();
  EXPECT_FALSE(w.view.compose);
}

TEST(AppWindowActions, FlagsSettingsAndWhatGoesOn) {
  Window w;
  w.act(Action::ShowShortcuts);
  w.act(Action::ShowShortcuts);
  EXPECT_TRUE(w.view.shortcuts_open) << "not a toggle";
  // Compared with the value before, so the check holds whether the details start out shown or
  // hidden.
  const bool shown = w.view.details_shown();
  w.act(Action::ToggleDetails);
  EXPECT_EQ(w.view.details_shown(), !shown);
  EXPECT_FALSE(w.view.settings_view);
  w.act(Action::OpenSettings);
  EXPECT_TRUE(w.view.settings_view);
  // The view does not consume these; GoesOn leaves them to whoever passed the action in.
  for (Action a : {Action::About, Action::CloseWindow, Action::Minimize, Action::Zoom, Action::Quit}) {
    EXPECT_EQ(w.view.handle_action(a), Outcome::GoesOn) << keys::action_name(a);
  }
}

}  // namespace
}  // namespace velk::desktop
