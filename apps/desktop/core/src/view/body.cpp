/*
 * Builds the body of a timeline row from its message. message_body chooses between one selectable
 * text, a column of rich blocks, a post line, a file and an event. blocks_column and block_view
 * call each other for quotes and list items, so nested rich text becomes nested columns. Separate
 * helpers cut a text into its first lines and box them for a preview.
 */
#include "velk/desktop/view/body.hpp"

#include <fmt/format.h>

#include "velk/theme/colors.hpp"

#include "boxes.hpp"

namespace velk::desktop::view {

namespace {

// Joins the call operators of several lambdas into one overload set, so std::visit picks the
// lambda by block kind. A kind added to the variant without a lambda here fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

using detail::text_box;

// Puts nothing between the spans, so each one starts at the byte where the one before it ended.
std::string joined_text(const std::vector<chat::RichSpan>& spans) {
  std::string out;
  for (const chat::RichSpan& s : spans) out += s.text;
  return out;
}

// The index in the ids is the block's place in its own column and starts again at 0 inside each
// quote and list item. Ids are therefore unique only among siblings: a quote that opens another
// quote holds a second "quote:0".
BodyBlock block_view(const chat::RichBlock& block, std::size_t i) {
  const theme::Palette& p = theme::current();
  return std::visit(
      Overloaded{
          [&](const chat::RichBlock::Paragraph& para) -> BodyBlock {
            return {BodyBlock::Paragraph{
                styled_runs(fmt::format("paragraph:{}", i), joined_text(para.spans), para.spans)}};
          },
          [&](const chat::RichBlock::Quote& quote) -> BodyBlock {
            theme::Element box;
            box.role = theme::Role::None;
            box.id = fmt::format("quote:{}", i);
            box.padding_rem.left = 0.625f;
            box.border_px = 2;
            box.border_color = theme::color(p.rule_strong);
            box.text_color = theme::muted();
            return {BodyBlock::Quote{std::move(box), blocks_column(quote.blocks)}};
          },
          [&](const chat::RichBlock::List& list) -> BodyBlock {
            BodyBlock::List out{.id = fmt::format("list:{}", i), .items = {}};
            for (std::size_t k = 0; k < list.items.size(); ++k) {
              // A list with a start number counts up from it, so the third item of a list starting
              // at 3 is marked "5."; a list without one gets bullets.
              out.items.push_back({.marker = list.start ? fmt::format("{}.", *list.start + k) : "•",
                                   .id = fmt::format("item:{}", k),
                                   .blocks = blocks_column(list.items[k])});
            }
            return {std::move(out)};
          },
          [&](const chat::RichBlock::Code& code) -> BodyBlock {
            theme::Element box;
            box.role = theme::Role::None;
            box.padding_rem = {.top = 0.5f, .right = 0.625f, .bottom = 0.5f, .left = 0.625f};
            box.background = theme::color(p.code_ground);
            box.border_px = 1;
            box.border_color = theme::color(p.rule);
            box.text_size_rem = 0.75f;
            BodyBlock::Code out{std::move(box), {}};
            for (const chat::CodeLine& line : chat::highlight_code(code.code, code.language)) {
              out.lines.push_back(code_line(line));
            }
            return {std::move(out)};
          },
      },
      block.value);
}

// The glyph of a post's state byte, coloured by the outcome.
theme::Element state_glyph(std::uint8_t state) {
  const theme::Palette& p = theme::current();
  theme::Element e = text_box(std::string(activity_glyph(state)));
  // State 5 takes the ok colour and 6 the error colour. Any other value falls to the warning
  // colour, and so would a newly added state until it is given a case here.
  e.text_color = state == 5 ? theme::color(p.ok) : state == 6 ? theme::color(p.error) : theme::warning();
  return e;
}

}  // namespace

CodeLineView code_line(const chat::CodeLine& line) {
  std::string text;
  for (const chat::CodeRun& r : line.runs) text += r.text;
  // An empty line becomes a single space without runs, so the view of a blank code line still has
  // text in it.
  if (text.empty()) return {" ", {}};
  return {std::move(text), code_runs(line)};
}

BodyBlocks blocks_column(const chat::RichText& blocks) {
  BodyBlocks out;
  out.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) out.push_back(block_view(blocks[i], i));
  return out;
}

// The row's own data is tried first: a chat body, then a post. The message is read only for rows
// with neither, so a row with a parsed body is not drawn from the raw message text. The row number
// goes into the text's id, as in "text:7", which keeps the ids of different rows apart.
MessageBody message_body(std::size_t row, const TimelineRow& timeline_row, const chat::ChatMessage& message,
                         std::optional<ByteRange> selected) {
  const std::string id = fmt::format("text:{}", row);
  if (const auto* c = timeline_row.get<TimelineRow::Chat>(); c && c->body) {
    const chat::RichText& blocks = c->body->blocks;
    // Only a body that is exactly one paragraph and has a plain string becomes a single selectable
    // text. Two paragraphs, or a lone quote or list, go to the block column instead.
    const auto* para = blocks.size() == 1 ? std::get_if<chat::RichBlock::Paragraph>(&blocks[0].value) : nullptr;
    if (para && c->body->plain) {
      InteractiveText text = styled_runs(id, *c->body->plain, para->spans);
      // Replaces the runs made by styled_runs with ones that take the selected range into account.
      // The text itself stays the plain string, the same one row_text hands out for selections, so
      // byte offsets agree between the two.
      text.runs = text_font(para->spans, selected);
      return {MessageBody::Selectable{std::move(text)}};
    }
    return {MessageBody::Blocks{blocks_column(blocks)}};
  }
  if (const auto* post = timeline_row.get<TimelineRow::Post>()) {
    MessageBody::Post out;
    // A post without a state leaves the glyph unset and gets no placeholder.
    if (post->state != TimelineRow::Post::NO_STATE) out.glyph = state_glyph(post->state);
    out.text = plain_text(id, post->text, theme::body());
    if (post->actor) {
      theme::Element actor = text_box(fmt::format("· {}", *post->actor));
      actor.text_size_rem = 0.6875f;
      actor.text_color = theme::muted();
      out.actor = std::move(actor);
    }
    return {std::move(out)};
  }
  // Agent events other than text and files fall through to the event body at the end, together
  // with messages that have no agent event.
  if (const proto::Message* agent = message.kind.agent()) {
    if (const auto* t = agent->event.get<proto::Event::Text>()) {
      return {MessageBody::Selectable{plain_text(id, t->body, theme::body())}};
    }
    if (const auto* f = agent->event.get<proto::Event::File>()) return {MessageBody::File{*f}};
  }
  return {MessageBody::Event{event_body(row, message)}};
}

// Gives at most count lines and stops searching once it has them, so a long text costs no more
// than its first lines. A newline at the end adds no empty line: "a\r\nb\n" gives "a" and "b",
// while a blank line in the middle is kept as an empty string.
std::vector<std::string> collect_text_lines(std::string_view text, std::size_t count) {
  std::vector<std::string> lines;
  while (!text.empty() && lines.size() < count) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<theme::Element> preview_lines(const std::vector<std::string>& lines) {
  std::vector<theme::Element> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) out.push_back(text_box(line));
  return out;
}

}  // namespace velk::desktop::view
