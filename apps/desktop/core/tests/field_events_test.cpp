// The views' handlers of their fields' events, driven through real fields:
// the composer against a recording window with a real chat model, the
// settings fields, and the pickers' search fields.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session_fixture.hpp"
#include "text_input_fixture.hpp"
#include "velk/core/media.hpp"
#include "velk/desktop/input/composer.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/pickers/compose.hpp"
#include "velk/desktop/pickers/emoji_picker.hpp"
#include "velk/desktop/settings_fields.hpp"

namespace velk::desktop {
namespace {

// Records what the composer asks of its owner. The typing lines and message counts come from a
// real chat model, so its throttling and splitting rules take part in the results.
struct Window final : ComposerOwner {
  chat::Chat chat = testing::fixture_chat();
  // An empty composer counts as one message, so typing a first short text is no change.
  std::size_t count = 1;
  int redraws = 0;
  std::vector<bool> typing_asked;
  std::string sent;
  std::vector<std::string> submitted;
  std::vector<std::vector<FileSource>> shared;

  void submit(std::string_view text) override { submitted.emplace_back(text); }
  session::Lines typing_lines(bool done) override {
    typing_asked.push_back(done);
    return session::send_typing(chat, done);
  }
  void send(session::Lines lines) override {
    // The model may answer with no lines, as when it throttles; skipping those keeps the record to
    // what would really go out.
    if (lines.empty()) return;
    if (!sent.empty()) sent += " | ";
    sent += testing::wire(lines);
  }
  [[nodiscard]] std::size_t message_count(std::string_view text) const override { return chat.message_count(text); }
  [[nodiscard]] std::size_t composer_message_count() const override { return count; }
  void set_composer_message_count(std::size_t c) override { count = c; }
  void request_redraw() override { ++redraws; }
  void share_files(std::vector<FileSource> files) override { shared.push_back(std::move(files)); }
};

struct ComposerFixture {
  test::Field field{true};
  std::shared_ptr<Window> window = std::make_shared<Window>();
  // Declared after the field and the window, so it is destroyed before them. It gets the window
  // only as a weak pointer and doesn't keep it alive.
  Subscription sub = subscribe_composer(field.input, std::weak_ptr<Window>(window));

  // Typing notices need a current channel as their target; it is the "#dev" in the recorded lines.
  ComposerFixture() { testing::make_current(window->chat, "#dev"); }
  void type(std::string_view s) {
    field.type(s);
    // The field posts its events to the executor, so the handlers run only here. Tests that drive
    // the field directly have to do the same.
    field.ex.run_ready();
  }
};

TEST(ComposerEvents, TypingAsksForTheTypingStateDoneOnlyWhenEmptied) {
  ComposerFixture f;
  f.type("h");
  f.type("i");
  f.field.input.select_all();
  // Deletes the whole selection in one edit, so a single event reports the text as empty and asks
  // for the done state.
  f.field.input.backspace();
  f.field.ex.run_ready();
  EXPECT_EQ(f.window->typing_asked, (std::vector<bool>{false, false, true}));
  // What the chat model made of them went out: "active" once (the model
  // throttles the second), then "done".
  EXPECT_EQ(f.window->sent, "TAGMSG #dev | TAGMSG #dev");
}

TEST(ComposerEvents, RedrawsOnlyWhenTheMessageCountChanges) {
  ComposerFixture f;
  f.type("one");
  f.type(" paragraph");
  EXPECT_EQ(f.window->redraws, 0);
  // Two line feeds at the end open no second message yet: the count stays 1 until "two" gives the
  // new paragraph some text. More text in it changes nothing again.
  f.field.input.new_line();
  f.field.input.new_line();
  f.field.ex.run_ready();
  EXPECT_EQ(f.window->redraws, 0);
  f.type("two");
  EXPECT_EQ(f.window->count, 2u);
  EXPECT_EQ(f.window->redraws, 1);
  f.type(" more");
  EXPECT_EQ(f.window->redraws, 1);
}

TEST(ComposerEvents, EnterSubmitsTheTakenText) {
  ComposerFixture f;
  f.type("hello");
  f.field.input.submit();
  f.field.ex.run_ready();
  EXPECT_EQ(f.window->submitted, std::vector<std::string>{"hello"});
  // Taking the text empties the field, so submitting also reports typing as done.
  EXPECT_EQ(f.window->typing_asked.back(), true);
}

TEST(ComposerEvents, PastedPathsThenPicturesAreSharedAtOnce) {
  ComposerFixture f;
  std::vector<std::uint8_t> png{1, 2, 3};
  // The web address is left out because it names no local file, and %20 is decoded to a space in
  // the path.
  f.field.clipboard.contents.uris = {"file:///home/ada/a.txt", "https://example.com/x", "file:///tmp/b%20c.log"};
  f.field.clipboard.contents.images = {{"png", png}};
  f.field.input.paste();
  f.field.ex.run_ready();
  // The name comes from a hash of the picture's bytes, written as 16 hexadecimal digits with
  // leading zeros, so equal pictures get equal names.
  std::string name = fmt::format("image-{:016x}.png", fnv1a_64(png.data(), png.size()));
  // Paths and pictures arrive in one call, paths first, so they are shared as one group.
  ASSERT_EQ(f.window->shared.size(), 1u);
  EXPECT_EQ(f.window->shared[0], (std::vector<FileSource>{{FileSource::Path{"/home/ada/a.txt"}},
                                                         {FileSource::Path{"/tmp/b c.log"}},
                                                         {FileSource::Bytes{png, name}}}));
}

TEST(ComposerEvents, PictureNamesCarryTheIdentifierAndAnExtensionOfTheirFormat) {
  struct Row {
    const char* format;
    std::uint64_t id;
    const char* name;
  };
  // The identifier is padded to 16 digits, so 0x1f becomes 000000000000001f, and the format "jpeg"
  // turns into the extension jpg.
  for (const Row& r : {Row{"png", 0x1f, "image-000000000000001f.png"},
                       Row{"jpeg", 0xfedcba9876543210, "image-fedcba9876543210.jpg"},
                       Row{"gif", 0, "image-0000000000000000.gif"},
                       Row{"webp", 0xabc, "image-0000000000000abc.webp"}}) {
    EXPECT_EQ(pasted_image_name({r.format, {}, r.id}), r.name) << r.format;
    // The generic type is the answer for an extension that isn't known, so this ties the chosen
    // extensions to the media table.
    EXPECT_NE(core::mime_for_name(r.name), "application/octet-stream") << r.name;
  }
}

struct Settings final : SettingsOwner {
  int saves = 0;
  int profile_saves = 0;
  void save() override { ++saves; }
  void save_profile() override { ++profile_saves; }
};

TEST(SettingsFieldEvents, EnterInAServerFieldSavesTheFormAndInTheProfileNameTheProfile) {
  ManualExecutor ex;
  auto settings = std::make_shared<Settings>();
  TextInput port(ex, "field:port", "Port", "");
  TextInput name(ex, "field:profile-name", "Name", "");
  // Both subscriptions are held in variables for the whole test, and each sees the settings
  // through a weak pointer.
  auto s1 = subscribe_server_field(port, std::weak_ptr<Settings>(settings));
  auto s2 = subscribe_profile_name(name, std::weak_ptr<Settings>(settings));
  port.set_text("6697");
  // Edits the port without submitting it. The single save counted below shows that typing alone
  // doesn't save.
  port.replace_text_in_range(std::nullopt, "7");
  port.submit();
  ex.run_ready();
  EXPECT_EQ(settings->saves, 1);
  EXPECT_EQ(settings->profile_saves, 0);
  name.submit();
  ex.run_ready();
  EXPECT_EQ(settings->saves, 1);
  EXPECT_EQ(settings->profile_saves, 1);
}

TEST(PickerFieldEvents, SearchChangesRecomputeAndRedrawThePicker) {
  ManualExecutor ex;
  auto emoji = EmojiPicker::make(ex, {});
  int emoji_redraws = 0;
  emoji->set_redraw([&] { ++emoji_redraws; });
  // The jump to a section is the first of the two redraws expected. It also moves the list down,
  // and the check after it makes sure of that, as the later return to row 0 would otherwise prove
  // nothing.
  emoji->click_tab(chat::EmojiSection(chat::EmojiSection::Group{8}));
  ASSERT_GT(emoji->scroll_row(), 0u);
  emoji->input().replace_text_in_range(std::nullopt, "cat");
  ex.run_ready();
  EXPECT_EQ(emoji->rows(), search_emoji_short("cat", {}));
  // New results start from the top instead of keeping the scroll position of the old list.
  EXPECT_EQ(emoji->scroll_row(), 0u);
  EXPECT_EQ(emoji_redraws, 2);

  auto compose = Compose::make(ex, {{"ann", "Ann", std::nullopt}, {"bob", "Bob", std::nullopt}});
  int compose_redraws = 0;
  compose->set_redraw([&] { ++compose_redraws; });
  compose->input().replace_text_in_range(std::nullopt, "b");
  ex.run_ready();
  EXPECT_EQ(compose->query(), "b");
  // Matches are indexes into the entries given to make, so "b" yields 1, the place of "bob".
  EXPECT_EQ(compose->matches(), std::vector<std::size_t>{1});
  EXPECT_EQ(compose_redraws, 1);
}

}  // namespace
}  // namespace velk::desktop
