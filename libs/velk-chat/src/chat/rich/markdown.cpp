/*
 * Turns a message body of Markdown and IRC formatting codes into rich text blocks, and can keep or
 * print the result. A simple one-line body goes straight to the Builder; others are cleaned, cut
 * to a size limit and parsed by cmark, whose tree events render_events replays into the Builder.
 * The Builder collects spans into a paragraph and blocks into a stack of open containers. finish()
 * has to come last, since it closes what is still open and moves the blocks out. Constructs
 * without a block kind here, such as headings, are kept as their source text.
 */
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "chat/rich/text.hpp"
#include "velk/chat/rich/rich_text.hpp"
#include "velk/chat/rich/words.hpp"

// g++ 12 reports moved-from variants of RichBlock as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace velk::chat {

namespace {

// One open quote, list or list item. Which fields are used depends on kind, as noted beside them.
struct Container {
  enum class Kind { Quote, List, Item } kind;
  RichBlocks blocks;                      // Quote, Item
  std::optional<std::uint64_t> start;     // List
  std::vector<RichBlocks> items;          // List
};

struct Style {
  bool bold = false, italic = false, strikethrough = false;
};

class Builder {
 public:
  RichBlocks blocks;
  std::vector<Container> containers;
  // Unset means no paragraph is open, which differs from an open paragraph that has no spans yet.
  std::optional<std::vector<RichSpan>> spans;
  std::optional<std::string> link;
  // Counters rather than flags, so closing an inner strong inside an outer one leaves the text
  // bold.
  unsigned strong = 0, emphasis = 0, strikethrough = 0;

  // Counts quotes and lists but not items, so a list inside a quote is two levels and its items
  // add none.
  std::size_t open_levels() const {
    std::size_t n = 0;
    for (const auto& c : containers)
      if (c.kind != Container::Kind::Item) ++n;
    return n;
  }

  Style emphasis_flags() const { return {strong > 0, emphasis > 0, strikethrough > 0}; }

  // Text and code spans with equal style and target are joined to the last span. Links, mentions
  // and the like stay separate, so two neighbouring links to one address remain two.
  void push_span(RichSpan span) {
    if (!spans) spans.emplace();
    if (!spans->empty()) {
      RichSpan& last = spans->back();
      if (last.kind == span.kind && last.target == span.target && last.bold == span.bold &&
          last.italic == span.italic && last.strikethrough == span.strikethrough &&
          (span.kind == SpanKind::Text || span.kind == SpanKind::Code)) {
        last.text += span.text;
        return;
      }
    }
    spans->push_back(std::move(span));
  }

  void push_block(RichBlock block) {
    if (containers.empty()) {
      blocks.push_back(std::move(block));
      return;
    }
    Container& c = containers.back();
    if (c.kind == Container::Kind::List) {
      // A list takes blocks through its last item, so one is made if there is none yet.
      if (c.items.empty()) c.items.emplace_back();
      c.items.back().push_back(std::move(block));
    } else {
      c.blocks.push_back(std::move(block));
    }
  }

  // Safe to repeat: without an open paragraph it does nothing, and a paragraph without spans
  // leaves no block.
  void close_paragraph() {
    if (!spans) return;
    auto taken = std::move(*spans);
    spans.reset();
    if (!taken.empty()) push_block(RichBlock::Paragraph{std::move(taken)});
  }

  void open_container(Container c) {
    // The pending paragraph must be pushed first; afterwards it would land inside the new
    // container instead of before it.
    close_paragraph();
    containers.push_back(std::move(c));
  }

  std::optional<Container> pop() {
    if (containers.empty()) return std::nullopt;
    Container c = std::move(containers.back());
    containers.pop_back();
    return c;
  }

  // Adds text as a paragraph of its own, with no emphasis and no search for links or mentions.
  void push_plain(std::string text) {
    close_paragraph();
    RichSpan span;
    span.text = std::move(text);
    push_block(RichBlock::Paragraph{{std::move(span)}});
  }

  // A plain text span, merged into the last one when it can be.
  void push_text(std::string_view text, Style style) {
    if (!spans) spans.emplace();
    if (!spans->empty()) {
      RichSpan& last = spans->back();
      if (last.kind == SpanKind::Text && last.target.empty() && last.bold == style.bold &&
          last.italic == style.italic && last.strikethrough == style.strikethrough) {
        last.text += text;
        return;
      }
    }
    spans->push_back(RichSpan{SpanKind::Text, {}, std::string(text), style.bold, style.italic, style.strikethrough});
  }

  void add_words(std::string_view segment, Style style);
  void add_text(std::string_view text);

  // Folds containers still open into their parents, innermost first, because push_block targets
  // whatever is then on top of the stack.
  RichBlocks finish() {
    close_paragraph();
    while (auto c = pop()) {
      switch (c->kind) {
        case Container::Kind::Quote: push_block(RichBlock::Quote{std::move(c->blocks)}); break;
        case Container::Kind::List: push_block(RichBlock::List{c->start, std::move(c->items)}); break;
        case Container::Kind::Item:
          for (auto& b : c->blocks) push_block(std::move(b));
          break;
      }
    }
    return std::move(blocks);
  }
};

// Opening characters cut from the start of a word, closing ones from its end.
constexpr bool is_lead(char c) { return c == '(' || c == '[' || c == '"' || c == '\'' || c == '<'; }
constexpr bool is_trail(char c) {
  switch (c) {
    case '.': case ',': case ';': case ':': case '!': case '?': case ')': case ']': case '>': case '"': case '\'':
      return true;
    default:
      return false;
  }
}

// Splits a segment into words, turns those that classify_word accepts into spans, and keeps
// everything between them as plain text. In "see (#dev), ok" the word "(#dev)," loses its lead "("
// and its trail ")," and "#dev" is tested. If accepted, "see (" is flushed, the span is pushed,
// and plain_start moves to 9 so that "), ok" follows as plain text.
void Builder::add_words(std::string_view segment, Style style) {
  if (segment.empty()) return;
  // Inside a link the whole segment is link text, so its words are not classified.
  if (link) {
    RichSpan span{SpanKind::Link, *link, std::string(segment), style.bold, style.italic, style.strikethrough};
    push_span(std::move(span));
    return;
  }
  // The plain buffer is always the stretch of the segment from plain_start
  // to the current word's classified part.
  std::size_t plain_start = 0;
  auto flush = [&](std::size_t end) {
    if (end > plain_start) push_text(segment.substr(plain_start, end - plain_start), style);
  };
  std::size_t pos = 0;
  while (pos < segment.size()) {
    std::size_t word_start = pos;
    std::size_t word_end = pos;
    while (word_end < segment.size()) {
      std::size_t next = word_end;
      if (text::is_white_space(text::next(segment, next))) break;
      word_end = next;
    }
    std::string_view word = segment.substr(word_start, word_end - word_start);
    if (!word.empty()) {
      std::size_t lead = 0;
      while (lead < word.size() && is_lead(word[lead])) ++lead;
      std::string_view core = word.substr(lead);
      std::size_t cut = core.size();
      while (cut > 0 && is_trail(core[cut - 1])) --cut;
      std::string_view candidate = core.substr(0, cut);
      // The flag tells the classifier that an opening character was cut. A word made just of such
      // characters leaves an empty candidate and stays plain.
      auto cls = candidate.empty() ? std::nullopt : classify_word(candidate, lead > 0);
      if (cls) {
        std::size_t cand_start = word_start + lead;
        flush(cand_start);
        push_span(RichSpan{cls->kind, std::move(cls->target), std::string(candidate), style.bold, style.italic,
                           style.strikethrough});
        // The cut closing characters are not skipped: they start the next plain stretch.
        plain_start = cand_start + candidate.size();
      }
    }
    pos = word_end;
    while (pos < segment.size()) {
      std::size_t next = pos;
      if (!text::is_white_space(text::next(segment, next))) break;
      pos = next;
    }
  }
  flush(segment.size());
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds A-F onto a-f, so one range check covers both cases.
bool is_hex(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Skips up to `max` characters matching `pred` from `i`.
template <class Pred>
std::size_t skip(std::string_view s, std::size_t i, std::size_t max, Pred pred) {
  std::size_t n = 0;
  while (i < s.size() && n < max && pred(s[i])) ++i, ++n;
  return i;
}

// Skips a colour and an optional second one after a comma. With a maximum of 2 digits, "04,12hi"
// leaves "hi", while "4, hi" leaves ", hi", since a comma not followed by a matching character
// belongs to the text.
template <class Pred>
std::size_t skip_colour(std::string_view s, std::size_t i, std::size_t max, Pred pred) {
  i = skip(s, i, max, pred);
  if (i + 1 < s.size() && s[i] == ',' && pred(s[i + 1])) i = skip(s, i + 1, max, pred);
  return i;
}

// Must list the same codes as the first switch in add_text; one missing here would slip through
// the shortcut when it stands alone in a text.
constexpr std::string_view IRC_CODES = "\x02\x03\x04\x0F\x11\x16\x1D\x1E\x1F";

// Splits the text at IRC control codes, which toggle the style and are dropped from the output.
// The style starts from the Markdown emphasis and is local to this call, so a code's effect ends
// with the text node it stands in.
void Builder::add_text(std::string_view t) {
  Style style = emphasis_flags();
  if (t.find_first_of(IRC_CODES) == std::string_view::npos) {
    add_words(t, style);
    return;
  }
  std::string segment;
  std::size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    switch (c) {
      case 0x02: case 0x1D: case 0x1E: case 0x0F: case 0x03: case 0x04: case 0x11: case 0x16: case 0x1F:
        break;
      default:
        segment += c;
        ++i;
        continue;
    }
    // The text before a code is written in the old style, so this must precede the style change.
    add_words(segment, style);
    segment.clear();
    ++i;
    switch (c) {
      case 0x02: style.bold = !style.bold; break;
      case 0x1D: style.italic = !style.italic; break;
      case 0x1E: style.strikethrough = !style.strikethrough; break;
      // The reset code returns to the surrounding Markdown emphasis, not to unstyled text.
      case 0x0F: style = emphasis_flags(); break;
      case 0x03: i = skip_colour(t, i, 2, is_digit); break;
      case 0x04: i = skip_colour(t, i, 6, is_hex); break;
      // The remaining codes are removed without changing the style.
      default: break;
    }
  }
  add_words(segment, style);
}

// Byte offsets of cmark's 1-based line and column positions.
class LineTable {
 public:
  explicit LineTable(std::string_view s) : size_(s.size()) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A "\r" before "\n" is passed over and the "\n" counts, so "\r\n" starts one new line, not
      // two.
      if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) starts_.push_back(i + 1);
    }
  }
  std::size_t offset(int line, int column) const {
    if (line < 1) return 0;
    auto l = static_cast<std::size_t>(line - 1);
    if (l >= starts_.size()) return size_;
    std::size_t at = starts_[l] + static_cast<std::size_t>(std::max(column, 1) - 1);
    return std::min(at, size_);
  }
  // Just past an inclusive end position; column 0 stands for the line's start.
  std::size_t end_offset(int line, int column) const {
    if (column < 1) return offset(line, 1);
    return std::min(offset(line, column) + 1, size_);
  }
  // Line breaks as this table counts them: "\n", "\r\n" or a lone "\r".
  static std::size_t count_lines(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++n;
    // An unterminated last line counts too: "a\nb" and "a\nb\n" both have two lines.
    if (!s.empty() && s.back() != '\n' && s.back() != '\r') ++n;
    return n;
  }

 private:
  std::vector<std::size_t> starts_;
  std::size_t size_;
};

// The source text of a literal element: from the start of its first line to
// the end of its range, without line feeds at the end.
std::string literal_text(cmark_node* node, std::string_view src, const LineTable& lines) {
  std::size_t start = lines.offset(cmark_node_get_start_line(node), cmark_node_get_start_column(node));
  std::size_t end = lines.end_offset(cmark_node_get_end_line(node), cmark_node_get_end_column(node));
  if (cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK) {
    // cmark ends an HTML block closed by its end condition a line early, or
    // at line 0 when it is one line; its literal holds each of its lines.
    const char* lit = cmark_node_get_literal(node);
    std::size_t count = LineTable::count_lines(lit ? lit : "");
    end = lines.offset(cmark_node_get_start_line(node) + static_cast<int>(std::max<std::size_t>(count, 1)), 1);
  }
  // cmark can report a setext heading as ending where the next block ends:
  // a block ends before the line on which the next one begins.
  cmark_node* after = node;
  while (after && !cmark_node_next(after)) after = cmark_node_parent(after);
  // The loop above climbed to the nearest ancestor with a following sibling. There is none at the
  // end of the document, and then the end stays as computed.
  if (after) {
    cmark_node* n = cmark_node_next(after);
    std::size_t next_start = lines.offset(cmark_node_get_start_line(n), 1);
    if (next_start > start) end = std::min(end, next_start);
  }
  // Keeps the range ordered and inside the source, so the substr below cannot get a negative
  // length.
  end = std::min(std::max(end, start), src.size());
  auto nl = src.substr(0, start).rfind('\n');
  // Going back to the line start keeps what precedes the element on that line, such as the "> " of
  // a quote.
  std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
  std::string_view literal = src.substr(line_start, end - line_start);
  while (literal.ends_with('\n')) literal.remove_suffix(1);
  return std::string(literal);
}

// Gives the language from a fence's info string: " cpp title" yields "cpp", and an empty or blank
// string yields nothing.
std::optional<std::string> first_word(std::string_view info) {
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < info.size()) {
    std::size_t at = pos;
    bool ws = text::is_white_space(text::next(info, pos));
    if (ws && start != std::string_view::npos) return std::string(info.substr(start, at - start));
    if (!ws && start == std::string_view::npos) start = at;
  }
  if (start == std::string_view::npos) return std::nullopt;
  return std::string(info.substr(start));
}

cmark_syntax_extension* strikethrough_extension() {
  static std::once_flag once;
  static cmark_syntax_extension* ext = nullptr;
  // Registration and lookup run once even with several threads rendering. The result can be null,
  // which render_events checks before attaching it.
  std::call_once(once, [] {
    cmark_gfm_core_extensions_ensure_registered();
    ext = cmark_find_syntax_extension("strikethrough");
  });
  return ext;
}

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

void render_events(Builder& b, std::string_view src) {
  cmark_syntax_extension* strike = strikethrough_extension();
  // Source positions are needed by literal_text, which cuts elements out of the source by line and
  // column.
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_SOURCEPOS));
  if (strike) cmark_parser_attach_syntax_extension(parser.get(), strike);
  cmark_parser_feed(parser.get(), src.data(), src.size());
  std::unique_ptr<cmark_node, NodeDeleter> doc(cmark_parser_finish(parser.get()));
  if (!doc) return;
  LineTable lines(src);
  // Declared after the tree, so the iterator is freed before the nodes it walks.
  std::unique_ptr<cmark_iter, IterDeleter> it(cmark_iter_new(doc.get()));

  cmark_event_type ev;
  while ((ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(it.get());
    bool enter = ev == CMARK_EVENT_ENTER;
    auto literal = [&] {
      b.push_plain(literal_text(node, src, lines));
      // Moves the iterator past the node's exit, so the loop sees neither its children nor its
      // exit event. For a quote or list that was refused, this keeps the exit branch from popping
      // a container that was never pushed.
      cmark_iter_reset(it.get(), node, CMARK_EVENT_EXIT);
    };
    auto text_of = [&] {
      const char* lit = cmark_node_get_literal(node);
      return std::string_view(lit ? lit : "");
    };
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_DOCUMENT: break;
      case CMARK_NODE_PARAGRAPH:
        if (enter)
          b.spans.emplace();
        else
          b.close_paragraph();
        break;
      case CMARK_NODE_BLOCK_QUOTE:
        if (enter) {
          // Tested before opening, so at most MAX_RICH_NESTING quotes and lists are open at once;
          // a deeper one is kept as source text.
          if (b.open_levels() >= MAX_RICH_NESTING) {
            literal();
            break;
          }
          b.open_container({Container::Kind::Quote, {}, {}, {}});
        } else {
          // The open paragraph has to be pushed while the quote is still on the stack, or it would
          // end up after the quote.
          b.close_paragraph();
          if (auto c = b.pop(); c && c->kind == Container::Kind::Quote)
            b.push_block(RichBlock::Quote{std::move(c->blocks)});
        }
        break;
      case CMARK_NODE_LIST:
        if (enter) {
          if (b.open_levels() >= MAX_RICH_NESTING) {
            literal();
            break;
          }
          std::optional<std::uint64_t> start;
          if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
            start = static_cast<std::uint64_t>(std::max(cmark_node_get_list_start(node), 0));
          b.open_container({Container::Kind::List, {}, start, {}});
        } else {
          if (auto c = b.pop(); c && c->kind == Container::Kind::List)
            b.push_block(RichBlock::List{c->start, std::move(c->items)});
        }
        break;
      case CMARK_NODE_ITEM:
        if (enter) {
          b.containers.push_back({Container::Kind::Item, {}, {}, {}});
        } else {
          b.close_paragraph();
          auto item = b.pop();
          // The item's blocks become one entry of the list beneath it, which the pop has just
          // brought to the top.
          if (item && !b.containers.empty() && b.containers.back().kind == Container::Kind::List)
            b.containers.back().items.push_back(std::move(item->blocks));
        }
        break;
      case CMARK_NODE_CODE_BLOCK: {
        int fence_length = 0, fence_offset = 0;
        char fence_char = 0;
        // A fenced block becomes a code block with an optional language; an indented one is kept
        // as source text.
        if (cmark_node_get_fenced(node, &fence_length, &fence_offset, &fence_char)) {
          b.close_paragraph();
          const char* info = cmark_node_get_fence_info(node);
          std::string code(text_of());
          // Removes one line feed, the one ending the last code line, so blank lines before it
          // survive.
          if (code.ends_with('\n')) code.pop_back();
          b.push_block(RichBlock::Code{std::move(code), first_word(info ? info : "")});
        } else {
          literal();
        }
        break;
      }
      case CMARK_NODE_HEADING:
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_THEMATIC_BREAK:
        if (enter) literal();
        break;
      case CMARK_NODE_EMPH:
        if (enter) ++b.emphasis; else if (b.emphasis > 0) --b.emphasis;
        break;
      case CMARK_NODE_STRONG:
        if (enter) ++b.strong; else if (b.strong > 0) --b.strong;
        break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE:
        if (enter) {
          const char* url = cmark_node_get_url(node);
          b.link = url ? url : "";
        } else {
          b.link.reset();
        }
        break;
      case CMARK_NODE_TEXT:
      case CMARK_NODE_HTML_INLINE:
        b.add_text(text_of());
        break;
      case CMARK_NODE_CODE: {
        Style s = b.emphasis_flags();
        b.push_span(RichSpan{SpanKind::Code, {}, std::string(text_of()), s.bold, s.italic, s.strikethrough});
        break;
      }
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        // A break becomes a line feed in the running text, so a paragraph of several lines can
        // remain a single span.
        b.add_text("\n");
        break;
      default:
        // The extension's node type is assigned when it is registered, so it is recognised by name
        // rather than by a case label. Other unknown nodes are kept as source text.
        if (std::strcmp(cmark_node_get_type_string(node), "strikethrough") == 0) {
          if (enter) ++b.strikethrough; else if (b.strikethrough > 0) --b.strikethrough;
        } else if (enter) {
          literal();
        }
        break;
    }
  }
}

// One line of letters, digits, spaces and punctuation that opens no block
// and marks nothing inline: the parser makes it one paragraph of one text.
bool is_plain_paragraph(std::string_view s) {
  const auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  // A leading letter rules out list, heading and quote markers. A trailing space is refused
  // because the parser would strip it while the short path would keep it.
  if (s.empty() || s.size() > MAX_MARKDOWN_BYTES || !letter(s.front()) || s.back() == ' ') return false;
  for (char c : s) {
    if (letter(c) || is_digit(c)) continue;
    switch (c) {
      case ' ': case ',': case '.': case '?': case ':': case ';': case '\'': case '"': case '(': case ')':
      case '-': case '/': case '+': case '=': case '@': case '#': case '%': case '$': case '^': case '{': case '}':
        continue;
      // Refuses line breaks, control codes, non-ASCII bytes and Markdown's inline markers such as
      // * _ ` [ < & and backslash, which need the full path.
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

namespace detail {

RichText render_markdown_parsed(std::string_view body) {
  // Owns the cleaned copy that src may view, so it must live until the end of the function.
  std::string replaced;
  std::string_view src = body;
  if (!text::is_clean(body)) {
    replaced = text::sanitized(body);
    src = replaced;
  }
  std::string_view markdown = src;
  std::string_view rest;
  if (src.size() > MAX_MARKDOWN_BYTES) {
    std::string_view head = markdown.substr(0, MAX_MARKDOWN_BYTES);
    auto nl = head.rfind('\n');
    // Cuts after the last line feed within the limit. If there is none, the loop below steps back
    // over UTF-8 continuation bytes, so a limit falling on the third byte of a character moves
    // back two bytes to its first.
    std::size_t cut = nl != std::string_view::npos ? nl + 1 : MAX_MARKDOWN_BYTES;
    if (nl == std::string_view::npos)
      while (cut > 0 && (static_cast<unsigned char>(src[cut]) & 0xC0) == 0x80) --cut;
    markdown = head.substr(0, cut);
    rest = src.substr(cut);
  }
  Builder b;
  render_events(b, markdown);
  RichBlocks blocks = b.finish();
  // The part beyond the limit is not parsed; it follows as one plain paragraph.
  if (!rest.empty()) {
    RichSpan span;
    span.text = std::string(rest);
    blocks.push_back(RichBlock::Paragraph{{std::move(span)}});
  }
  return blocks;
}

}  // namespace detail

// The short path makes the same Builder calls as a paragraph event would, and must give the same
// blocks as the parser for the bodies it accepts.
RichText render_markdown(std::string_view body) {
  if (!is_plain_paragraph(body)) return detail::render_markdown_parsed(body);
  Builder b;
  b.spans.emplace();
  b.add_text(body);
  b.close_paragraph();
  return b.finish();
}

const RichText& KeptRichText::get(std::string_view body) const {
  // Once a result is kept, body is ignored, so one object must be used with one body. The acquire
  // load pairs with the exchange below, so a reader sees the finished text.
  if (const Kept* kept = kept_.load(std::memory_order_acquire)) return kept->text;
  std::unique_ptr<Kept> made(new Kept{render_markdown(body)});
  Kept* none = nullptr;
  // Another thread may have made it meanwhile: keep the first.
  if (!kept_.compare_exchange_strong(none, made.get(), std::memory_order_acq_rel)) return none->text;
  // kept_ now holds the pointer, so the unique_ptr has to let go of it.
  return made.release()->text;
}

namespace {

// Escapes line feeds, quotes and backslashes, so a dumped text stays on one line and its end is
// clear.
void dump_text(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += {'\\', c};
    else
      out += c;
  }
  out += '"';
}

// Declared ahead because quotes and lists contain blocks, making the two dump functions call each
// other.
void dump_blocks(std::string& out, const RichBlocks& blocks);

void dump_block(std::string& out, const RichBlock& block) {
  // Indexed by the numeric value of SpanKind, so the names must follow the enum's order.
  static constexpr std::string_view KINDS[] = {"text", "code", "link", "mention", "channel", "handle"};
  if (auto* p = std::get_if<RichBlock::Paragraph>(&block.value)) {
    out += "P(";
    bool first = true;
    for (const auto& s : p->spans) {
      if (!first) out += ' ';
      first = false;
      out += KINDS[static_cast<int>(s.kind)];
      if (s.bold) out += "+b";
      if (s.italic) out += "+i";
      if (s.strikethrough) out += "+s";
      out += ':';
      dump_text(out, s.text);
      // Kinds from Link on show their target even when it is empty; text and code show one just
      // when it is set. A bold "hi" is written as text+b:"hi".
      if (!s.target.empty() || s.kind >= SpanKind::Link) {
        out += "->";
        dump_text(out, s.target);
      }
    }
    out += ')';
  } else if (auto* c = std::get_if<RichBlock::Code>(&block.value)) {
    out += "Code";
    if (c->language) out += "[" + *c->language + "]";
    out += '(';
    dump_text(out, c->code);
    out += ')';
  } else if (auto* q = std::get_if<RichBlock::Quote>(&block.value)) {
    out += "Quote{";
    dump_blocks(out, q->blocks);
    out += '}';
  } else if (auto* l = std::get_if<RichBlock::List>(&block.value)) {
    out += "List";
    if (l->start) out += fmt::format("({})", *l->start);
    out += '{';
    bool first = true;
    for (const auto& item : l->items) {
      if (!first) out += ' ';
      first = false;
      out += "Item{";
      dump_blocks(out, item);
      out += '}';
    }
    out += '}';
  }
}

void dump_blocks(std::string& out, const RichBlocks& blocks) {
  bool first = true;
  for (const auto& b : blocks) {
    if (!first) out += ' ';
    first = false;
    dump_block(out, b);
  }
}

}  // namespace

// Writes the block tree as one compact string, with neighbouring blocks parted by a space; an
// empty text gives an empty string.
std::string debug_string(const RichText& text) {
  std::string out;
  dump_blocks(out, text);
  return out;
}

}  // namespace velk::chat
