/*
 * Checks the helpers that turn raw message text into bodies, chunks and labels, and the rendering
 * of a message's text. Many tests run a table of inputs and expected results and name the failing
 * input, so a new case is usually one more row. The tests share no state. The expected values fix
 * the edges of each rule: the last character taken, the rounding, and what empty or missing input
 * gives.
 */
#include "velk/chat/body.hpp"

#include "velk/chat/conversation.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace velk::chat {
namespace {

TEST(StripFormatting, RemovesCodesColoursAndControls) {
  struct Case {
    std::string_view in, out;
  };
  // Literals are split where a hex escape would otherwise swallow the characters after it. A
  // colour takes at most two digits, so "123" leaves "3", and a comma goes with it only if a digit
  // follows. A hex colour takes exactly six digits on either side of the comma. Tabs become
  // spaces, newlines stay, and other controls go, including U+0085 but not the letter U+00E9.
  const Case cases[] = {
      {"\x03" "04,12word", "word"},
      {"\x03 space", " space"},
      {"\x03" "12,x", ",x"},
      {"\x03" "12,", ","},
      {"\x03x", "x"},
      {"\x03" "123", "3"},
      {"\x03" "1,234", "4"},
      {"a\tb", "a b"},
      {"a\rb\x07" "c\nd", "abc\nd"},
      {"\x02" "bold\x0F \x1D" "it\x1F\x11\x16\x1E", "bold it"},
      {"\x04" "ff00AAg", "g"},
      {"\x04" "ff00AAb", "b"},
      {"\x04" "ff00AA1", "1"},
      {"\x04" "abcdef,0123456", "6"},
      {"\x04" "abcdef,z", ",z"},
      {"x\x7F" "y\u0085z\u00e9", "xyz\u00e9"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_formatting(c.in), c.out) << testing::PrintToString(c.in);
}

// Long texts go sixteen, then eight bytes at a time: a stray byte is seen in
// any place.
TEST(PrintableAscii, SeesEveryByteOfLongTexts) {
  // 58 characters: three steps of sixteen, one of eight and two left over, so the loop below puts
  // the stray into each kind of step.
  const std::string plain = "the quick brown fox jumps over the lazy dog ~ 0123456789 !";
  EXPECT_TRUE(is_printable_ascii(plain));
  EXPECT_TRUE(is_printable_ascii(""));
  for (std::size_t at = 0; at < plain.size(); ++at) {
    // The bytes sit at the edges: 0x1F is just below the space, 0x7F just above the tilde, and
    // from 0x80 on the high bit is set.
    for (char stray : {'\x01', '\x1F', '\x7F', '\x80', '\xC3', '\xFF'}) {
      std::string t = plain;
      t[at] = stray;
      EXPECT_FALSE(is_printable_ascii(t)) << at << " " << int(static_cast<unsigned char>(stray));
    }
    // The printable run that is copied whole ends right before the stray.
    std::string t = plain;
    t[at] = '\x7F';
    EXPECT_EQ(strip_formatting(t), plain.substr(0, at) + plain.substr(at + 1)) << at;
  }
  EXPECT_EQ(strip_formatting(plain + "\x02" "bold"), plain + "bold");
}

TEST(FormattedText, KeepsCodesOnlyWhenThereAreAny) {
  // A tab and a carriage return are no formatting, so there is no formatted copy. Next to real
  // codes they are still cleaned: the tab becomes a space and the return goes.
  EXPECT_FALSE(formatted_text("plain\ttext\r"));
  EXPECT_EQ(formatted_text("\x02" "b\x03" "4,5c\td\re\nf"), "\x02" "b\x03" "4,5c de\nf");
}

TEST(BodyFromLine, TellsTextActionsAgentsAndCtcpApart) {
  EXPECT_EQ(Body::from_line("\x01" "ACTION waves\x01"), Body(Body::Action{"waves"}));
  // Only the last \x01 closes the action; the one before it is removed as a control, like the bold
  // code.
  EXPECT_EQ(Body::from_line("\x01" "ACTION \x02" "waves\x01\x01"), Body(Body::Action{"waves"}));
  EXPECT_EQ(Body::from_line("\x01" "VERSION\x01"), Body(Body::Ignored{}));
  // Without a space and text after it, ACTION is treated like any other CTCP request.
  EXPECT_EQ(Body::from_line("\x01" "ACTION"), Body(Body::Ignored{}));
  EXPECT_EQ(Body::from_line(""), Body(Body::Text{}));
  EXPECT_EQ(Body::from_line("hi \x03" "4there"), Body(Body::Text{"hi there"}));

  proto::Message m;
  m.session = "s1";
  m.event = proto::Event::Text{"hello"};
  // A round trip: what to_action writes must be read back as an equal message.
  const std::string action = *m.to_action();
  EXPECT_EQ(Body::from_line(action), Body(Body::Agent{m}));

  // The marker with a payload that does not decode: the readable part.
  EXPECT_EQ(Body::from_line("\x01" "ACTION VELK !!!! :tests \x02pass\x01"), Body(Body::Undecoded{"tests pass"}));
  // With no readable part the body is still Undecoded, with empty text, and not Ignored.
  EXPECT_EQ(Body::from_line("\x01" "ACTION VELK !!!!\x01"), Body(Body::Undecoded{""}));
}

TEST(ChunkText, CutsAtSpacesAndCharacterBoundaries) {
  const auto sizes = [](const std::vector<std::string>& chunks) {
    std::vector<std::size_t> out;
    for (const auto& c : chunks) out.push_back(c.size());
    return out;
  };
  // Empty text gives one empty chunk, not an empty list.
  EXPECT_EQ(chunk_text("", 390), (std::vector<std::string>{""}));
  EXPECT_EQ(sizes(chunk_text(std::string(800, 'a'), 390)), (std::vector<std::size_t>{390, 390, 20}));
  const std::string word(300, 'w');
  // 601 bytes with the space at 300: the cut falls on that space, which belongs to neither chunk.
  EXPECT_EQ(chunk_text(word + " " + word, 390), (std::vector<std::string>{word, word}));
  // "ab cd" fills the five bytes exactly, so the space right after it still serves as the cut.
  EXPECT_EQ(chunk_text("ab cd ef", 5), (std::vector<std::string>{"ab cd", "ef"}));
  EXPECT_EQ(chunk_text("abc defgh", 5), (std::vector<std::string>{"abc", "defgh"}));
  EXPECT_EQ(chunk_text("abcde fg", 5), (std::vector<std::string>{"abcde", "fg"}));
  // Three-byte characters never split, and no chunk is empty.
  std::string euros;
  for (int i = 0; i < 5; ++i) euros += "\u20ac";
  // Two of these characters need six bytes, over the limit of four, so each stands alone.
  for (const std::string& c : chunk_text(euros, 4)) EXPECT_EQ(c, "\u20ac");
  // A cut at the leading space would leave an empty first chunk.
  for (const std::string& c : chunk_text(" " + std::string(10, 'x'), 4)) EXPECT_FALSE(c.empty());
}

TEST(AgentCommandText, TakesTheRestForTheSession) {
  EXPECT_EQ(agent_command_text("/agent s1 run the tests", "s1"), "run the tests");
  // An empty string means that the command matched and had nothing after it; no match gives no
  // value.
  EXPECT_EQ(agent_command_text("/agent s1", "s1"), "");
  // No space is needed between the word and the session, and the Unicode spaces of the next case
  // count as spaces.
  EXPECT_EQ(agent_command_text("/agents1  go", "s1"), "go");
  EXPECT_EQ(agent_command_text("/agent\u00a0s1\u2003go", "s1"), "go");
  // The session must end where the name ends: s12 is not s1 followed by a 2.
  EXPECT_FALSE(agent_command_text("/agent s12 go", "s1"));
  EXPECT_FALSE(agent_command_text("/Agent s1 go", "s1"));
  EXPECT_FALSE(agent_command_text("hi /agent s1", "s1"));
}

TEST(Attachments, NamesSizesKindsAndThumbnails) {
  proto::File f;
  f.url = "https://x.example/media/a/b/photo.png?sig=1#frag";
  EXPECT_EQ(file_name_from_url(f), "photo.png");
  f.url = "https://x.example/media/";
  EXPECT_EQ(file_name_from_url(f), "");
  f.url = "photo.png";
  EXPECT_EQ(file_name_from_url(f), "photo.png");
  // The width asked for is rounded up to a fixed step, here from 300 to 640. f still holds the
  // bare file name set above.
  EXPECT_EQ(thumbnail_url(f, 300), "photo.png?w=640");

  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  // The tighter side sets the scale: 400/4000 is 0.1, which gives 400 by 300. A smaller picture is
  // not enlarged, and a side that would round to 0 stays at 1. A zero or missing side gives no
  // size.
  EXPECT_EQ(fit_size(4000, 3000, 400, 400), Size({400, 300}));
  EXPECT_EQ(fit_size(100, 50, 400, 400), Size({100, 50}));
  EXPECT_EQ(fit_size(10000, 1, 100, 100), Size({100, 1}));
  EXPECT_EQ(fit_size(3, 2, 2, 2), Size({2, 1}));  // 1.33 and 0.67 rounded
  EXPECT_EQ(fit_size(0, 50, 400, 400), Size());
  EXPECT_EQ(fit_size(std::nullopt, 50, 400, 400), Size());

  // A width equal to a step keeps it and one more takes the next: 64 stays 64, 65 becomes 256.
  // Above 1280 it is 2048.
  const std::pair<std::uint32_t, std::uint32_t> buckets[] = {{0, 64},     {64, 64},     {65, 256},
                                                             {640, 640},  {1280, 1280}, {1281, 2048}};
  for (auto [in, out] : buckets) EXPECT_EQ(thumbnail_bucket(in), out) << in;

  // The type is compared with case, and the part before the slash is enough.
  const std::pair<std::string_view, MediaKind> kinds[] = {
      {"image/png", MediaKind::Image}, {"Image/png", MediaKind::Other}, {"video/mp4", MediaKind::Video},
      {"text", MediaKind::Text},       {"", MediaKind::Other},          {"application/pdf", MediaKind::Other}};
  for (auto [mime, kind] : kinds) {
    f.mime = std::string(mime);
    EXPECT_EQ(mime_kind(f), kind) << mime;
  }
}

TEST(HumanSize, UsesDecimalUnits) {
  // Below ten there is one decimal, from ten on none, as in "1.5 KB" and "12 MB". The unit changes
  // at 999950, the first value that would round to 1000.0 KB; 999949 still prints as "1000 KB". TB
  // is the last unit, however large the number.
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {0, "0 B"},           {999, "999 B"},       {1000, "1.0 KB"},    {1500, "1.5 KB"},
      {999949, "1000 KB"},  {999950, "1.0 MB"},   {12345678, "12 MB"}, {5'000'000'000, "5.0 GB"},
      {~0ull, "18446744 TB"}};
  for (auto [bytes, text] : cases) EXPECT_EQ(human_size(bytes), text) << bytes;
}

TEST(HoverTexts, AgentLineDetailAndAge) {
  EXPECT_EQ(agent_of_line(std::pair<std::string, std::string>{"ada", "laptop"}), "Agent of ada, on laptop");
  EXPECT_FALSE(agent_of_line(std::nullopt));
  EXPECT_EQ(append_detail(std::string("away"), "2 agents"), "away \u00b7 2 agents");
  EXPECT_EQ(append_detail(std::string("away"), ""), "away");
  // Without a first part the detail is not shown alone.
  EXPECT_EQ(append_detail(std::nullopt, "x"), std::nullopt);

  // Ages are cut, not rounded: 3599 seconds are 59 minutes. Negative ages, as from clocks that
  // disagree, show as "0s".
  const std::tuple<std::int64_t, std::int32_t, std::string_view> ages[] = {
      {59, 0, "59s"}, {60, 0, "1m"}, {3599, 0, "59m"}, {86399, 0, "23h"}, {86400, 0, "1d"},
      {-5, 0, "0s"},  {-1, 5, "0s"}, {0, 999, "0s"}};
  for (auto [s, ns, text] : ages) EXPECT_EQ(age_label(s, ns), text) << s;
}

}  // namespace
}  // namespace velk::chat

namespace velk::chat {
namespace {

TEST(RichTextOfMessages, RendersTextKindsOnly) {
  ChatMessage m;
  m.kind = MessageKind::Text{"plain **bold**"};
  EXPECT_EQ(m.rich_text(), render_markdown("plain **bold**"));
  EXPECT_FALSE(m.rich_text().empty());
  ChatMessage f;
  f.kind = MessageKind::Notice{"plain **bold**"};
  f.formatted = "\x02" "plain\x02 **bold**";
  // The formatted copy, when there is one, is rendered in place of the plain text.
  EXPECT_EQ(f.rich_text(), render_markdown(*f.formatted));
  ChatMessage info;
  info.kind = MessageKind::Info{"**info**"};
  EXPECT_TRUE(info.rich_text().empty());
}

// A message's rendering is made once: later calls, and copies of the
// message, hand back the same one, and comparisons do not see it.
TEST(RichTextOfMessages, RenderedOnce) {
  ChatMessage m;
  m.kind = MessageKind::Text{"see **x.com**"};
  // Copied before anything is rendered, so the comparison at the end sets a message with a
  // rendering against one without.
  const ChatMessage before = m;
  const RichText* first = &m.rich_text();
  EXPECT_EQ(&m.rich_text(), first);
  const ChatMessage copy = m;
  EXPECT_EQ(&copy.rich_text(), first);
  EXPECT_EQ(copy, before);
  // Threads asking at once all get the one rendering.
  ChatMessage fresh;
  fresh.kind = MessageKind::Action{"waves at @bob"};
  // Sized before the threads start: each writes its own element through a reference that must stay
  // valid.
  std::vector<const RichText*> seen(8);
  {
    // The inner block ends by joining the threads, so seen is read only after all of them have
    // written.
    std::vector<std::jthread> threads;
    for (auto& s : seen) threads.emplace_back([&] { s = &fresh.rich_text(); });
  }
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(*seen[0], render_markdown("waves at @bob"));
}

}  // namespace
}  // namespace velk::chat
