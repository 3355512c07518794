#include "velk/desktop/view/intents.hpp"

#include <algorithm>
#include <utility>

#include "velk/desktop/session/session.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop::session {

namespace {

namespace unicode = proto::unicode;

// The channel's known paths, each with its nick: working reports and
// intents, sorted by normalised path, so the paths that overlap one are
// found by search rather than by comparing with every path.
class PathIndex {
 public:
  struct Entry {
    std::string_view path;
    const std::string* nick;
  };

  void add(const std::string& nick, const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
      const std::string_view n = chat::normalise_path(p);
      (n.empty() ? everywhere_ : sorted_).push_back({n, &nick});
    }
  }
  void done() { std::ranges::stable_sort(sorted_, {}, &Entry::path); }

  // Calls `visit` with each entry whose path overlaps `path`.
  template <class Visit>
  void overlapping(std::string_view path, Visit&& visit) const {
    const std::string_view q = chat::normalise_path(path);
    for (const Entry& e : everywhere_) visit(e);
    if (q.empty()) {
      for (const Entry& e : sorted_) visit(e);
      return;
    }
    // Equal to it or inside it.
    for (auto it = std::ranges::lower_bound(sorted_, q, {}, &Entry::path);
         it != sorted_.end() && it->path.starts_with(q); ++it) {
      if (it->path.size() == q.size() || it->path[q.size()] == '/') visit(*it);
    }
    // Folders it lies in.
    for (std::size_t slash = q.find('/'); slash != std::string_view::npos; slash = q.find('/', slash + 1)) {
      const std::string_view folder = q.substr(0, slash);
      auto [from, to] = std::ranges::equal_range(sorted_, folder, {}, &Entry::path);
      for (; from != to; ++from) visit(*from);
    }
  }

 private:
  std::vector<Entry> sorted_;
  std::vector<Entry> everywhere_;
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
  PathIndex index;
  for (const chat::Member& m : working) index.add(m.nick, m.paths);
  for (const chat::Intent& i : intents) index.add(i.nick, i.paths);
  index.done();

  std::vector<ChannelIntent> out;
  out.reserve(intents.size());
  for (const chat::Intent& intent : intents) {
    ChannelIntent row{intent.nick, intent.session, intent.summary, {}, intent.expires, {}};
    row.files.reserve(intent.paths.size());
    for (const std::string& path : intent.paths) {
      IntentFile file{path, false};
      index.overlapping(path, [&](const PathIndex::Entry& e) {
        if (unicode::eq_ignore_ascii_case(*e.nick, intent.nick)) return;
        file.shared = true;
        add_other(row.others, *e.nick);
      });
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
