// The overlays' values and listeners: the message menu's entries and the
// message it names across rebuilt rows, the presses on backdrops, the
// popover's button, the side menu and the shortcuts sheet's key caps.

#include <gtest/gtest.h>

#include <fstream>

#include "app_fixture.hpp"
#include "session_fixture.hpp"
#include "velk/chat/line_text.hpp"
#include "velk/desktop/state.hpp"
#include "velk/desktop/view/overlays.hpp"

namespace velk::desktop {
namespace {

using A = MessageMenuAction;
using testing::AppFixture;
using testing::line_event;

// Keeps the entries' order, so comparing the result checks the order as well as the choice.
std::vector<std::string> ids(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const MenuEntry& e : entries) out.emplace_back(e.id);
  return out;
}

// Four messages are fed as raw lines and an overlap notice is added by hand. Each case then opens
// a menu on one of them and compares the entry ids in order.
TEST(MessageMenuEntries, Table) {
  chat::Chat chat = testing::fixture_chat();
  // A nick listed with no account counts as a guest, which is what brings "menu:message-privately"
  // for this sender.
  chat.accounts["guest-zed"] = std::nullopt;
  for (const char* raw : {
           "@msgid=m1 :bob!u@h PRIVMSG #dev :see (<\"https://x.test/a?b=1\">). now",
           "@msgid=m2 :ADA!u@h PRIVMSG #dev :mine",
           "@msgid=m3 :guest-zed!u@h PRIVMSG #dev :hi there",
           ":bob!u@h PRIVMSG #dev :no id",
       })
    testing::feed(chat, raw);
  testing::make_current(chat, "#dev");
  chat::Conversation& dev = *chat.conversation("#dev");
  // The notice has an id, yet its case below expects only the copy entry: the message's kind rules
  // out reply and react, not a missing id.
  chat::ChatMessage overlap;
  overlap.sender = "bob";
  overlap.msgid = "m9";
  overlap.kind = chat::MessageKind::Overlap{{"bob"}, {}};
  dev.messages.push_back(overlap);
  // Looks a message up by its text, so the table does not depend on positions. A miss fails the
  // test and gives no index, which avoids reading out of range.
  const auto at = [&](std::string_view text) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < dev.messages.size(); ++i) {
      if (chat::event_line(dev.messages[i]).find(text) != std::string::npos) return i;
    }
    ADD_FAILURE() << text;
    return std::nullopt;
  };
  // The id comes from the message itself, so a message without one gives a menu that holds only an
  // index.
  const auto menu = [&](std::optional<std::size_t> i) {
    return MessageMenu{"#dev", i, i ? dev.messages[*i].msgid : std::nullopt, {}};
  };
  // The copy flag stands for a text selection and adds just "menu:copy", in front. Trim shows up
  // for ADA because nicks are compared without regard to case and the user is ada. Without a
  // message id, reply and react drop out.
  const struct {
    const char* what;
    MessageMenu menu;
    bool copy;
    std::vector<std::string> ids;
  } cases[] = {
      {"a row without a message and no selection", menu(std::nullopt), false, {}},
      {"a row without a message, with a selection", menu(std::nullopt), true, {"menu:copy"}},
      {"someone else's message with a link and a selection", menu(at("see")), true,
       {"menu:copy", "menu:copy-link", "menu:copy-text", "menu:reply", "menu:react"}},
      {"an own message in other letter case", menu(at("mine")), false,
       {"menu:copy-text", "menu:reply", "menu:react", "menu:trim"}},
      {"a guest sender", menu(at("hi there")), false,
       {"menu:copy-text", "menu:message-privately", "menu:reply", "menu:react"}},
      {"no id", menu(at("no id")), false, {"menu:copy-text"}},
      {"an overlap notice", menu(dev.messages.size() - 1), false, {"menu:copy-text"}},
      {"another conversation", MessageMenu{"#ops", at("see"), "m1", {}}, false, {}},
  };
  // The last case names #ops while #dev is current: its index and id are valid in #dev, but the
  // menu must still come out empty.
  for (const auto& c : cases) EXPECT_EQ(ids(view::message_menu_entries(chat, c.menu, c.copy)), c.ids) << c.what;

  // Labels and payloads.
  const std::vector<MenuEntry> seen = view::message_menu_entries(chat, menu(at("see")), true);
  EXPECT_EQ(seen[1], (MenuEntry{"menu:copy-link", "Copy link", A{A::Copy{"https://x.test/a?b=1"}}}));
  EXPECT_EQ(seen[2].action, (A{A::Copy{"see (<\"https://x.test/a?b=1\">). now"}}));
  EXPECT_EQ(seen[4], (MenuEntry{"menu:react", "React\u2026", A{A::React{"m1"}}}));
  const std::vector<MenuEntry> own = view::message_menu_entries(chat, menu(at("mine")), false);
  EXPECT_EQ(own.back(), (MenuEntry{"menu:trim", "Trim message", A{A::Trim{"m2"}}}));
  // The person asking must be a person: a guest user gets no such entry.
  chat.accounts["ada"] = "guest-ada";
  // Only the user's own account has changed since the table ran, and of the four entries just the
  // private one disappears.
  EXPECT_EQ(ids(view::message_menu_entries(chat, menu(at("hi there")), false)),
            (std::vector<std::string>{"menu:copy-text", "menu:reply", "menu:react"}));
}

// An app registered in #dev with three messages: one from someone else, one of the user's own, and
// one without an id. Each menu test below starts from these.
struct Window : AppFixture {
  AppView& v;
  Window() : v(start(server_settings())) {
    register_in_dev();
    feed(0, {line_event("@msgid=m1 :bob!u@h PRIVMSG #dev :from bob"),
             line_event("@msgid=m2 :ada!u@h PRIVMSG #dev :from ada"), line_event(":bob!u@h PRIVMSG #dev :no id")});
    v.open("#dev");
    // Pending work is run and the lines sent during setup are thrown away, so that a later
    // take_sent() returns only what the test caused.
    ex.run_ready();
    take_sent();
  }
  // Searches the rows as they stand now. The index is good only until the next rebuild, so the
  // tests ask again after each feed.
  std::size_t row_of(std::string_view text) {
    for (std::size_t i = 0; i < v.rows().size(); ++i) {
      if (row_text(v.chat, v.rows()[i]).find(text) != std::string::npos) return i;
    }
    ADD_FAILURE() << text;
    return 0;
  }
  // The entries are worked out anew at each call, so this shows what the open menu would do now,
  // not what it offered when it opened. An absent id gives nothing.
  std::optional<A> entry(std::string_view id) {
    for (const MenuEntry& e : v.message_menu_entries()) {
      if (e.id == id) return e.action;
    }
    return std::nullopt;
  }
};

TEST(MessageMenuKeying, TheMenuFollowsItsMessageAcrossRebuiltRows) {
  Window f;
  f.v.press_message_row(f.row_of("from ada"), {40, 50});
  ASSERT_TRUE(f.v.message_menu);
  EXPECT_EQ(f.v.message_menu->msgid, "m2");
  EXPECT_EQ(f.v.message_menu->at, (WindowPoint{40, 50}));
  const std::size_t row_before = f.row_of("from ada");

  // A history page before it moves its row and its index.
  f.feed(0, {line_event(":irc BATCH +h1 chathistory #dev"),
             line_event("@batch=h1;time=2020-01-01T00:00:00.000Z;msgid=o1 :bob!u@h PRIVMSG #dev :older one"),
             line_event("@batch=h1;time=2020-01-01T00:01:00.000Z;msgid=o2 :ada!u@h PRIVMSG #dev :older two"),
             line_event(":irc BATCH -h1")});
  // Without a shift the checks below would prove nothing, since a menu that kept its old row
  // number would still hit the right message.
  ASSERT_NE(f.row_of("from ada"), row_before) << "the history page must shift the rows";
  // A join and part that hide as a pair.
  f.feed(0, {line_event(":cat!u@h JOIN #dev"), line_event(":cat!u@h PART #dev")});
  ASSERT_TRUE(f.v.message_menu);
  // Still m2: the menu finds its message by id. Going by the old index, it would now name one of
  // the neighbours and trim the wrong message.
  EXPECT_EQ(f.entry("menu:trim"), (A{A::Trim{"m2"}}));
  EXPECT_EQ(f.entry("menu:copy-text"), (A{A::Copy{"from ada"}}));

  // Trim sends a REDACT for that message only.
  f.take_sent();
  // The click both acts and closes the menu, as the next checks show.
  f.v.click_menu_row(*f.entry("menu:trim"));
  const std::vector<std::string> lines = f.take_sent();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "REDACT #dev m2");
  EXPECT_FALSE(f.v.message_menu);

  // Switching away closes it.
  f.feed(0, line_event(":ada!u@h JOIN #ops"));
  // Opened again, now that the user has joined #ops and NextChannel has somewhere to go.
  f.v.press_message_row(f.row_of("from bob"), {1, 1});
  f.v.handle_action(keys::Action::NextChannel);
  EXPECT_FALSE(f.v.message_menu);
}

TEST(MessageMenuKeying, AMenuOnAMessageWithoutIdClosesAtTheNextRebuild) {
  Window f;
  // The "more" button opens the same kind of menu as a press on the row, here with no id to
  // remember.
  f.v.press_more(f.row_of("no id"), {1, 1});
  ASSERT_TRUE(f.v.message_menu);
  EXPECT_FALSE(f.v.message_menu->msgid);
  EXPECT_EQ(f.entry("menu:copy-text"), (A{A::Copy{"no id"}}));
  f.v.refresh();  // nothing changed: the rows stand
  EXPECT_TRUE(f.v.message_menu);
  // The message itself is still there, but the new line rebuilds the rows, and without an id
  // nothing can tie the menu to its message again. It closes instead of risking another row.
  f.feed(0, line_event("@msgid=m4 :bob!u@h PRIVMSG #dev :later"));
  EXPECT_FALSE(f.v.message_menu);
}

TEST(MessageMenuKeying, AMessageThatLeavesTheRowsClosesIt) {
  Window f;
  f.v.press_message_row(f.row_of("from bob"), {1, 1});
  ASSERT_TRUE(f.v.message_menu);
  // The menu does have an id here, but the redaction takes that message out of the rows, so the
  // lookup after the rebuild finds nothing.
  f.feed(0, line_event(":bob!u@h REDACT #dev m1"));
  EXPECT_FALSE(f.v.message_menu);
}

// Runs seven overlays against five presses, each pair on a fresh app because a press may change
// its state.
TEST(OverlayPress, BackdropsCloseAndOnlyTheMenuStopsALeftPress) {
  using O = Overlay;
  using B = PressButton;
  // Each overlay brings its own way to open and to check it. The lambdas capture nothing, so they
  // convert to plain function pointers.
  const struct {
    O overlay;
    void (*open)(AppView&);
    bool (*is_open)(const AppView&);
  } overlays[] = {
      {O::EmojiPicker, [](AppView& v) { v.open_emoji_picker("m1"); }, [](const AppView& v) { return !!v.emoji_picker; }},
      {O::Switcher, [](AppView& v) { v.jump_to(); }, [](const AppView& v) { return !!v.switcher; }},
      {O::Compose, [](AppView& v) { v.new_message(); }, [](const AppView& v) { return !!v.compose; }},
      {O::Popover, [](AppView& v) { v.popover = PersonPopover{"bob", std::nullopt, {}}; },
       [](const AppView& v) { return v.popover.has_value(); }},
      {O::Shortcuts, [](AppView& v) { v.shortcuts_open = true; }, [](const AppView& v) { return v.shortcuts_open; }},
      {O::MessageMenu, [](AppView& v) { v.open_message_menu(0, {}); },
       [](const AppView& v) { return v.message_menu.has_value(); }},
      {O::SideMenu, [](AppView& v) { v.side_menu = SideMenu{"#dev", {}}; },
       [](const AppView& v) { return v.side_menu.has_value(); }},
  };
  for (const auto& o : overlays) {
    const bool menu = o.overlay == O::MessageMenu;
    // Presses inside never close. A left press outside closes each overlay, but only the message
    // menu also reports it as stopped. A right press outside closes the message menu alone, and
    // other buttons do nothing. The table sits inside the loop because two of its values depend on
    // the overlay.
    const struct {
      B button;
      bool inside;
      bool closes;
      bool stops;
    } presses[] = {
        {B::Left, true, false, false},   {B::Right, true, false, false}, {B::Left, false, true, menu},
        {B::Right, false, menu, false},  {B::Other, false, false, false},
    };
    for (const auto& p : presses) {
      Window f;
      o.open(f.v);
      ASSERT_TRUE(o.is_open(f.v));
      // Counted after opening, so that a focus change made by opening is not mistaken for the one
      // made by closing.
      const std::size_t focused = f.sink.focused;
      EXPECT_EQ(f.v.overlay_press(o.overlay, p.button, p.inside), p.stops) << int(o.overlay) << " " << int(p.button);
      EXPECT_EQ(o.is_open(f.v), !p.closes) << int(o.overlay) << " " << int(p.button) << " " << p.inside;
      // These three have a text input of their own, so closing them must hand the focus back to
      // the composer.
      const bool picker = o.overlay == O::EmojiPicker || o.overlay == O::Switcher || o.overlay == O::Compose;
      if (p.closes && picker) {
        EXPECT_GT(f.sink.focused, focused) << "the composer takes the focus";
      }
    }
  }
}

TEST(Popover, TheButtonByWhomItShows) {
  Window f;
  f.v.chat.accounts["guest-zed"] = std::nullopt;
  // The user's own card has no button, again whatever the letter case. A second name is shown
  // after a slash and leaves the label alone. A guest gets the private wording and the flag.
  const struct {
    PersonPopover popover;
    view::PopoverValues values;
  } cases[] = {
      {{"ADA", std::nullopt, {}}, {"ADA", std::nullopt, false}},
      {{"bob", std::nullopt, {}}, {"bob", "Message", false}},
      {{"bob", "laptop", {}}, {"bob/laptop", "Message", false}},
      {{"guest-zed", std::nullopt, {}}, {"guest-zed", "Message privately", true}},
  };
  for (const auto& c : cases) EXPECT_EQ(view::popover_values(f.v.chat, c.popover), c.values) << c.popover.nick;

  // A guest: support opened and its lines sent, then the conversation.
  f.v.popover = PersonPopover{"guest-zed", std::nullopt, {3, 4}};
  f.v.click_popover_button();
  EXPECT_FALSE(f.v.popover);
  std::vector<std::string> lines = f.take_sent();
  // The private path must send something before the conversation opens; this also guards the
  // front() below.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("TAGMSG guest-zed"), std::string::npos) << lines.front();
  EXPECT_EQ(f.v.chat.conversations[f.v.chat.current].name, "guest-zed");

  // A member: only opened.
  f.v.popover = PersonPopover{"bob", std::nullopt, {}};
  f.v.click_popover_button();
  // For a member the click only switches the conversation, so nothing goes to the server.
  EXPECT_TRUE(f.take_sent().empty());
  EXPECT_EQ(f.v.chat.conversations[f.v.chat.current].name, "bob");
}

TEST(SideMenu, StarUnstarAndAFailedSave) {
  Window f;
  f.v.side_menu = SideMenu{"#dev", {}};
  EXPECT_EQ(view::side_menu_label(f.v.chat, *f.v.side_menu), "Star");
  f.v.click_side_menu_star();
  EXPECT_FALSE(f.v.side_menu);
  EXPECT_TRUE(f.v.chat.is_pinned("#dev"));
  // Read back from disk: the star is saved at the click, not at exit.
  EXPECT_EQ(Pins::load(f.home.path()), (std::vector<std::string>{"#dev"}));
  f.v.side_menu = SideMenu{"#dev", {}};
  EXPECT_EQ(view::side_menu_label(f.v.chat, *f.v.side_menu), "Unstar");

  // Home under a regular file: the save fails, the pin still flips.
  std::ofstream(f.home.path() / "plain") << "x";
  // A path below a regular file cannot be created, so this save is bound to fail.
  f.v.settings.home = f.home.path() / "plain" / "home";
  f.v.click_side_menu_star();
  // The pin changes in memory although it could not be stored, and the notice tells the user why.
  EXPECT_FALSE(f.v.chat.is_pinned("#dev"));
  ASSERT_TRUE(f.v.notice);
  EXPECT_NE(f.v.notice->find(": "), std::string::npos) << "what failed, then its causes: " << *f.v.notice;
}

TEST(ShortcutsSheet, TheSixteenCapsInTheLinuxForm) {
  const std::vector<std::vector<std::string>> caps = {
      {"Ctrl", "N"},          {"Ctrl", "K"}, {"Alt", "Up"},          {"Alt", "Down"},
      {"Alt", "Shift", "Up"}, {"Alt", "Shift", "Down"},              {"Esc"},
      {"Shift", "Esc"},       {"Ctrl", "Shift", "I"},                {"Ctrl", "/"},
      {"Ctrl", ","},          {"Ctrl", "W"}, {"Ctrl", "M"},          {"Ctrl", "H"},
      {"Ctrl", "Alt", "H"},   {"Ctrl", "Q"},
  };
  const std::vector<view::ShortcutRow> rows = view::shortcut_rows();
  // Stops here on a wrong count, since the loop and the fixed indices below rely on it.
  ASSERT_EQ(rows.size(), caps.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].caps, caps[i]) << rows[i].keystroke;
  // Index 9 is the Ctrl and / row and index 14 the Ctrl, Alt and H row, which ties the
  // descriptions to the caps above.
  EXPECT_EQ(rows[9].description, "Keyboard shortcuts");
  EXPECT_EQ(rows[14].description, "Hide others");
  // The other platform's words still name Ctrl.
  EXPECT_EQ(view::key_caps("cmd-shift-i"), (std::vector<std::string>{"Ctrl", "Shift", "I"}));
  // Both "cmd" and "secondary" come out as Ctrl, and a letter is shown in upper case.
  EXPECT_EQ(view::key_caps("secondary-/"), (std::vector<std::string>{"Ctrl", "/"}));
}

}  // namespace
}  // namespace velk::desktop
