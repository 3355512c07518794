#pragma once

// The intents of one channel as the details panel lists them: who means to
// change which files, and who else is on those files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/proto/time.hpp"

namespace velk::desktop::session {

struct IntentFile {
  std::string path;
  // Somebody else works on it or means to.
  bool shared = false;
  bool operator==(const IntentFile&) const = default;
};

struct ChannelIntent {
  std::string nick;
  std::string session;
  std::string summary;
  std::vector<IntentFile> files;
  // Unix seconds; none for an intent without end.
  std::optional<std::uint64_t> expires;
  // The other nicks on the same files, in the order of their paths.
  std::vector<std::string> others;
  bool operator==(const ChannelIntent&) const = default;
};

// The channel's intents that still count at `now`. Others are the nicks of
// the channel's working reports and other intents whose paths overlap a
// file (ASCII case-insensitive nicks, the intent's own left out).
std::vector<ChannelIntent> channel_intents(const chat::Chat& chat, std::string_view channel,
                                           const proto::UtcTime& now);
// Against the chat model's clock.
std::vector<ChannelIntent> channel_intents(const chat::Chat& chat, std::string_view channel);

}  // namespace velk::desktop::session
