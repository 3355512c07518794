// The chat model on lines split from the input, registered as the tests
// register it, with its invariants checked after each line: conversations
// sorted, the current one in range, none above its cap.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velk/chat/chat.hpp"
#include "velk/irc/line.hpp"

namespace chat = velk::chat;

namespace {

chat::Chat registered() {
  chat::Chat c = chat::Chat::with_options("", "server", {}, chat::ChatOptions::desktop());
  // A fixed clock: a run depends on its input alone.
  c.clock = [] { return velk::proto::UtcTime::from_unix(1'772'357'400); };
  velk::irc::RegistrationSummary s;
  s.nick = "ada";
  s.history = true;
  s.echo = true;
  s.read_marker = true;
  s.redaction = true;
  c.on_registered(s);
  return c;
}

void check(const chat::Chat& c) {
  if (c.conversations.empty() || c.current >= c.conversations.size()) std::abort();
  for (std::size_t i = 0; i < c.conversations.size(); ++i) {
    const chat::Conversation& conv = c.conversations[i];
    if (conv.messages.size() > c.options.max_messages) std::abort();
    if (i > 0 && conv.sort_key() < c.conversations[i - 1].sort_key()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  chat::Chat c = registered();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view raw = rest.substr(0, nl);
    rest = nl == rest.npos ? std::string_view() : rest.substr(nl + 1);
    if (auto parsed = velk::irc::parse_line(raw)) {
      (void)c.handle_line(std::move(*parsed));
      check(c);
    }
  }
  (void)c.take_read_markers();
  check(c);
  return 0;
}
