// A message body as the timeline renders it, and each of its words through
// the bare-link rules. Span texts come out valid UTF-8, lists and quotes
// stay within their nesting bound, and a classified word's target is the
// form its kind promises.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velk/chat/rich/rich_text.hpp"
#include "velk/chat/rich/words.hpp"
#include "velk/proto/unicode.hpp"

namespace chat = velk::chat;
using velk::proto::unicode::is_valid_utf8;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_blocks(const chat::RichBlocks& blocks, std::size_t depth) {
  check(depth <= chat::MAX_RICH_NESTING);
  for (const auto& block : blocks) {
    if (auto* p = std::get_if<chat::RichBlock::Paragraph>(&block.value)) {
      for (const auto& span : p->spans) {
        check(is_valid_utf8(span.text) && is_valid_utf8(span.target));
        if (span.kind == chat::SpanKind::Link) {
          (void)chat::openable_address(span.target);
          check(is_valid_utf8(chat::link_label(span.target)));
        }
      }
    } else if (auto* c = std::get_if<chat::RichBlock::Code>(&block.value)) {
      check(is_valid_utf8(c->code) && (!c->language || is_valid_utf8(*c->language)));
    } else if (auto* q = std::get_if<chat::RichBlock::Quote>(&block.value)) {
      check_blocks(q->blocks, depth + 1);
    } else if (auto* l = std::get_if<chat::RichBlock::List>(&block.value)) {
      for (const auto& item : l->items) check_blocks(item, depth + 1);
    }
  }
}

void check_word(std::string_view candidate, bool had_lead) {
  auto cls = chat::classify_word(candidate, had_lead);
  if (!cls) return;
  switch (cls->kind) {
    case chat::SpanKind::Link:
      check(cls->target.starts_with("https://") || cls->target.starts_with("http://"));
      (void)chat::openable_address(cls->target);
      (void)chat::link_label(cls->target);
      break;
    case chat::SpanKind::Handle:
      check(cls->target.size() == 9 && cls->target.starts_with("cc-"));
      break;
    case chat::SpanKind::Mention:
      check(!had_lead && candidate.starts_with('@') && cls->target == candidate.substr(1));
      break;
    case chat::SpanKind::Channel:
      check(!had_lead && cls->target == candidate);
      break;
    default:
      std::abort();
  }
}

}  // namespace

// The Markdown extensions and the emoji tables are built on first use; do
// that here, or the first input is reported as slow.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  constexpr std::string_view warm = "**a** :smile: ~~b~~ https://example.com/x @bob #dev cc-abcdef\n\n> q\n\n- i\n";
  (void)chat::render_markdown(warm);
  for (std::string_view word : {"https://example.com/x", "@bob", "#dev", "cc-abcdef"}) check_word(word, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);

  auto rendered = chat::render_markdown(body);
  check_blocks(rendered, 0);
  (void)chat::debug_string(rendered);

  check_word(body, false);
  for (std::size_t pos = 0; pos < body.size();) {
    std::size_t end = body.find_first_of(" \t\n\r", pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view word = body.substr(pos, end - pos);
    pos = end + 1;
    std::size_t lead = word.find_first_not_of("([\"'<");
    if (lead == std::string_view::npos) continue;
    std::string_view core = word.substr(lead);
    core = core.substr(0, core.find_last_not_of(".,;:!?)]>\"'") + 1);
    if (!core.empty()) check_word(core, lead > 0);
  }
  return 0;
}
