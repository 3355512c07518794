#include "velk/desktop/view/intents.hpp"

#include <algorithm>
#include <utility>

#include "velk/desktop/session/session.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop::session {

namespace {

namespace unicode = proto::unicode;

// Whose paths are known in the channel: working reports and intents.
struct OnPaths {
  const std::string* nick;
  const std::vector<std::string>* paths;
};

void add_other(std::vector<std::string>& others, const std::string& nick) {
  const bool known =
      std::ranges::any_of(others, [&](const std::string& o) { return unicode::eq_ignore_ascii_case(o, nick); });
  if (!known) others.push_back(nick);
}

}  // namespace

std::vector<ChannelIntent> channel_intents(const chat::Chat& chat, std::string_view channel,
                                           const proto::UtcTime& now) {
  const std::vector<chat::Intent> intents = presence_rows(chat, channel, now);
  if (intents.empty()) return {};
  const std::vector<chat::Member> working = chat.presence.members(channel);
  std::vector<OnPaths> on;
  on.reserve(working.size() + intents.size());
  for (const chat::Member& m : working) on.push_back({&m.nick, &m.paths});
  for (const chat::Intent& i : intents) on.push_back({&i.nick, &i.paths});

  std::vector<ChannelIntent> out;
  out.reserve(intents.size());
  for (const chat::Intent& intent : intents) {
    ChannelIntent row{intent.nick, intent.session, intent.summary, {}, intent.expires, {}};
    row.files.reserve(intent.paths.size());
    for (const std::string& path : intent.paths) {
      IntentFile file{path, false};
      for (const OnPaths& o : on) {
        if (unicode::eq_ignore_ascii_case(*o.nick, intent.nick)) continue;
        const bool overlaps =
            std::ranges::any_of(*o.paths, [&](const std::string& p) { return chat::paths_overlap(p, path); });
        if (!overlaps) continue;
        file.shared = true;
        add_other(row.others, *o.nick);
      }
      row.files.push_back(std::move(file));
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<ChannelIntent> channel_intents(const chat::Chat& chat, std::string_view channel) {
  return channel_intents(chat, channel, chat.clock ? chat.clock() : proto::UtcTime::now());
}

}  // namespace velk::desktop::session
