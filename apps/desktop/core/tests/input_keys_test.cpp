/*
 * Follows a key press from its name to its effect: the keymap picks an action for the stack of
 * contexts, and dispatch offers it to the targets on a path until one handles it. Targets stand
 * innermost first, with the field, then an optional view, then a root that takes and records
 * whatever reaches it. An empty root record therefore shows that a key was used up further in. The
 * first test covers the key table alone; the others press keys into real fields and pickers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text_input_fixture.hpp"
#include "velk/desktop/input/keys.hpp"
#include "velk/desktop/keys/bindings.hpp"
#include "velk/desktop/pickers/keys.hpp"

namespace velk::desktop {
namespace {

using keys::Action;
using keys::Outcome;
using Stack = std::vector<std::string_view>;
using test::Field;

// The keymap as the launch fills it.
keys::Keymap launched_keymap() {
  // Each group must register without error, as a keystroke or context that failed to bind would
  // otherwise show up only as a missing action later on.
  keys::Keymap k;
  EXPECT_TRUE(input::bind_keys(k));
  // A single binding passed as a span of length one, since add_bindings takes a range.
  EXPECT_TRUE(keys::add_bindings(k, std::span(&keys::SETTINGS_ESCAPE, 1)));
  EXPECT_TRUE(keys::add_bindings(k, std::span(&keys::EMOJI_PICKER_ESCAPE, 1)));
  EXPECT_TRUE(switcher::bind_keys(k));
  EXPECT_TRUE(compose::bind_keys(k));
  EXPECT_TRUE(keys::bind_window_keys(k));
  return k;
}

// Gives nullopt both for an unbound key and for one that doesn't parse; the expectation inside
// marks the second case as a failure.
std::optional<Action> resolve(const keys::Keymap& k, std::string_view keystroke, const Stack& stack) {
  auto parsed = keys::parse_keystroke(keystroke);
  EXPECT_TRUE(parsed) << keystroke;
  return parsed ? k.resolve(*parsed, stack) : std::nullopt;
}

TEST(InputKeys, EveryRowOfTheKeyTableResolves) {
  const keys::Keymap k = launched_keymap();
  // A stack lists contexts from the outermost to the innermost, so a field inside the switcher is
  // {"Switcher", "TextInput"}.
  const Stack field{"TextInput"};
  struct Row {
    std::string_view keystroke;
    Stack stack;
    Action want;
  };
  // The rows with two contexts are the delicate ones. Up inside the switcher or compose goes to
  // the picker although the field binds it too, while in the emoji picker and the settings it
  // stays with the field. Escape has no binding of the field's own, so in a plain field it falls
  // through to the window's MarkRead.
  const std::vector<Row> rows{
      {"backspace", field, Action::TextInputBackspace},
      {"ctrl-backspace", field, Action::TextInputBackspaceWord},
      {"ctrl-shift-backspace", field, Action::TextInputBackspaceLine},
      {"ctrl-left", field, Action::TextInputWordLeft},
      {"ctrl-right", field, Action::TextInputWordRight},
      {"delete", field, Action::TextInputDelete},
      {"left", field, Action::TextInputLeft},
      {"right", field, Action::TextInputRight},
      {"shift-left", field, Action::TextInputSelectLeft},
      {"shift-right", field, Action::TextInputSelectRight},
      {"ctrl-a", field, Action::TextInputSelectAll},
      {"home", field, Action::TextInputHome},
      {"end", field, Action::TextInputEnd},
      {"ctrl-v", field, Action::TextInputPaste},
      {"ctrl-c", field, Action::TextInputCopy},
      {"ctrl-x", field, Action::TextInputCut},
      {"enter", field, Action::TextInputSubmit},
      {"shift-enter", field, Action::TextInputNewLine},
      {"up", field, Action::TextInputOlder},
      {"down", field, Action::TextInputNewer},
      {"tab", field, Action::TextInputNext},
      {"shift-tab", field, Action::TextInputPrevious},
      {"escape", {"Switcher"}, Action::SwitcherDismiss},
      {"escape", {"Switcher", "TextInput"}, Action::SwitcherDismiss},
      {"up", {"Switcher", "TextInput"}, Action::SwitcherUp},
      {"down", {"Switcher", "TextInput"}, Action::SwitcherDown},
      {"escape", {"Compose", "TextInput"}, Action::ComposeDismiss},
      {"up", {"Compose", "TextInput"}, Action::ComposeUp},
      {"down", {"Compose", "TextInput"}, Action::ComposeDown},
      {"escape", {"EmojiPicker", "TextInput"}, Action::EmojiPickerDismiss},
      {"up", {"EmojiPicker", "TextInput"}, Action::TextInputOlder},
      {"escape", {"Settings", "TextInput"}, Action::SettingsCancel},
      {"up", {"Settings", "TextInput"}, Action::TextInputOlder},
      {"escape", field, Action::MarkRead},
      {"alt-up", field, Action::PreviousChannel},
      {"ctrl-c", {}, Action::TextInputCopy},
      {"ctrl-k", {"Switcher", "TextInput"}, Action::JumpTo},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(resolve(k, r.keystroke, r.stack), r.want) << r.keystroke << " at depth " << r.stack.size();
  }
  // Outside a field the editing keys are nobody's.
  for (std::string_view free : {"left", "backspace", "enter", "tab", "ctrl-a"}) {
    // The empty stack stands for focus outside any context, where only bindings that need none can
    // match.
    EXPECT_EQ(resolve(k, free, {}), std::nullopt) << free;
  }
  // The two repeated rows are bound as they stand.
  EXPECT_EQ(input::BINDINGS[12].keystroke, input::BINDINGS[11].keystroke);
  EXPECT_EQ(input::BINDINGS[14].keystroke, input::BINDINGS[13].keystroke);
  // The total is 49. Repeated rows count each time, so adding a binding doesn't merge it with an
  // equal one; a new binding in one of the groups has to be added here.
  EXPECT_EQ(k.bindings().size(), 24u + 2u + 3u + 3u + 16u + 1u);
}

// Keys pressed into a field on a path: the field, then its view, then the
// window's root, which takes everything.
struct Pressed {
  // The members' order matters: root is built from at_root, which must already exist, and keeps a
  // pointer to it.
  keys::Keymap keymap = launched_keymap();
  std::vector<Action> at_root;
  struct Root : keys::ActionTarget {
    explicit Root(std::vector<Action>& got) : got(&got) {}
    std::vector<Action>* got;
    Outcome handle(Action a) override {
      got->push_back(a);
      // Always handled, so nothing passes beyond the root and each action that arrives is recorded
      // once.
      return Outcome::Handled;
    }
  } root{at_root};

  void press(Field& f, std::string_view keystroke, Stack stack = {"TextInput"},
             keys::ActionTarget* view = nullptr) {
    // Stops here if the key is unbound, since dereferencing the action below needs a value.
    auto action = resolve(keymap, keystroke, stack);
    ASSERT_TRUE(action) << keystroke;
    input::FieldTarget field(f.input);
    std::vector<keys::ActionTarget*> path{&field};
    // The view sits between field and root, so it sees only what the field lets go on.
    if (view) path.push_back(view);
    path.push_back(&root);
    keys::dispatch(*action, path, nullptr);
  }
};

TEST(InputKeys, SelectionKeysMoveTheActiveEnd) {
  Pressed p;
  Field f;
  f.type("abcdefgh");
  p.press(f, "home");
  // Moves the caret to 5, which becomes the anchor of the selections that follow.
  for (int i = 0; i < 5; ++i) p.press(f, "right");
  p.press(f, "shift-left");
  EXPECT_EQ(f.input.editor().selected_range(), (TextRange{4, 5}));
  EXPECT_EQ(f.input.editor().cursor(), 4u);
  p.press(f, "shift-left");
  EXPECT_EQ(f.input.editor().selected_range(), (TextRange{3, 5}));
  // Shift and right move the active left end back towards the anchor, so the selection shrinks
  // from {3, 5} to {4, 5} instead of growing to {3, 6}.
  p.press(f, "shift-right");
  EXPECT_EQ(f.input.editor().selected_range(), (TextRange{4, 5}));
  // Left collapses to the start; word-left starts from the cursor instead.
  p.press(f, "left");
  EXPECT_EQ(f.input.editor().selected_range(), (TextRange{4, 4}));

  Field w;
  w.type("one two three");
  p.press(w, "shift-left");
  p.press(w, "shift-left");  // "ee" selected, cursor at 11
  p.press(w, "ctrl-left");
  EXPECT_EQ(w.input.editor().selected_range(), (TextRange{8, 8}));
  // From 8 the word step runs over "three" to the end of the text, 13.
  p.press(w, "ctrl-right");
  EXPECT_EQ(w.input.editor().cursor(), 13u);
  p.press(w, "ctrl-a");
  EXPECT_EQ(w.input.editor().selected_range(), (TextRange{0, 13}));
  EXPECT_TRUE(p.at_root.empty());
}

TEST(InputKeys, DeletesAndLineEndsWorkOnTheWholeText) {
  Pressed p;
  Field f(true);
  f.type("one\ntwo\nthree");
  // Discards the event from typing, so that the list compared further down starts with the first
  // deletion.
  f.drain();
  p.press(f, "home");
  EXPECT_EQ(f.input.editor().cursor(), 0u);  // the start of the first line, not of the third
  p.press(f, "end");
  // The end of the whole text is 13, and the word before it is "three". The line feed in front of
  // it stays, leaving eight bytes.
  p.press(f, "ctrl-backspace");
  EXPECT_EQ(f.input.text(), "one\ntwo\n");
  // Steps back over the last line feed to 7, so deleting to the start removes "one\ntwo" and
  // leaves just that line feed, with the caret before it for the delete key.
  p.press(f, "left");
  p.press(f, "ctrl-shift-backspace");
  EXPECT_EQ(f.input.text(), "\n");
  p.press(f, "delete");
  EXPECT_EQ(f.input.text(), "");
  p.press(f, "backspace");  // nothing left: no event
  EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputChanged{"one\ntwo\n"}, InputChanged{"\n"}, InputChanged{""}}));
  p.press(f, "shift-enter");
  p.press(f, "enter");
  // Enter first reports the field as emptied and then hands over the taken text, so a listener
  // sees the change to "" before the submission.
  EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputChanged{"\n"}, InputChanged{""}, InputSubmitted{"\n"}}));
  EXPECT_TRUE(p.at_root.empty());
}

TEST(InputKeys, UpAndDownMoveByLineThenThroughTheHistory) {
  Pressed p;
  Field single;
  single.type("query");
  // A single line field has no line to move to and no history to show here, yet it still uses up
  // both keys; text and cursor stay as they were.
  p.press(single, "up");
  p.press(single, "down");
  EXPECT_EQ(single.input.text(), "query");
  EXPECT_EQ(single.input.editor().cursor(), 5u);
  EXPECT_TRUE(p.at_root.empty());  // consumed by the field

  Field c(true);
  c.type("sent");
  // Submitting stores "sent" in the history that the up key reaches later.
  c.input.submit();
  c.type("one\ntwo");
  // From 7, column 3 of the second line, the caret goes to column 3 of the first. The history
  // opens only when there is no line left in that direction.
  p.press(c, "up");  // second line to the first
  EXPECT_EQ(c.input.text(), "one\ntwo");
  EXPECT_EQ(c.input.editor().cursor(), 3u);
  p.press(c, "up");  // first line: the newest sent message
  EXPECT_EQ(c.input.text(), "sent");
  p.press(c, "down");  // past the newest: the draft comes back
  EXPECT_EQ(c.input.text(), "one\ntwo");
}

TEST(InputKeys, CopyWithNothingSelectedGoesOnToTheWindow) {
  Pressed p;
  Field f;
  f.type("abc");
  p.press(f, "ctrl-c");
  p.press(f, "ctrl-x");
  // With an empty selection both copy and cut travel on, which leaves the root free to act on
  // them.
  EXPECT_EQ(p.at_root, (std::vector<Action>{Action::TextInputCopy, Action::TextInputCut}));
  EXPECT_TRUE(f.clipboard.written.empty());
  p.at_root.clear();
  p.press(f, "shift-left");
  p.press(f, "ctrl-c");
  EXPECT_EQ(f.clipboard.written, (std::vector<std::string>{"c"}));
  EXPECT_TRUE(p.at_root.empty());

  Field masked(false, true);
  masked.type("pw");
  // A masked field never writes its text out. Copy goes on to the root even with everything
  // selected, while cut is used up by the field without deleting anything.
  p.press(masked, "ctrl-a");
  p.press(masked, "ctrl-c");
  p.press(masked, "ctrl-x");  // stops at the field, and does nothing
  EXPECT_EQ(p.at_root, (std::vector<Action>{Action::TextInputCopy}));
  EXPECT_EQ(masked.input.text(), "pw");
  // The other field's clipboard still holds just the earlier "c", as each field has its own.
  EXPECT_EQ(f.clipboard.written.size(), 1u);
  EXPECT_TRUE(masked.clipboard.written.empty());

  // Paste, Tab and Shift+Tab reach the field's ports.
  f.clipboard.contents.text = "z";
  // "c" is still selected after the copy, so the pasted "z" takes its place.
  p.press(f, "ctrl-v");
  EXPECT_EQ(f.input.text(), "abz");
  p.press(f, "tab");
  p.press(f, "tab");
  p.press(f, "shift-tab");
  // Two steps forward and one back leave the counter at 1.
  EXPECT_EQ(f.focus.nexts, 1);
  // An action that isn't the field's own is passed on rather than swallowed.
  EXPECT_EQ(input::handle(f.input, Action::JumpTo), Outcome::GoesOn);
}

// Collects a picker's results. It is held by a shared pointer because subscribe takes its receiver
// as a weak one.
template <class Result>
struct Sink {
  std::vector<Result> results;
};

TEST(InputKeys, PickerFieldsGiveUpAndDownToTheirPicker) {
  Pressed p;
  auto sink = std::make_shared<Sink<SwitcherResult>>();
  Field host;  // lends its executor
  std::vector<SwitcherEntry> entries{{"#a", "a", {}}, {"#b", "b", {}}, {"#c", "c", {}}};
  auto sw = Switcher::make(host.ex, entries);
  sw->subscribe(std::weak_ptr(sink), [](Sink<SwitcherResult>& s, const SwitcherResult& r) { s.results.push_back(r); });
  // Wraps the picker as a target, so it can stand between its field and the root.
  PickerTarget<Switcher> panel(*sw);
  const Stack in_switcher{"Switcher", "TextInput"};

  // The field of the picker, pressed through its own path.
  auto press = [&](std::string_view keystroke) {
    auto action = resolve(p.keymap, keystroke, in_switcher);
    ASSERT_TRUE(action);
    input::FieldTarget field(sw->input());
    std::vector<keys::ActionTarget*> path{&field, &panel, &p.root};
    keys::dispatch(*action, path, nullptr);
    // Picker results are posted, so the executor has to run before the sink can be checked.
    host.ex.run_ready();
  };
  press("down");
  press("down");
  press("up");
  // Starting at 0, two steps down and one up end at 1. The field's text stays empty because the
  // arrows never reach it.
  EXPECT_EQ(sw->selected(), 1u);
  EXPECT_EQ(sw->input().text(), "");
  // Enter goes to the field, whose submission makes the picker report the selected "#b". Escape
  // goes to the picker, which reports nullopt for a dismissal.
  press("enter");
  press("escape");
  EXPECT_EQ(sink->results, (std::vector<SwitcherResult>{{"#b"}, {std::nullopt}}));
  EXPECT_TRUE(p.at_root.empty());

  auto compose = Compose::make(host.ex, entries);
  PickerTarget<Compose> compose_panel(*compose);
  // Fills the list, so that a step down has a second row to go to.
  compose->set_query("#");
  EXPECT_EQ(compose::handle(*compose, Action::ComposeDown), Outcome::Handled);
  EXPECT_EQ(compose->selected(), 1u);
  EXPECT_EQ(compose_panel.handle(Action::ComposeUp), Outcome::Handled);
  EXPECT_EQ(compose->selected(), 0u);
  // The switcher's action means nothing to compose, although both have an up key: each picker
  // answers to its own actions only.
  EXPECT_EQ(compose_panel.handle(Action::SwitcherUp), Outcome::GoesOn);

  auto emoji = EmojiPicker::make(host.ex, {});
  auto emoji_sink = std::make_shared<Sink<EmojiPickerResult>>();
  emoji->subscribe(std::weak_ptr(emoji_sink),
                   [](Sink<EmojiPickerResult>& s, const EmojiPickerResult& r) { s.results.push_back(r); });
  PickerTarget<EmojiPicker> emoji_panel(*emoji);
  // The emoji picker leaves up and down to others, in line with the key table, and handles its
  // dismissal, reported as nullopt.
  EXPECT_EQ(emoji_panel.handle(Action::TextInputOlder), Outcome::GoesOn);
  EXPECT_EQ(emoji_panel.handle(Action::EmojiPickerDismiss), Outcome::Handled);
  host.ex.run_ready();
  EXPECT_EQ(emoji_sink->results, (std::vector<EmojiPickerResult>{{std::nullopt}}));
}

}  // namespace
}  // namespace velk::desktop
