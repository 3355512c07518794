/*
 * Prepares chat content for display. Rich text gets agent names in place of handles and short
 * labels in place of bare link targets, and nicks become "owner · name" where the chat knows an
 * owner. A message's index is found by scanning on from a cursor that the caller keeps between
 * calls.
 */
#include "velk/desktop/session/timeline_text.hpp"

#include <fmt/format.h>

#include "velk/chat/rich/words.hpp"
#include "velk/desktop/session/session.hpp"

namespace velk::desktop::session {
namespace {

using chat::RichBlock;
using chat::RichBlocks;
using chat::RichSpan;

// Quotes and lists hold blocks of their own, so the walk recurses into them; blocks of other kinds
// are passed over unchanged.
template <class F>
void each_span(RichBlocks& blocks, const F& f) {
  for (RichBlock& block : blocks) {
    if (auto* p = std::get_if<RichBlock::Paragraph>(&block.value)) {
      for (RichSpan& span : p->spans) f(span);
    } else if (auto* q = std::get_if<RichBlock::Quote>(&block.value)) {
      each_span(q->blocks, f);
    } else if (auto* l = std::get_if<RichBlock::List>(&block.value)) {
      for (RichBlocks& item : l->items) each_span(item, f);
    }
  }
}

}  // namespace

DisplayText agent_display_text(chat::RichText text, const chat::Chat& chat) {
  each_span(text, [&](RichSpan& span) {
    if (span.kind == chat::SpanKind::Handle) span.text = chat.agent_name(span.target);
  });
  each_span(text, [&](RichSpan& span) {
    // A link with wording of its own keeps it.
    if (span.kind == chat::SpanKind::Link && span.text == span.target) span.text = chat::link_label(span.target);
  });
  DisplayText out;
  if (text.size() == 1) {
    if (const auto* p = std::get_if<RichBlock::Paragraph>(&text.front().value)) {
      // Filled only for a text of one paragraph, and read before the blocks are moved out below.
      std::string plain;
      for (const RichSpan& span : p->spans) plain += span.text;
      out.plain = std::move(plain);
    }
  }
  out.blocks = std::move(text);
  return out;
}

std::vector<std::string> people_display_names(const chat::Chat& chat, const std::vector<std::string>& nicks) {
  std::vector<std::string> out;
  out.reserve(nicks.size());
  for (const std::string& nick : nicks) {
    if (auto parts = agent_owner_name(chat, nick)) {
      out.push_back(fmt::format("{} \u00B7 {}", parts->owner, parts->name));
    } else {
      out.push_back(nick);
    }
  }
  return out;
}

// Compares addresses, so message must be the element in messages, not a copy. With the cursor at 3
// and the message at 5, it returns 5 and moves the cursor there; a message at 2 is then not found,
// and the cursor stays at 5.
std::optional<std::size_t> message_position(const chat::Messages& messages, std::size_t& cursor,
                                            const chat::ChatMessage& message) {
  for (std::size_t i = cursor; i < messages.size(); ++i) {
    if (&messages[i] == &message) {
      cursor = i;
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace velk::desktop::session
