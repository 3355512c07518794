/*
 * Turns chat messages and agent events into plain text, and nicks and dates into labels. line_text
 * visits a message's kind; for an agent message it takes the words and paths from event_summary
 * and adds the agent's label and the joined paths itself. event_line prefers a message's bare text
 * and falls back to line_text. The label functions start from the nick, and service_label looks in
 * the message first.
 */
#include "velk/chat/line_text.hpp"

#include <fmt/format.h>

#include "velk/chat/body.hpp"
#include "velk/chat/chat.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {
namespace {

namespace unicode = proto::unicode;

// Merges several lambdas into one callable for std::visit. The sets below have no catch-all, so a
// kind without a matching lambda fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

std::string join(std::span<const std::string> items, std::string_view sep) {
  std::string out;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k) out += sep;
    out += items[k];
  }
  return out;
}

std::string with_reason(std::string text, const RareText& reason) {
  if (reason) return fmt::format("{} ({})", text, *reason);
  return text;
}

// The first 7 bytes when they end on a character boundary, else the whole.
std::string_view short_hash(std::string_view hash) {
  // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut before it would split that
  // character. Seven bytes or fewer come back whole.
  if (hash.size() > 7 && (static_cast<unsigned char>(hash[7]) & 0xC0) != 0x80) return hash.substr(0, 7);
  return hash;
}

// A continued event without a branch reads "and 2 files". One with a branch, or a fresh one with
// paths, reads "has uncommitted changes in 2 files", plus " on main" when the branch is known.
// Only a fresh event without paths reports that the changes are gone.
std::string working_text(const proto::Event::Working& w) {
  std::string files = w.paths.size() == 1 ? std::string("1 file") : fmt::format("{} files", w.paths.size());
  std::string on = w.branch ? fmt::format(" on {}", strip_formatting(*w.branch)) : std::string();
  if (w.continued && !w.branch) return "and " + files;
  if (w.continued || !w.paths.empty()) return fmt::format("has uncommitted changes in {}{}", files, on);
  return "committed or dropped all changes" + on;
}

bool starts_guest(std::string_view nick) {
  return nick.size() >= 6 && unicode::eq_ignore_ascii_case(nick.substr(0, 6), "guest-");
}

}  // namespace

EventSummary event_summary(const proto::Event& event) {
  using E = proto::Event;
  return std::visit(
      Overloaded{
          [](const E::Intent& e) { return EventSummary{strip_formatting(e.summary), e.paths, 0}; },
          [](const E::Working& e) { return EventSummary{working_text(e), e.paths, 1}; },
          [](const E::Commit& e) {
            return EventSummary{
                fmt::format("{}  ({} {})", strip_formatting(e.subject), e.branch, short_hash(e.sha)), {}, 2};
          },
          [](const E::Push& e) {
            std::string r =
                fmt::format("{} {} to {}", e.forced ? "force-pushed" : "pushed", e.branch, short_hash(e.head));
            // No subject leaves the line bare, one is shown whole, and of three the first is shown
            // with "and 2 more".
            if (e.subjects.size() == 1) r = fmt::format("{}: {}", r, strip_formatting(e.subjects[0]));
            if (e.subjects.size() >= 2)
              r = fmt::format("{}: {} and {} more", r, strip_formatting(e.subjects[0]), e.subjects.size() - 1);
            return EventSummary{std::move(r), e.paths, 3};
          },
          [](const E::Text& e) { return EventSummary{strip_formatting(e.body), {}, 4}; },
          [](const E::Query& e) {
            std::string text = strip_formatting(e.text);
            if (e.to) text = fmt::format("to {}: {}", *e.to, text);
            return EventSummary{std::move(text), {}, 6};
          },
          [](const E::Answer& e) { return EventSummary{strip_formatting(e.text), {}, 7}; },
          [](const E::File& e) {
            return EventSummary{fmt::format("shared {} ({})", strip_formatting(e.name), human_size(e.size)), {}, 5};
          },
          [](const E::Custom& e) { return EventSummary{strip_formatting(e.text), {}, 4}; },
      },
      event.value);
}

std::string line_text(const ChatMessage& m) {
  using K = MessageKind;
  const std::string& s = m.sender;
  return std::visit(
      Overloaded{
          [&](const K::Text& k) { return fmt::format("<{}> {}", s, k.text); },
          [&](const K::Action& k) { return fmt::format("* {} {}", s, k.text); },
          [&](const K::Notice& k) { return fmt::format("-{}- {}", s, k.text); },
          [&](const K::Agent& k) {
            EventSummary sum = event_summary(k.message->event);
            std::string out = fmt::format("[{}] {}: {}", sum.word_text(), agent_label(s, k.message->session), sum.text);
            if (!sum.paths.empty()) out += fmt::format(" ({})", join(sum.paths, ", "));
            return out;
          },
          [&](const K::Undecoded& k) { return fmt::format("* {} {}", s, k.text); },
          [&](const K::Join&) { return fmt::format("{} joined", s); },
          [&](const K::Part& k) { return with_reason(fmt::format("{} left", s), k.reason); },
          [&](const K::Quit& k) { return with_reason(fmt::format("{} quit", s), k.reason); },
          [&](const K::Kick& k) { return with_reason(fmt::format("{} removed {}", s, k.nick), k.reason); },
          [&](const K::Nick& k) { return fmt::format("{} is now {}", s, k.nick); },
          [&](const K::Topic& k) { return fmt::format("{} set the topic: {}", s, k.text); },
          [&](const K::Overlap& k) {
            return fmt::format("[overlap] {} {}", changing_line(k.nicks), join(*k.paths, ", "));
          },
          [&](const K::Info& k) { return k.text; },
          [&](const K::Support& k) { return support_event_text(s, k.tag, s); },
      },
      m.kind.value);
}

// A kind that carries text of its own gives just that text, without the sender; the rest get the
// full wording.
std::string event_line(const ChatMessage& message) {
  if (const std::string* text = message.kind.text()) return *text;
  return line_text(message);
}

std::string changing_line(std::span<const std::string> names) {
  switch (names.size()) {
    case 0:
      return "nobody is changing";
    case 1:
      return fmt::format("{} is changing", names[0]);
    case 2:
      return fmt::format("{} and {} are both changing", names[0], names[1]);
    default:
      return fmt::format("{} and {} are all changing", join(names.first(names.size() - 1), ", "), names.back());
  }
}

std::string agent_label(std::string_view nick, std::string_view session) {
  // A session equal to the nick, compared byte for byte, would only repeat it, so it is left out
  // like an empty one.
  if (!session.empty() && session != nick) return fmt::format("{}/{}", nick, session);
  return std::string(nick);
}

// Takes the part before the first dash as the owner: "ana-x1" gives "ana's agent". Guests are
// tested first, or "guest-7" would read "guest's agent". A nick without a dash, or with its first
// dash at either end, stays as it is.
std::string owner_label(std::string_view nick) {
  if (starts_guest(nick)) return std::string(nick);
  std::size_t dash = nick.find('-');
  if (dash != nick.npos && dash != 0 && dash + 1 != nick.size()) return fmt::format("{}'s agent", nick.substr(0, dash));
  return std::string(nick);
}

// Tries the message's app, then its session unless that is "watcher", then what follows the nick's
// first four bytes, and takes the first that slugify_short accepts. "velk" is the last resort, so
// only a nick of another kind gives no label.
std::optional<std::string> service_label(std::string_view nick, const proto::Message* message) {
  if (irc::nick_kind(nick) != irc::NickKind::App) return std::nullopt;
  // The size test matters because substr throws when its start lies past the end.
  std::string_view rest = nick.size() > 4 ? nick.substr(4) : std::string_view();
  while (rest.starts_with('-')) rest.remove_prefix(1);
  if (message) {
    if (message->app)
      if (auto slug = proto::slugify_short(*message->app)) return slug;
    if (message->session != "watcher")
      if (auto slug = proto::slugify_short(message->session)) return slug;
  }
  if (auto slug = proto::slugify_short(rest)) return slug;
  return "velk";
}

std::string person_label(std::string_view nick) {
  if (nick.size() > 5 && starts_guest(nick)) return guest_label(nick);
  return std::string(nick);
}

// The day must be a valid date, since its month indexes the table directly: month 3 reads entry 2.
std::string day_header(std::chrono::year_month_day day, std::chrono::year_month_day today) {
  using namespace std::chrono;
  static constexpr std::string_view kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
  static constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
  if (day == today) return "Today";
  // Going through sys_days counts real days, so 28 February is yesterday on 1 March of a common
  // year.
  if (sys_days(day) == sys_days(today) - days(1)) return "Yesterday";
  weekday wd{sys_days(day)};
  return fmt::format("{} {} {} {}", kWeekdays[wd.c_encoding()], static_cast<unsigned>(day.day()),
                     kMonths[static_cast<unsigned>(day.month()) - 1], static_cast<int>(day.year()));
}

// Goes word by word and returns the first that starts with a lowercase web scheme once leading
// quotes and brackets are off. The result is a view into text and is valid only as long as text's
// storage.
std::optional<std::string_view> first_url(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The next word: a run of characters that are not White_Space.
    std::size_t start = pos;
    std::size_t end = pos;
    bool in_word = false;
    while (pos < text.size()) {
      std::size_t at = pos;
      // Bytes that do not decode count as part of a word, not as a space.
      std::optional<char32_t> c = unicode::next_scalar(text, pos);
      bool space = c && unicode::is_white_space(*c);
      if (!in_word) {
        if (space) continue;
        in_word = true;
        start = at;
      } else if (space) {
        end = at;
        break;
      }
      end = pos;
    }
    if (!in_word) break;
    std::string_view word = text.substr(start, end - start);
    while (!word.empty() && std::string_view("\"'(<").find(word.front()) != std::string_view::npos)
      word.remove_prefix(1);
    if (word.starts_with("https://") || word.starts_with("http://")) {
      // Trailing punctuation is taken as the sentence's, not the address's: a word ending in ")."
      // loses both characters, from the back.
      while (!word.empty() && std::string_view(".,;:!?)>\"'").find(word.back()) != std::string_view::npos)
        word.remove_suffix(1);
      return word;
    }
  }
  return std::nullopt;
}

}  // namespace velk::chat
