#pragma once

// What a message row draws as its body: one selectable text, a column of
// paragraphs, quotes, lists and code, a post with its state, an agent's
// text or file, or the event body; and the lines of a text preview.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/timeline/rows.hpp"
#include "velk/desktop/view/events.hpp"
#include "velk/desktop/view/text_runs.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop::view {

struct CodeLineView {
  // " " for an empty line, which keeps its height.
  std::string text;
  std::vector<TextRun> runs;
  bool operator==(const CodeLineView&) const = default;
};

CodeLineView code_line(const chat::CodeLine& line);

struct BodyBlock;
using BodyBlocks = std::vector<BodyBlock>;

struct BodyBlock {
  struct Paragraph {
    InteractiveText text;  // "paragraph:{i}"
    bool operator==(const Paragraph&) const = default;
  };
  struct Quote {
    theme::Element box;  // "quote:{i}", 2 px left rule-strong, muted
    BodyBlocks blocks;
    bool operator==(const Quote&) const = default;
  };
  struct Item {
    std::string marker;  // "{n}." or "•"
    std::string id;      // "item:{k}"
    BodyBlocks blocks;
    bool operator==(const Item&) const = default;
  };
  struct List {
    std::string id;  // "list:{i}"
    std::vector<Item> items;
    bool operator==(const List&) const = default;
  };
  struct Code {
    theme::Element box;  // code-ground, 1 px rule, mono 0.75 rem
    std::vector<CodeLineView> lines;
    bool operator==(const Code&) const = default;
  };
  std::variant<Paragraph, Quote, List, Code> value;
  bool operator==(const BodyBlock&) const = default;
};

// One view per block, each block's index in its list naming it.
BodyBlocks blocks_column(const chat::RichText& blocks);

struct MessageBody {
  // A one-paragraph body, selectable.
  struct Selectable {
    InteractiveText text;
    bool operator==(const Selectable&) const = default;
  };
  struct Blocks {
    BodyBlocks blocks;
    bool operator==(const Blocks&) const = default;
  };
  struct Post {
    // The state glyph: ok landed, error failed, warning otherwise.
    std::optional<theme::Element> glyph;
    InteractiveText text;
    std::optional<theme::Element> actor;  // "· {}", mono muted
    bool operator==(const Post&) const = default;
  };
  // The shared file of an agent's message; its block is drawn from it.
  struct File {
    proto::File file;
    bool operator==(const File&) const = default;
  };
  struct Event {
    EventBody body;
    bool operator==(const Event&) const = default;
  };
  std::variant<Selectable, Blocks, Post, File, Event> value;
  bool operator==(const MessageBody&) const = default;
};

// The body of a Chat, Post or Action row showing `message`; `selected`
// is the row's selected byte range. The text element is "text:{row}".
MessageBody message_body(std::size_t row, const TimelineRow& timeline_row, const chat::ChatMessage& message,
                         std::optional<ByteRange> selected = {});

// The first `count` lines of `text`: split at LF, a CR before the LF
// dropped with it, no empty line after a final line break.
std::vector<std::string> collect_text_lines(std::string_view text, std::size_t count);

// One plain text box per line.
std::vector<theme::Element> preview_lines(const std::vector<std::string>& lines);

}  // namespace velk::desktop::view
