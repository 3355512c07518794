#pragma once

// A message body as styled blocks and spans: Markdown with strikethrough and
// IRC formatting codes, with bare links, mentions, channels and handles.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velk::chat {

enum class SpanKind : std::uint8_t { Text, Code, Link, Mention, Channel, Handle };

struct RichSpan {
  SpanKind kind = SpanKind::Text;
  std::string target;  // Link, Mention, Channel, Handle only
  std::string text;
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool operator==(const RichSpan&) const = default;
};

struct RichBlock;
using RichBlocks = std::vector<RichBlock>;

struct RichBlock {
  struct Paragraph {
    std::vector<RichSpan> spans;
    bool operator==(const Paragraph&) const = default;
  };
  struct Code {
    std::string code;
    std::optional<std::string> language;
    bool operator==(const Code&) const = default;
  };
  struct Quote {
    RichBlocks blocks;
    bool operator==(const Quote&) const = default;
  };
  struct List {
    std::optional<std::uint64_t> start;
    std::vector<RichBlocks> items;
    bool operator==(const List&) const = default;
  };
  std::variant<Paragraph, Code, Quote, List> value;

  RichBlock(Paragraph p) : value(std::move(p)) {}
  RichBlock(Code c) : value(std::move(c)) {}
  RichBlock(Quote q) : value(std::move(q)) {}
  RichBlock(List l) : value(std::move(l)) {}
  bool operator==(const RichBlock&) const = default;
};

using RichText = RichBlocks;

// Lists and quotes open at most this many levels; a deeper one is shown as
// the text typed.
inline constexpr std::size_t MAX_RICH_NESTING = 32;
// Bodies beyond this many bytes are read as Markdown up to a line end within
// them; the rest follows as plain text.
inline constexpr std::size_t MAX_MARKDOWN_BYTES = 100 * 1024;

// Never fails; the empty text gives no blocks.
RichText render_markdown(std::string_view body);

// The rendering of a text that does not change, made on first use and kept.
// Copies share it; any thread may ask. It takes no part in comparisons.
class KeptRichText {
 public:
  KeptRichText() = default;
  KeptRichText(const KeptRichText& other) noexcept : kept_(other.kept_.load(std::memory_order_acquire)) {}
  KeptRichText& operator=(const KeptRichText& other) noexcept {
    kept_.store(other.kept_.load(std::memory_order_acquire), std::memory_order_release);
    return *this;
  }
  // The rendering of `body`, which must be the text of every earlier call.
  const RichText& get(std::string_view body) const;
  bool operator==(const KeptRichText&) const { return true; }

 private:
  mutable std::atomic<std::shared_ptr<const RichText>> kept_;
};

// A readable dump of blocks, for tests and logs.
std::string debug_string(const RichText& text);

}  // namespace velk::chat
