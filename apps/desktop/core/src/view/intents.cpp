#include "velk/desktop/view/intents.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "velk/core/ipc/records.hpp"
#include "velk/proto/byte_order.hpp"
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
    // The path's first 16 bytes as two big-endian numbers, zero-padded:
    // they order as the bytes do, so most comparisons in the sort need no
    // string comparison.
    std::uint64_t head = 0;
    std::uint64_t next = 0;
  };

  template <class Paths>
  void add(const std::string& nick, const Paths& paths) {
    for (const std::string& p : paths) {
      const std::string_view n = chat::normalise_path(p);
      if (n.empty()) {
        everywhere_.push_back({n, &nick});
        continue;
      }
      sorted_.push_back(entry(n, &nick));
    }
  }
  void done() { std::ranges::stable_sort(sorted_, before); }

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
    const Entry probe = entry(q, nullptr);
    for (auto it = std::ranges::lower_bound(sorted_, probe, before); it != sorted_.end() && starts_with(*it, probe);
         ++it) {
      if (it->path.size() == q.size() || it->path[q.size()] == '/') visit(*it);
    }
    // Folders it lies in.
    for (std::size_t slash = q.find('/'); slash != std::string_view::npos; slash = q.find('/', slash + 1)) {
      auto [from, to] = std::ranges::equal_range(sorted_, entry(q.substr(0, slash), nullptr), before);
      for (; from != to; ++from) visit(*from);
    }
  }

 private:
  static Entry entry(std::string_view path, const std::string* nick) {
    return {path, nick, word(path, 0), word(path, 8)};
  }
  // The order of the paths' bytes.
  static bool before(const Entry& a, const Entry& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    return a.path < b.path;
  }
  // The top `n` of a word's 8 bytes.
  static std::uint64_t top(std::size_t n) { return n >= 8 ? ~0ull : n == 0 ? 0 : ~0ull << (8 * (8 - n)); }
  // Whether `e`'s path starts with the probe's, by its words first.
  static bool starts_with(const Entry& e, const Entry& probe) {
    const std::size_t n = probe.path.size();
    if (e.path.size() < n || (e.head & top(n)) != probe.head) return false;
    if (n <= 8) return true;
    if ((e.next & top(n - 8)) != probe.next) return false;
    return n <= 16 || e.path.substr(16, n - 16) == probe.path.substr(16);
  }
  static std::uint64_t word(std::string_view s, std::size_t from) { return proto::big_endian_word(s, from); }

  std::vector<Entry> sorted_;
  std::vector<Entry> everywhere_;
};

void add_other(std::vector<const std::string*>& others, const std::string& nick) {
  const bool known = std::ranges::any_of(others, [&](const std::string* o) {
    return o->size() == nick.size() && unicode::eq_ignore_ascii_case(*o, nick);
  });
  if (!known) others.push_back(&nick);
}

}  // namespace

std::vector<ChannelIntent> channel_intents(const chat::Chat& chat, std::string_view channel,
                                           const proto::UtcTime& now) {
  // Read in place: the presence's copies of its records are not needed here.
  const chat::Presence& presence = chat.presence;
  const auto listed = presence.intents.find(channel);
  if (listed == presence.intents.end()) return {};
  const std::uint64_t at = now.unix_seconds_clamped();
  std::vector<const chat::Intent*> intents;
  for (const auto& [key, intent] : listed->second)
    if (core::ipc::intent_counts(intent, at)) intents.push_back(&intent);
  if (intents.empty()) return {};
  PathIndex index;
  if (const auto working = presence.changing.find(channel); working != presence.changing.end()) {
    for (const auto& [nick, entries] : working->second)
      for (const auto& [key, entry] : entries) index.add(nick, entry.paths);
  }
  for (const chat::Intent* i : intents) index.add(i->nick, i->paths);
  index.done();

  std::vector<ChannelIntent> out;
  out.reserve(intents.size());
  // The nicks met so far, by the string they are held in (a nick's paths
  // share one), and whether each is the intent's own; and the others among
  // them, copied out once per intent. Both kept for the next intent.
  std::vector<std::pair<const std::string*, bool>> met;
  std::vector<const std::string*> others;
  for (const chat::Intent* intent : intents) {
    ChannelIntent& row = out.emplace_back(intent->nick, intent->session, intent->summary,
                                          std::vector<IntentFile>{}, intent->expires, std::vector<std::string>{});
    row.files.reserve(intent->paths.size());
    met.clear();
    others.clear();
    for (const std::string& path : intent->paths) {
      IntentFile file{path, false};
      index.overlapping(path, [&](const PathIndex::Entry& e) {
        auto known = std::ranges::find(met, e.nick, &std::pair<const std::string*, bool>::first);
        if (known == met.end()) {
          const bool own = unicode::eq_ignore_ascii_case(*e.nick, intent->nick);
          met.emplace_back(e.nick, own);
          if (!own) add_other(others, *e.nick);
          known = met.end() - 1;
        }
        if (!known->second) file.shared = true;
      });
      row.files.push_back(std::move(file));
    }
    row.others.reserve(others.size());
    for (const std::string* o : others) row.others.push_back(*o);
  }
  return out;
}

std::vector<ChannelIntent> channel_intents(const chat::Chat& chat, std::string_view channel) {
  return channel_intents(chat, channel, chat.clock ? chat.clock() : proto::UtcTime::now());
}

}  // namespace velk::desktop::session
