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
namespace detail {
// The same, always through the Markdown parser.
RichText render_markdown_parsed(std::string_view body);
}  // namespace detail

// The rendering of a text that does not change, made on first use and kept.
// Copies share it; any thread may ask. It takes no part in comparisons. A
// move and the copy of one not yet made touch no shared count.
class KeptRichText {
 public:
  KeptRichText() = default;
  KeptRichText(const KeptRichText& other) noexcept : kept_(other.share()) {}
  KeptRichText(KeptRichText&& other) noexcept : kept_(other.take()) {}
  KeptRichText& operator=(const KeptRichText& other) noexcept {
    if (this != &other) replace(other.share());
    return *this;
  }
  KeptRichText& operator=(KeptRichText&& other) noexcept {
    if (this != &other) replace(other.take());
    return *this;
  }
  ~KeptRichText() { release(kept_.load(std::memory_order_relaxed)); }
  // The rendering of `body`, which must be the text of every earlier call.
  const RichText& get(std::string_view body) const;
  bool operator==(const KeptRichText&) const { return true; }

 private:
  struct Kept {
    RichText text;
    std::atomic<std::size_t> owners{1};
  };
  // The kept rendering with one more owner, or null.
  [[nodiscard]] Kept* share() const noexcept {
    Kept* k = kept_.load(std::memory_order_acquire);
    if (k) k->owners.fetch_add(1, std::memory_order_relaxed);
    return k;
  }
  // The kept rendering of one being moved from, which no other thread uses.
  Kept* take() noexcept {
    Kept* k = kept_.load(std::memory_order_relaxed);
    kept_.store(nullptr, std::memory_order_relaxed);
    return k;
  }
  void replace(Kept* k) noexcept {
    Kept* old = kept_.load(std::memory_order_relaxed);
    kept_.store(k, std::memory_order_release);
    release(old);
  }
  static void release(Kept* k) noexcept {
    if (k && k->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete k;
  }
  mutable std::atomic<Kept*> kept_{nullptr};
};

// A readable dump of blocks, for tests and logs.
std::string debug_string(const RichText& text);

}  // namespace velk::chat
