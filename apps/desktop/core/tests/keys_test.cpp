/*
 * Checks the path from a key press to its effect: text parsed into keystrokes, keystrokes bound to
 * actions in a Keymap, an action resolved against the stack of focused contexts, then dispatched
 * to targets. The fixed tables are compared with what the shortcut sheet and the menus should
 * show. A keymap built in the launch's order matters most, because the order of adding decides
 * between bindings that match at the same depth. Context stacks run from the outermost name
 * inward, while dispatch paths run from the innermost target outward.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "velk/desktop/input/keys.hpp"
#include "velk/desktop/keys/action.hpp"
#include "velk/desktop/keys/bindings.hpp"
#include "velk/desktop/keys/dispatch.hpp"
#include "velk/desktop/keys/keymap.hpp"
#include "velk/desktop/keys/keystroke.hpp"
#include "velk/desktop/keys/menus.hpp"
#include "velk/desktop/pickers/keys.hpp"

namespace velk::desktop::keys {
namespace {

namespace json = proto::json;

// Text that does not parse fails the test but still yields an empty Keystroke, so the caller's
// comparison can go on.
Keystroke key(std::string_view text) {
  auto k = parse_keystroke(text);
  EXPECT_TRUE(k) << text;
  return k.value_or(Keystroke{});
}

TEST(Actions, NamesAndLookup) {
  // The position in this list is the enum value, so it must follow the declaration order of
  // Action. An action added in the middle of the enum has to be added at the same place here.
  const std::vector<std::string_view> want{
      "velk::NewMessage", "velk::JumpTo", "velk::PreviousChannel", "velk::NextChannel", "velk::PreviousUnread",
      "velk::NextUnread", "velk::MarkRead", "velk::MarkAllRead", "velk::ToggleDetails", "velk::ShowShortcuts",
      "velk::OpenSettings", "velk::CloseWindow", "velk::Minimize", "velk::Zoom", "velk::About", "velk::Hide",
      "velk::HideOthers", "velk::ShowAll", "velk::CheckForUpdates", "velk::Quit", "text_input::Left",
      "text_input::Right", "text_input::WordLeft", "text_input::WordRight", "text_input::SelectLeft",
      "text_input::SelectRight", "text_input::SelectAll", "text_input::Home", "text_input::End",
      "text_input::Backspace", "text_input::BackspaceWord", "text_input::BackspaceLine", "text_input::Delete",
      "text_input::Copy", "text_input::Cut", "text_input::Paste", "text_input::Submit", "text_input::NewLine",
      "text_input::Older", "text_input::Newer", "text_input::Next", "text_input::Previous", "switcher::Dismiss",
      "switcher::Up", "switcher::Down", "compose::Dismiss", "compose::Up", "compose::Down",
      "emoji_picker::Dismiss", "settings::Cancel"};
  // Stops before the loop if the sizes differ, since the loop casts each index to an Action.
  ASSERT_EQ(ACTION_COUNT, want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    auto a = static_cast<Action>(i);
    EXPECT_EQ(action_name(a), want[i]);
    EXPECT_EQ(action_from_name(want[i]), a) << want[i];
  }
  // "velk::NextChannel" is 6 + 11 = 17 characters, so the view ends with the name and carries no
  // extra bytes.
  EXPECT_EQ(action_name(Action::NextChannel).size(), 17U);
  EXPECT_EQ(action_name(Action::PreviousChannel).size(), 21U);
  EXPECT_EQ(action_from_name("velk::Nope"), std::nullopt);
  // The lookup needs the full name with its prefix, in the exact letter case.
  EXPECT_EQ(action_from_name("JumpTo"), std::nullopt);
  EXPECT_EQ(action_from_name("velk::jumpto"), std::nullopt);

  // These actions take no arguments: an object, a number or null beside the name changes nothing,
  // and only the name decides.
  for (const json::Value& v : {json::Value(json::Object{}), json::Value(std::uint64_t{3}), json::Value(nullptr)}) {
    EXPECT_EQ(build_action("velk::MarkRead", v), Action::MarkRead);
    EXPECT_EQ(build_action("nope::MarkRead", v), std::nullopt);
  }
  Action copy = Action::MarkRead;
  EXPECT_EQ(copy, Action::MarkRead);
  EXPECT_NE(Action::MarkRead, Action::MarkAllRead);
}

TEST(Keystrokes, ParseAndLabel) {
  struct Case {
    std::string_view text;
    Keystroke want;
    std::string_view label;
  };
  // The flags run ctrl, alt, shift. "cmd" and "secondary" both set the ctrl flag, so "alt-cmd-h"
  // equals "ctrl-alt-h", and its label is "Ctrl+Alt+H" whatever the order in the text.
  for (const Case& c : {
           Case{"ctrl-shift-i", {true, false, true, "i"}, "Ctrl+Shift+I"},
           Case{"alt-up", {false, true, false, "up"}, "Alt+Up"},
           Case{"ctrl-/", {true, false, false, "/"}, "Ctrl+/"},
           Case{"ctrl-,", {true, false, false, ","}, "Ctrl+,"},
           Case{"escape", {false, false, false, "escape"}, "Esc"},
           Case{"shift-escape", {false, false, true, "escape"}, "Shift+Esc"},
           Case{"ctrl-alt-h", {true, true, false, "h"}, "Ctrl+Alt+H"},
           Case{"alt-cmd-h", {true, true, false, "h"}, "Ctrl+Alt+H"},
           Case{"secondary-c", {true, false, false, "c"}, "Ctrl+C"},
           Case{"ctrl-shift-backspace", {true, false, true, "backspace"}, "Ctrl+Shift+Backspace"},
           Case{"alt-shift-down", {false, true, true, "down"}, "Alt+Shift+Down"},
           Case{"delete", {false, false, false, "delete"}, "Del"},
           Case{"shift-tab", {false, false, true, "tab"}, "Shift+Tab"},
           Case{"enter", {false, false, false, "enter"}, "Enter"},
           Case{"ctrl-1", {true, false, false, "1"}, "Ctrl+1"},
       }) {
    auto k = parse_keystroke(c.text);
    ASSERT_TRUE(k) << c.text << ": " << k.error().display();
    EXPECT_EQ(*k, c.want) << c.text;
    EXPECT_EQ(key_label(*k), c.label) << c.text;
    // Compares keystrokes and not texts, because the written form need not be the one read:
    // "alt-cmd-h" and "ctrl-alt-h" parse to the same keystroke and so share one text.
    EXPECT_EQ(parse_keystroke(keystroke_text(*k)), *k) << c.text;
  }
}

TEST(Keystrokes, Refused) {
  // The groups are a missing key, an unknown modifier, a modifier given twice and a key that is
  // not known. "cmd-secondary-a" counts as a repeat because both words mean ctrl, and capitals are
  // refused in modifiers and keys alike.
  for (std::string_view text : {"", "-", "ctrl-", "ctrl--", "-a", "hyper-a", "meta-a", "super-a", "ctrl-ctrl-a",
                                "cmd-secondary-a", "ctrl-K", "ctrl-ab", "ctrl-pageup", "ctrl a", "ctrl-é",
                                "Ctrl-a"}) {
    auto k = parse_keystroke(text);
    ASSERT_FALSE(k) << text;
    // The message quotes the whole text, so a bad entry can be found among many bindings.
    EXPECT_NE(k.error().display().find("\"" + std::string(text) + "\""), std::string::npos) << k.error().display();
  }
  EXPECT_EQ(parse_keystroke("hyper-a").error().display(),
            "can't read the keystroke \"hyper-a\": unknown modifier \"hyper\"");
}

TEST(Tables, EveryKeystrokeParses) {
  std::vector<std::string_view> texts{WINDOW_COPY.keystroke, SETTINGS_ESCAPE.keystroke,
                                      EMOJI_PICKER_ESCAPE.keystroke};
  for (const auto& b : WINDOW_BINDINGS) texts.push_back(b.keystroke);
  for (const auto& s : SHORTCUTS) texts.push_back(s.keystroke);
  // The window's bindings are left out here because they carry no context; these ones have both a
  // keystroke and a context to parse.
  std::vector<const KeyBinding*> in_context{&SETTINGS_ESCAPE, &EMOJI_PICKER_ESCAPE};
  // The tables are separate arrays, and turning each into a span gives the list one element type.
  for (auto table : {std::span<const KeyBinding>(input::BINDINGS), std::span<const KeyBinding>(switcher::BINDINGS),
                     std::span<const KeyBinding>(compose::BINDINGS)}) {
    for (const auto& b : table) in_context.push_back(&b);
  }
  for (const auto* b : in_context) texts.push_back(b->keystroke);
  for (auto text : texts) EXPECT_TRUE(parse_keystroke(text)) << text;
  for (const auto* b : in_context) EXPECT_TRUE(parse_context(b->context)) << b->context;
}

TEST(Tables, WindowBindingsAndShortcuts) {
  // The Part's keystrokes with cmd for Ctrl, and the sheet's descriptions.
  struct Row {
    std::string_view part;
    Action action;
    std::string_view description;
  };
  // Sixteen rows in the order of both tables; the loop below matches them by index, so a row moved
  // in one place must move in all three.
  const std::vector<Row> want{
      {"cmd-n", Action::NewMessage, "New message"},
      {"cmd-k", Action::JumpTo, "Jump to a conversation"},
      {"alt-up", Action::PreviousChannel, "Previous conversation"},
      {"alt-down", Action::NextChannel, "Next conversation"},
      {"alt-shift-up", Action::PreviousUnread, "Previous unread conversation"},
      {"alt-shift-down", Action::NextUnread, "Next unread conversation"},
      {"escape", Action::MarkRead, "Mark this conversation read"},
      {"shift-escape", Action::MarkAllRead, "Mark everything read"},
      {"cmd-shift-i", Action::ToggleDetails, "Show or hide details"},
      {"cmd-/", Action::ShowShortcuts, "Keyboard shortcuts"},
      {"cmd-,", Action::OpenSettings, "Settings"},
      {"cmd-w", Action::CloseWindow, "Close the window"},
      {"cmd-m", Action::Minimize, "Minimize"},
      {"cmd-h", Action::Hide, "Hide velk"},
      {"alt-cmd-h", Action::HideOthers, "Hide others"},
      {"cmd-q", Action::Quit, "Quit velk"},
  };
  ASSERT_EQ(WINDOW_BINDINGS.size(), want.size());
  ASSERT_EQ(SHORTCUTS.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Parsed before comparing, so the table may write "ctrl" where this list writes "cmd".
    EXPECT_EQ(key(WINDOW_BINDINGS[i].keystroke), key(want[i].part)) << i;
    EXPECT_EQ(WINDOW_BINDINGS[i].action, want[i].action) << i;
    EXPECT_TRUE(WINDOW_BINDINGS[i].context.empty()) << i;
    // The sheet repeats the binding's text exactly, so a changed key has to be changed in both
    // tables.
    EXPECT_EQ(SHORTCUTS[i].keystroke, WINDOW_BINDINGS[i].keystroke) << i;
    EXPECT_EQ(SHORTCUTS[i].description, want[i].description) << i;
  }

  Keymap keymap;
  ASSERT_TRUE(bind_window_keys(keymap));
  // The sixteen rows and the window-wide Copy, which is added last.
  ASSERT_EQ(keymap.bindings().size(), 17U);
  EXPECT_EQ(keymap.bindings().back().keystroke, key("ctrl-c"));
  EXPECT_EQ(keymap.bindings().back().action, Action::TextInputCopy);
  // No key is bound to these four, which is why their menu rows below have no key text.
  for (Action a : {Action::Zoom, Action::ShowAll, Action::About, Action::CheckForUpdates}) {
    EXPECT_EQ(keymap.first_binding(a), nullptr) << action_name(a);
  }
}

TEST(Tables, MenuRows) {
  Keymap keymap;
  // Cut is bound only inside a text field, yet its menu row shows "Ctrl+X": the lookup for the
  // menu goes by action and not by context. Paste and Select All are not bound in this keymap, so
  // their rows stay blank.
  ASSERT_TRUE(keymap.add("ctrl-x", Action::TextInputCut, "TextInput"));
  ASSERT_TRUE(keymap.add("up", Action::SwitcherUp, "Switcher > TextInput"));
  ASSERT_TRUE(bind_window_keys(keymap));
  MenuRow sep;
  sep.separator = true;
  auto row = [](std::string label, std::string keytext, Action a, bool enabled = true) {
    return MenuRow{false, std::move(label), std::move(keytext), a, enabled};
  };
  // A disabled row still shows its key: Hide is greyed out but keeps "Ctrl+H".
  const std::map<std::string_view, std::vector<MenuRow>> want{
      {"velk",
       {row("About velk", "", Action::About), row("Check for Updates…", "", Action::CheckForUpdates), sep,
        row("Settings…", "Ctrl+,", Action::OpenSettings), sep, row("Hide velk", "Ctrl+H", Action::Hide, false),
        row("Hide Others", "Ctrl+Alt+H", Action::HideOthers, false), row("Show All", "", Action::ShowAll, false),
        sep, row("Quit velk", "Ctrl+Q", Action::Quit)}},
      {"Edit",
       {row("Cut", "Ctrl+X", Action::TextInputCut), row("Copy", "Ctrl+C", Action::TextInputCopy),
        row("Paste", "", Action::TextInputPaste), row("Select All", "", Action::TextInputSelectAll)}},
      {"Window",
       {row("Previous Channel", "Alt+Up", Action::PreviousChannel), row("Next Channel", "Alt+Down", Action::NextChannel),
        row("Previous Unread", "Alt+Shift+Up", Action::PreviousUnread),
        row("Next Unread", "Alt+Shift+Down", Action::NextUnread), row("New Message", "Ctrl+N", Action::NewMessage),
        row("Jump To…", "Ctrl+K", Action::JumpTo), row("Details", "Ctrl+Shift+I", Action::ToggleDetails),
        row("Mark Read", "Esc", Action::MarkRead), row("Mark All Read", "Shift+Esc", Action::MarkAllRead), sep,
        row("Minimize", "Ctrl+M", Action::Minimize), row("Zoom", "", Action::Zoom), sep,
        row("Close Window", "Ctrl+W", Action::CloseWindow)}},
      {"Help", {row("Keyboard Shortcuts", "Ctrl+/", Action::ShowShortcuts)}},
  };
  auto all = menus();
  // The names are checked before the loop because map::at throws on one it does not hold.
  ASSERT_EQ(all.size(), 4U);
  EXPECT_EQ(all[0].name, "velk");
  EXPECT_EQ(all[1].name, "Edit");
  EXPECT_EQ(all[2].name, "Window");
  EXPECT_EQ(all[3].name, "Help");
  for (const Menu& m : all) EXPECT_EQ(menu_rows(m, keymap), want.at(m.name)) << m.name;
  // The platform's model keeps the Services submenu between its separators.
  ASSERT_EQ(all[0].items.size(), 12U);
  // The model has 12 items but only 10 rows are expected above: the rows leave out Services and
  // merge the separators on either side of it into one.
  EXPECT_EQ(all[0].items[5].kind, MenuItem::Kind::Services);
  EXPECT_EQ(all[0].items[5].label, "Services");
  // The label ends in the single ellipsis character, written here as its UTF-8 bytes, and not in
  // three dots.
  EXPECT_EQ(all[0].items[1].label, "Check for Updates\xE2\x80\xA6");
}

// The text field's and the pickers' keys as the launch adds them: the field
// first, then the escapes, then the pickers and the window.
Keymap launch_like_keymap(bool pickers_first = false) {
  Keymap k;
  // Kept as a lambda so that the same two calls can run before or after the text field's keys.
  auto pickers = [&] {
    EXPECT_TRUE(switcher::bind_keys(k));
    EXPECT_TRUE(compose::bind_keys(k));
  };
  if (pickers_first) pickers();
  EXPECT_TRUE(input::bind_keys(k));
  // Each escape is a lone binding, passed as a table of one.
  EXPECT_TRUE(add_bindings(k, std::span(&SETTINGS_ESCAPE, 1)));
  EXPECT_TRUE(add_bindings(k, std::span(&EMOJI_PICKER_ESCAPE, 1)));
  if (!pickers_first) pickers();
  EXPECT_TRUE(bind_window_keys(k));
  return k;
}

// One lookup: the key pressed, the contexts around the focus with the outermost first, and the
// action expected, empty when no binding applies.
struct Resolution {
  std::string_view keystroke;
  std::vector<std::string_view> stack;
  std::optional<Action> want;
};

TEST(Resolution, DeepestContextThenLaterBinding) {
  const Keymap k = launch_like_keymap();
  using S = std::vector<std::string_view>;
  // For "escape" in Switcher > TextInput, the switcher's binding matches at a named element and
  // beats the window's MarkRead, which has no context, although that one was added later. For "up"
  // in the same stack, the field's and the switcher's bindings both match at TextInput, so the
  // later one, the switcher's, wins.
  for (const Resolution& c : {
           Resolution{"escape", S{}, Action::MarkRead},
           Resolution{"escape", S{"AppView"}, Action::MarkRead},
           Resolution{"escape", S{"Switcher"}, Action::SwitcherDismiss},
           Resolution{"escape", S{"Switcher", "TextInput"}, Action::SwitcherDismiss},
           Resolution{"escape", S{"Compose", "TextInput"}, Action::ComposeDismiss},
           Resolution{"escape", S{"EmojiPicker", "TextInput"}, Action::EmojiPickerDismiss},
           Resolution{"escape", S{"Settings", "TextInput"}, Action::SettingsCancel},
           Resolution{"escape", S{"TextInput"}, Action::MarkRead},
           Resolution{"up", S{"Switcher", "TextInput"}, Action::SwitcherUp},
           Resolution{"down", S{"Switcher", "TextInput"}, Action::SwitcherDown},
           Resolution{"up", S{"Compose", "TextInput"}, Action::ComposeUp},
           Resolution{"down", S{"Compose", "TextInput"}, Action::ComposeDown},
           Resolution{"up", S{"TextInput"}, Action::TextInputOlder},
           Resolution{"down", S{"Root", "TextInput"}, Action::TextInputNewer},
           // The field directly inside: a view between them breaks the nesting.
           Resolution{"up", S{"Switcher", "Panel", "TextInput"}, Action::TextInputOlder},
           Resolution{"up", S{"Switcher"}, std::nullopt},
           Resolution{"up", S{}, std::nullopt},
           Resolution{"ctrl-c", S{"TextInput"}, Action::TextInputCopy},
           Resolution{"ctrl-c", S{}, Action::TextInputCopy},
           Resolution{"alt-up", S{"TextInput"}, Action::PreviousChannel},
           Resolution{"ctrl-k", S{"Switcher", "TextInput"}, Action::JumpTo},
           Resolution{"ctrl-shift-k", S{}, std::nullopt},
       }) {
    EXPECT_EQ(k.resolve(key(c.keystroke), c.stack), c.want)
        << c.keystroke << " in " << (c.stack.empty() ? "" : c.stack.back()) << " depth " << c.stack.size();
  }
  // A field inside the new-message view is no switcher field.
  const std::vector<std::string_view> compose{"Compose", "TextInput"};
  EXPECT_NE(k.resolve(key("up"), compose), Action::SwitcherUp);

  // Order decides between bindings that match at the same element.
  const Keymap flipped = launch_like_keymap(true);
  // With the pickers added first, the field's plain "TextInput" binding is the later of the two
  // and takes the arrows from them. This is why the launch must add the field first.
  const std::vector<std::string_view> switcher{"Switcher", "TextInput"};
  EXPECT_EQ(flipped.resolve(key("up"), switcher), Action::TextInputOlder);
  EXPECT_EQ(flipped.resolve(key("down"), compose), Action::TextInputNewer);
}

TEST(Resolution, ContextTexts) {
  // Names run from outer to inner, and the blanks around ">" are optional. An empty text is valid
  // and gives no names, while a missing name on either side of ">" is refused.
  auto c = parse_context("Switcher > TextInput");
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (std::vector<std::string>{"Switcher", "TextInput"}));
  EXPECT_EQ(parse_context("A>B").value(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(parse_context("").value().empty());
  for (std::string_view bad : {"A >", "> B", "A >> B", " > "}) EXPECT_FALSE(parse_context(bad)) << bad;
  Keymap k;
  // A refused add, whether for its context or its keystroke, leaves the keymap as it was.
  EXPECT_FALSE(k.add("up", Action::SwitcherUp, "Switcher >"));
  EXPECT_FALSE(k.add("upp", Action::SwitcherUp, "Switcher"));
  EXPECT_TRUE(k.bindings().empty());
}

// A target that writes its name and answers as told.
struct Recorder : ActionTarget {
  // All recorders of a test share one log, so it shows the order of calls across targets. The log
  // is held by reference and has to outlive them.
  Recorder(std::string name, std::vector<std::string>& log, std::vector<Action> takes = {})
      : name(std::move(name)), log(log), takes(std::move(takes)) {}
  Outcome handle(Action a) override {
    // Written before the decision, so a target that lets the action go on is on record too.
    log.push_back(name + ":" + std::string(action_name(a)));
    for (Action t : takes) {
      if (t == a) return Outcome::Handled;
    }
    return Outcome::GoesOn;
  }
  std::string name;
  std::vector<std::string>& log;
  std::vector<Action> takes;
};

TEST(Dispatch, BubblesOutwardThenApplication) {
  std::vector<std::string> log;
  Recorder field("field", log), panel("panel", log, {Action::SwitcherUp}), root("root", log, {Action::TextInputCopy});
  ActionHandlers app;
  int quits = 0;
  // A handler that returns nothing counts as having handled the action; one that returns an
  // Outcome, like the Copy handler below, can let it go on.
  app.on(Action::Quit, [&] { ++quits; });
  // The innermost target comes first, the reverse of the context stacks used for resolving.
  std::vector<ActionTarget*> path{&field, &panel, &root};

  EXPECT_TRUE(dispatch(Action::SwitcherUp, path, &app));
  // The panel took the action, so the root was never asked.
  EXPECT_EQ(log, (std::vector<std::string>{"field:switcher::Up", "panel:switcher::Up"}));

  // A field with nothing selected lets Copy go on to the root.
  log.clear();
  // A set of handlers can also stand in the path as a target, not only as the application's last
  // resort.
  ActionHandlers input;
  bool selection = false;
  input.on(Action::TextInputCopy, [&] { return selection ? Outcome::Handled : Outcome::GoesOn; });
  std::vector<ActionTarget*> with_input{&input, &panel, &root};
  EXPECT_TRUE(dispatch(Action::TextInputCopy, with_input, &app));
  EXPECT_EQ(log, (std::vector<std::string>{"panel:text_input::Copy", "root:text_input::Copy"}));
  log.clear();
  selection = true;
  // The handler reads `selection` by reference, so it now takes the action itself and neither
  // recorder behind it is called.
  EXPECT_TRUE(dispatch(Action::TextInputCopy, with_input, &app));
  EXPECT_TRUE(log.empty());

  // The application's handlers come last and work without a window.
  EXPECT_TRUE(dispatch(Action::Quit, path, &app));
  // With an empty path the application is asked straight away.
  EXPECT_TRUE(dispatch(Action::Quit, {}, &app));
  EXPECT_EQ(quits, 2);
  EXPECT_TRUE(app.handles(Action::Quit));
  EXPECT_FALSE(app.handles(Action::Hide));

  // Nobody takes it: dropped.
  log.clear();
  EXPECT_FALSE(dispatch(Action::Zoom, path, &app));
  // Field, panel and root were each asked once before the action was dropped.
  EXPECT_EQ(log.size(), 3U);
  // An empty path with no application handlers is allowed and simply reports that nobody took the
  // action.
  EXPECT_FALSE(dispatch(Action::Zoom, {}, nullptr));
}

}  // namespace
}  // namespace velk::desktop::keys
