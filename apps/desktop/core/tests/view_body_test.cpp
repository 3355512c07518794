/*
 * Checks how message text becomes drawable values: styled runs, links that can be clicked, nested
 * blocks and the body chosen for each kind of message. The small cases build spans by hand. The
 * larger ones feed chat lines into a fixture, turn the timeline into rows and pass the last row
 * with its message to message_body. Colours are compared by palette name through token_of and
 * describe, so a failing case prints readable text. Offsets and lengths are counted in bytes
 * throughout.
 */
#include <gtest/gtest.h>

#include "velk/chat/line_text.hpp"
#include "velk/desktop/view/body.hpp"
#include "velk/desktop/view/events.hpp"
#include "velk/theme/colors.hpp"
#include "view_fixture.hpp"

namespace velk::desktop::view {
namespace {

using chat::RichSpan;
using chat::SpanKind;
using testing::fixture_chat;
using testing::last_in_dev;
using testing::report_in_dev;
using testing::say_in_dev;

// The palette name of a colour, "selection" for the selection tint.
std::string token_of(const theme::Hsla& c) {
  // The selection tint is tested first, before the search through the palette. Were two tokens to
  // share a colour, the earlier one would be named.
  if (c == theme::text_selection()) return "selection";
  const theme::Palette& p = theme::current();
  for (std::size_t i = 0; i < theme::TOKEN_COUNT; ++i) {
    if (theme::color(p[i]) == c) return std::string(theme::TOKEN_NAMES[i]);
  }
  // An unknown colour gives a text that matches no expected run, so the comparison fails and shows
  // it.
  return "?";
}

// "{length} {colour}" then the font and decoration that differ from plain.
std::string describe(const TextRun& r) {
  // For example, a run of two bytes of code reads "2 body mono on code-ground". The extras come in
  // a fixed order, which the expected texts have to follow.
  std::string out = fmt::format("{} {}", r.length, token_of(r.color));
  if (r.family == MONO_FAMILY) out += " mono";
  if (r.weight == 700) out += " bold";
  if (r.italic) out += " italic";
  if (r.underline) out += " underline";
  if (r.strikethrough) out += " struck";
  if (r.background) out += " on " + token_of(*r.background);
  return out;
}

std::vector<std::string> describe(const std::vector<TextRun>& runs) {
  std::vector<std::string> out;
  for (const TextRun& r : runs) out.push_back(describe(r));
  return out;
}

RichSpan span(SpanKind kind, std::string text, std::string target = {}) {
  return {.kind = kind, .target = std::move(target), .text = std::move(text)};
}

TEST(TextFont, RunsPerSpanKindFlagAndHighlight) {
  RichSpan bold = span(SpanKind::Text, "b");
  bold.bold = true;
  RichSpan styled = span(SpanKind::Text, "is");
  styled.italic = true;
  styled.strikethrough = true;
  struct Case {
    std::string what;
    std::vector<RichSpan> spans;
    // The start is included and the end is not.
    std::optional<ByteRange> highlight;
    std::vector<std::string> runs;
  };
  // With the range 1 to 3, "hello" splits into runs of 1, 2 and 2 bytes. Over "ab" and "cd" the
  // same range covers b and c, and each piece keeps the style of its own span. The selection
  // replaces the code background, since a run has only one. A range from 1 to 9 over two bytes is
  // cut off at the end of the text and leaves one selected byte.
  const std::vector<Case> cases = {
      {"kinds",
       {span(SpanKind::Text, "ab"), span(SpanKind::Code, "cd"), span(SpanKind::Link, "l", "https://x"),
        span(SpanKind::Mention, "@ana", "ana"), span(SpanKind::Channel, "#dev", "#dev"),
        span(SpanKind::Handle, "@cc-1", "cc-1")},
       std::nullopt,
       {"2 body", "2 body mono on code-ground", "1 signal underline", "4 signal bold on pill-ground",
        "4 channel", "5 signal bold on pill-ground"}},
      {"flags", {bold, styled}, std::nullopt, {"1 body bold", "2 body italic struck"}},
      {"highlight inside a span splits it with the same style",
       {span(SpanKind::Code, "hello")},
       ByteRange{1, 3},
       {"1 body mono on code-ground", "2 body mono on selection", "2 body mono on code-ground"}},
      {"highlight across spans", {span(SpanKind::Text, "ab"), span(SpanKind::Link, "cd", "https://y")},
       ByteRange{1, 3}, {"1 body", "1 body on selection", "1 signal underline on selection", "1 signal underline"}},
      {"nothing past the last span", {span(SpanKind::Text, "ab")}, ByteRange{1, 9}, {"1 body", "1 body on selection"}},
      {"no spans", {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(text_font(c.spans, c.highlight)), c.runs) << c.what;
  }
}

TEST(CodeRuns, ColouredByStyleInMono) {
  using P = theme::Palette;
  // Each style is paired with a pointer to a palette member, so the expected colour is read from
  // the current theme at the time of the check.
  const std::vector<std::pair<chat::CodeStyle, theme::Rgb P::*>> styles = {
      {chat::CodeStyle::Plain, &P::body},          {chat::CodeStyle::Keyword, &P::syntax_keyword},
      {chat::CodeStyle::String, &P::syntax_string}, {chat::CodeStyle::Comment, &P::syntax_comment},
      {chat::CodeStyle::Number, &P::syntax_number}, {chat::CodeStyle::Type, &P::syntax_type},
      {chat::CodeStyle::Function, &P::syntax_function}, {chat::CodeStyle::Inserted, &P::syntax_added},
      {chat::CodeStyle::Deleted, &P::syntax_removed},
  };
  chat::CodeLine line;
  // The letter takes two bytes in UTF-8, so the length of 2 checked below shows that runs count
  // bytes and not characters.
  for (const auto& [style, field] : styles) line.runs.push_back({"é", style});
  const std::vector<TextRun> runs = code_runs(line);
  ASSERT_EQ(runs.size(), styles.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].color, theme::color(theme::current().*styles[i].second)) << i;
    // describe adds mono before weight, decoration and background, so a text that ends in mono has
    // none of those.
    EXPECT_EQ(describe(runs[i]).substr(describe(runs[i]).size() - 4), "mono");
    EXPECT_EQ(runs[i].length, 2u);
  }
  EXPECT_EQ(code_line(line).text, "ééééééééé");
  // An empty line becomes a single space without runs, so there is still a character to lay out.
  EXPECT_EQ(code_line(chat::CodeLine{}).text, " ");
  EXPECT_TRUE(code_line(chat::CodeLine{}).runs.empty());
}

TEST(StyledRuns, LinksOpenOnlyWithinOneLinkAndHandlesOnlyShowATooltip) {
  // The spans cover these bytes of the text: one is 0 to 3, two is 4 to 7 and @cc is 8 to 11, with
  // a space at 3 and at 7.
  const std::vector<RichSpan> spans = {span(SpanKind::Link, "one", "https://one"), span(SpanKind::Text, " "),
                                       span(SpanKind::Link, "two", "https://two"), span(SpanKind::Text, " "),
                                       span(SpanKind::Handle, "@cc", "cc-ab12")};
  const InteractiveText t = styled_runs("paragraph:0", "one two @cc", spans);
  // The two numbers are where the button went down and where it came up. Both have to fall in the
  // same link.
  ASSERT_NE(clicked_link(t, 0, 2), nullptr);
  EXPECT_EQ(*clicked_link(t, 0, 2), "https://one");
  // The order within the link does not matter: pressed at 5 and released at 4 still opens it.
  EXPECT_EQ(*clicked_link(t, 5, 4), "https://two");
  EXPECT_EQ(clicked_link(t, 1, 5), nullptr) << "press and release in different links";
  EXPECT_EQ(clicked_link(t, 1, 3), nullptr) << "released past the link";
  EXPECT_EQ(clicked_link(t, 9, 9), nullptr) << "a handle opens nothing";
  ASSERT_NE(tooltip_at(t, 9), nullptr);
  EXPECT_EQ(*tooltip_at(t, 9), "cc-ab12");
  EXPECT_EQ(*tooltip_at(t, 2), "https://one");
  // Byte 3 is the space after the first link, as the end of a link's range does not belong to it.
  EXPECT_EQ(tooltip_at(t, 3), nullptr);
}

TEST(BlocksColumn, QuotesListsAndCode) {
  // The ordered list starts at 3 on purpose, to show that its numbering is kept, and the fenced
  // code has an empty line inside.
  const chat::RichText text = chat::render_markdown("> quoted\n\n3. a\n4. b\n\n- x\n\n```\nx = 1\n\ny\n```");
  const BodyBlocks blocks = blocks_column(text);
  ASSERT_EQ(blocks.size(), 4u);

  const auto& quote = std::get<BodyBlock::Quote>(blocks[0].value);
  // The number in an id is the position among its neighbours. It starts again at 0 inside a quote
  // or a list, so paragraph:0 can occur more than once in a body.
  EXPECT_EQ(quote.box.id, "quote:0");
  EXPECT_EQ(quote.box.border_px, 2);
  EXPECT_EQ(token_of(*quote.box.border_color), "rule-strong");
  EXPECT_EQ(token_of(*quote.box.text_color), "muted");
  ASSERT_EQ(quote.blocks.size(), 1u);
  EXPECT_EQ(std::get<BodyBlock::Paragraph>(quote.blocks[0].value).text.id, "paragraph:0");

  const auto& ordered = std::get<BodyBlock::List>(blocks[1].value);
  EXPECT_EQ(ordered.id, "list:1");
  ASSERT_EQ(ordered.items.size(), 2u);
  EXPECT_EQ(ordered.items[0].marker, "3.");
  EXPECT_EQ(ordered.items[1].marker, "4.");
  EXPECT_EQ(ordered.items[1].id, "item:1");
  EXPECT_EQ(std::get<BodyBlock::Paragraph>(ordered.items[1].blocks[0].value).text.text, "b");

  EXPECT_EQ(std::get<BodyBlock::List>(blocks[2].value).items[0].marker, "•");

  const auto& code = std::get<BodyBlock::Code>(blocks[3].value);
  EXPECT_EQ(token_of(*code.box.background), "code-ground");
  EXPECT_EQ(token_of(*code.box.border_color), "rule");
  EXPECT_EQ(code.box.text_size_rem, 0.75f);
  // The line break before the closing fence adds no fourth line, and the empty one in the middle
  // comes out as a space.
  ASSERT_EQ(code.lines.size(), 3u);
  EXPECT_EQ(code.lines[0].text, "x = 1");
  EXPECT_EQ(code.lines[1].text, " ");
  EXPECT_EQ(code.lines[2].text, "y");
}

// The body of the rows built from #dev's messages.
MessageBody body_of_last(const chat::Chat& chat) {
  const chat::Conversation& dev = *chat.conversation("#dev");
  // One cursor goes through all entries in order, because it carries state from row to row.
  // Building only the last row with a new cursor could give a different result.
  RowCursor cursor;
  std::optional<TimelineRow> row;
  for (const TimelineEntry& e : group_timeline(dev)) {
    // An entry may give no row, so the last one that did is kept.
    if (auto r = build_timeline_row(e, chat, cursor)) row = std::move(r);
  }
  // The chat must have at least one row that belongs to a message, otherwise both dereferences are
  // undefined.
  const std::size_t index = *row->message();
  // The 3 is the row number, which comes back in ids such as text:3.
  return message_body(3, *row, dev.messages[index]);
}

TEST(MessageBody, OneParagraphIsOneSelectableTextElseAColumn) {
  chat::Chat chat = fixture_chat();
  say_in_dev(chat, "bob", "see **this** https://example.com");
  const MessageBody one = body_of_last(chat);
  const auto* sel = std::get_if<MessageBody::Selectable>(&one.value);
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->text.id, "text:3");
  // Links show their short label; the address stays their target.
  EXPECT_EQ(sel->text.text, "see this example.com");
  ASSERT_EQ(sel->text.links.size(), 1u);
  EXPECT_EQ(sel->text.links[0].target, "https://example.com");

  say_in_dev(chat, "bob", "> only a quote", {}, 1);
  // A single block is not enough for the selectable form: it has to be a paragraph, and a quote is
  // drawn as blocks.
  EXPECT_TRUE(std::holds_alternative<MessageBody::Blocks>(body_of_last(chat).value));
  // The batch joins its three lines into one message. The empty middle line separates one from
  // two, so the body has two paragraphs. The message is complete only when the closing BATCH -m
  // has arrived.
  testing::feed(chat, "@time=2026-03-01T09:02:00.000Z :bob!u@h BATCH +m draft/multiline #dev");
  testing::feed(chat, "@batch=m :bob!u@h PRIVMSG #dev :one");
  testing::feed(chat, "@batch=m :bob!u@h PRIVMSG #dev :");
  testing::feed(chat, "@batch=m :bob!u@h PRIVMSG #dev :two");
  testing::feed(chat, ":bob!u@h BATCH -m");
  const MessageBody two = body_of_last(chat);
  ASSERT_TRUE(std::holds_alternative<MessageBody::Blocks>(two.value));
  EXPECT_EQ(std::get<MessageBody::Blocks>(two.value).blocks.size(), 2u);
}

TEST(MessageBody, SelectedRangeTakesTheSelectionBackground) {
  chat::Chat chat = fixture_chat();
  say_in_dev(chat, "bob", "hello there");
  const chat::Conversation& dev = *chat.conversation("#dev");
  RowCursor cursor;
  std::optional<TimelineRow> row;
  for (const TimelineEntry& e : group_timeline(dev)) {
    if (auto r = build_timeline_row(e, chat, cursor)) row = std::move(r);
  }
  // The part before the range, "hello " with its space, is 6 bytes long, so 6 to 11 selects
  // exactly "there".
  const MessageBody b = message_body(0, *row, dev.messages.back(), ByteRange{6, 11});
  EXPECT_EQ(describe(std::get<MessageBody::Selectable>(b.value).text.runs),
            (std::vector<std::string>{"6 body", "5 body on selection"}));
}

TEST(MessageBody, PostGlyphByState) {
  chat::Chat chat = fixture_chat();
  say_in_dev(chat, "velk", "landed");
  const chat::ChatMessage& m = last_in_dev(chat);
  struct Case {
    std::uint8_t state;
    std::optional<std::string> glyph;
    std::string color;
  };
  // State 255 draws no glyph at all; the colour of that case is left empty and is not looked at.
  for (const Case& c : std::vector<Case>{{255, std::nullopt, ""}, {5, "✓", "ok"}, {6, "✗", "error"},
                                         {7, "⚠", "warning"}}) {
    const TimelineRow row = TimelineRow::Post{"main ← topic", "ana", 0, false, c.state};
    // Taken by value, because the body it comes from is a temporary that is gone after this
    // statement.
    const auto post = std::get<MessageBody::Post>(message_body(1, row, m).value);
    // Both sides are optional, so a missing glyph is equal only to a case that expects none.
    EXPECT_EQ(post.glyph ? std::optional(post.glyph->caption) : std::nullopt, c.glyph);
    if (post.glyph) {
      EXPECT_EQ(token_of(*post.glyph->text_color), c.color);
    }
    EXPECT_EQ(post.text.text, "main ← topic");
    ASSERT_TRUE(post.actor);
    EXPECT_EQ(post.actor->caption, "· ana");
  }
}

TEST(MessageBody, AgentTextAndFileAndOtherEvents) {
  chat::Chat chat = fixture_chat();
  report_in_dev(chat, "bob-laptop", "claude", proto::Event::Text{"tests pass"});
  // The same row serves all three events below. What changes is the message passed with it, and
  // its event decides the form of the body.
  const TimelineRow action = TimelineRow::Action{0};
  const MessageBody text = message_body(2, action, last_in_dev(chat));
  EXPECT_EQ(std::get<MessageBody::Selectable>(text.value).text.text, "tests pass");

  proto::File file;
  file.name = "log.txt";
  file.url = "https://files.example/log.txt";
  report_in_dev(chat, "bob-laptop", "claude", file);
  EXPECT_EQ(std::get<MessageBody::File>(message_body(2, action, last_in_dev(chat)).value).file.name, "log.txt");

  report_in_dev(chat, "bob-laptop", "claude", proto::Event::Commit{"main", "abc", "fix", {}});
  // An event that is neither text nor a file, such as this commit, takes the general event form.
  EXPECT_TRUE(std::holds_alternative<MessageBody::Event>(message_body(2, action, last_in_dev(chat)).value));
}

TEST(CollectTextLines, LineEndsAndCount) {
  struct Case {
    std::string text;
    std::size_t count;
    std::vector<std::string> lines;
  };
  // Only a line feed ends a line, and a carriage return just before it is dropped; one standing
  // alone stays in the text. A final line end adds no empty line, while an empty line in the
  // middle is kept. The count cuts off the rest, so ten lines give the first 8.
  const std::vector<Case> cases = {
      {"a\r\nb\r\n", 8, {"a", "b"}},
      {"a\n\nb\n", 8, {"a", "", "b"}},
      {"a\rb", 8, {"a\rb"}},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 8, {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"", 8, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_text_lines(c.text, c.count), c.lines) << c.text;
  const auto boxes = preview_lines({"x", ""});
  // The empty string still gets its own box, so the preview keeps as many boxes as lines.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "x");
}

}  // namespace
}  // namespace velk::desktop::view
