/*
 * Checks the plain text made from chat messages and agent events: whole lines, short summaries,
 * labels, day headers and the first link in a text. The functions under test are called with
 * values built on the spot, without a Chat or a connection. Two helpers wrap a kind or an agent
 * event into a ChatMessage, and the tables then pair each input with the exact text expected. The
 * expected strings are compared byte by byte, so spacing such as the two blanks before a commit's
 * branch is part of the check.
 */
#include "velk/chat/line_text.hpp"

#include <gtest/gtest.h>

#include "chat_test_util.hpp"

namespace velk::chat {
namespace {

using namespace std::chrono;
using E = proto::Event;

ChatMessage message(std::string sender, MessageKind kind) {
  ChatMessage m;
  m.sender = std::move(sender);
  m.kind = std::move(kind);
  m.time = testing::at(0);
  return m;
}

// The session is passed separately from the sender because line_text joins the two as
// "sender/session", unless they are equal.
ChatMessage agent(std::string sender, std::string session, proto::Event event) {
  proto::Message msg;
  msg.session = std::move(session);
  msg.event = std::move(event);
  return message(std::move(sender), MessageKind::Agent{std::move(msg)});
}

TEST(LineText, EveryKind) {
  using K = MessageKind;
  struct Case {
    ChatMessage message;
    std::string text;
  };
  // Optional reasons add a bracketed part only when present, as the paired Part and Kick rows
  // show. Undecoded text is printed in the form of an action. In the last row the session equals
  // the nick, so the label is "alice-worker" alone, and the bold codes around "hello" are dropped.
  const std::vector<Case> cases = {
      {message("bob", K::Text{"hi"}), "<bob> hi"},
      {message("bob", K::Action{"waves"}), "* bob waves"},
      {message("bob", K::Notice{"note"}), "-bob- note"},
      {message("bob", K::Undecoded{"raw"}), "* bob raw"},
      {message("bob", K::Join{}), "bob joined"},
      {message("alice", K::Part{}), "alice left"},
      {message("alice", K::Part{"bye"}), "alice left (bye)"},
      {message("alice", K::Quit{"gone"}), "alice quit (gone)"},
      {message("alice", K::Kick{"eve", std::nullopt}), "alice removed eve"},
      {message("alice", K::Kick{"eve", "spam"}), "alice removed eve (spam)"},
      {message("alice", K::Nick{"al"}), "alice is now al"},
      {message("alice", K::Topic{"plans"}), "alice set the topic: plans"},
      {message("", K::Overlap{{"a", "b"}, {"x.rs", "y.rs"}}), "[overlap] a and b are both changing x.rs, y.rs"},
      {message("", K::Info{"You're back."}), "You're back."},
      {agent("alice-worker", "s1", E::Intent{"refactor the parser", {"src/a.rs", "src/b.rs"}, {}, {}}),
       "[intent] alice-worker/s1: refactor the parser (src/a.rs, src/b.rs)"},
      {agent("alice-worker", "alice-worker", E::Text{"\x02hello\x02"}), "[post] alice-worker: hello"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_text(c.message), c.text);
  // For a text message event_line gives the body without the sender, while for a join it gives the
  // same sentence as line_text.
  EXPECT_EQ(event_line(message("bob", K::Text{"hi"})), "hi");
  EXPECT_EQ(event_line(message("bob", K::Join{})), "bob joined");
}

TEST(LineText, EventSummaries) {
  auto working = [](std::vector<std::string> paths, bool continued, std::optional<std::string> branch) {
    E::Working w;
    w.paths = std::move(paths);
    w.continued = continued;
    w.branch = std::move(branch);
    return proto::Event(std::move(w));
  };
  auto push = [](bool forced, std::vector<std::string> subjects) {
    E::Push p;
    p.branch = "main";
    // Ten characters long, so that the summaries show it cut to seven: "abc1234".
    p.head = "abc1234567";
    p.forced = forced;
    p.subjects = std::move(subjects);
    return proto::Event(std::move(p));
  };
  proto::File file;
  file.name = "shot.png";
  // 1536 bytes is 1.5 times 1024, which gives the "1.5 KB" in the shared file's row.
  file.size = 1536;
  struct Case {
    proto::Event event;
    std::string text;
    // In the rows below this number depends on the kind of event alone: each Working row expects
    // 1, whatever its paths, branch or wording.
    std::uint8_t word;
  };
  const std::string sha40(40, 'f');
  // A continued Working event is shortened to "and 3 files" only without a branch; with "dev" the
  // full sentence returns. No paths and not continued means the changes are gone. Commit ids are
  // cut to seven bytes, and shorter ones stay whole. In the "odd" row the seventh byte is the
  // first half of a two-byte character, so the id is left uncut instead of being split.
  const std::vector<Case> cases = {
      {working({"a"}, false, "main"), "has uncommitted changes in 1 file on main", 1},
      {working({"a", "b", "c"}, false, std::nullopt), "has uncommitted changes in 3 files", 1},
      {working({"a", "b", "c"}, true, std::nullopt), "and 3 files", 1},
      {working({}, true, std::nullopt), "and 0 files", 1},
      {working({}, true, "dev"), "has uncommitted changes in 0 files on dev", 1},
      {working({}, false, std::nullopt), "committed or dropped all changes", 1},
      {working({}, false, "main"), "committed or dropped all changes on main", 1},
      {E::Commit{"main", sha40, "fix it", {"a"}}, "fix it  (main fffffff)", 2},
      {E::Commit{"main", "abc12", "short", {}}, "short  (main abc12)", 2},
      {E::Commit{"main", "abcdef\xC3\xA9z", "odd", {}}, "odd  (main abcdef\xC3\xA9z)", 2},
      {push(false, {"fix", "tidy"}), "pushed main to abc1234: fix and 1 more", 3},
      {push(true, {"fix"}), "force-pushed main to abc1234: fix", 3},
      {push(false, {}), "pushed main to abc1234", 3},
      {E::Query{"q1", "bob", "ready?"}, "to bob: ready?", 6},
      {E::Query{"q1", std::nullopt, "ready?"}, "ready?", 6},
      {E::Answer{"q1", std::nullopt, "yes"}, "yes", 7},
      {file, "shared shot.png (1.5 KB)", 5},
      {E::Custom{"build", {}, "built"}, "built", 4},
  };
  for (const Case& c : cases) {
    EventSummary s = event_summary(c.event);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.word, c.word) << c.text;
  }
  // Only the Working summary hands its paths on; the Commit below has one too, but its summary's
  // list is empty.
  EXPECT_EQ(event_summary(working({"a"}, false, std::nullopt)).paths, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(event_summary(E::Commit{"main", "abc", "s", {"a"}}).paths.empty());
}

TEST(LineText, Labels) {
  const std::vector<std::string> three = {"a", "b", "c"};
  EXPECT_EQ(changing_line(three), "a, b and c are all changing");
  // A span is taken, so part of a list can be passed without copying it.
  EXPECT_EQ(changing_line(std::span(three).first(1)), "a is changing");
  EXPECT_EQ(changing_line({}), "nobody is changing");

  EXPECT_EQ(agent_label("bob-x", "s1"), "bob-x/s1");
  EXPECT_EQ(agent_label("bob-x", ""), "bob-x");
  EXPECT_EQ(agent_label("bob-x", "bob-x"), "bob-x");

  EXPECT_EQ(owner_label("alice-worker"), "alice's agent");
  // An owner needs text on both sides of the hyphen, which "-x" and "x-" lack. Guest nicks have
  // the same shape as agent nicks and are excluded by their prefix, in either case.
  for (std::string nick : {"alice", "-x", "x-", "guest-ab12", "GUEST-ab12"}) EXPECT_EQ(owner_label(nick), nick);

  EXPECT_EQ(person_label("guest-ab12cd"), guest_label("guest-ab12cd"));
  // Without the hyphen "guest" is an ordinary nick and gets no guest label.
  EXPECT_EQ(person_label("guest"), "guest");
  EXPECT_EQ(person_label("bob"), "bob");

  proto::Message watcher;
  // This session name does not count as a label, so velk-ci falls back to the part of its nick
  // after the prefix, "ci". A real session name comes before that, and the app name is used when
  // it is set. Labels are lower-cased, and "Deploy Bot" also loses its space.
  watcher.session = "watcher";
  proto::Message app = watcher;
  app.app = "Deploy Bot";
  proto::Message session = watcher;
  session.session = "Nightly";
  EXPECT_EQ(service_label("bob", nullptr), std::nullopt);
  EXPECT_EQ(service_label("velk", &watcher), "velk");
  EXPECT_EQ(service_label("velk-ci", &watcher), "ci");
  EXPECT_EQ(service_label("velk--ci", nullptr), "ci");
  EXPECT_EQ(service_label("velk-ci", &session), "nightly");
  EXPECT_EQ(service_label("velk-ci", &app), "deploybot");
}

TEST(LineText, DayHeaders) {
  // The first of January makes "Yesterday" cross both a month and a year, so comparing day numbers
  // alone would fail.
  const year_month_day today = 2026y / January / 1d;
  EXPECT_EQ(day_header(today, today), "Today");
  EXPECT_EQ(day_header(2025y / December / 31d, today), "Yesterday");
  EXPECT_EQ(day_header(2025y / December / 30d, today), "Tuesday 30 December 2025");
  EXPECT_EQ(day_header(2026y / March / 1d, 2026y / March / 2d), "Yesterday");
  EXPECT_EQ(day_header(2024y / February / 29d, today), "Thursday 29 February 2024");
  // A day after today has no word of its own and is written out in full.
  EXPECT_EQ(day_header(2026y / January / 2d, today), "Friday 2 January 2026");
}

TEST(LineText, FirstUrl) {
  struct Case {
    std::string text;
    std::optional<std::string> url;
  };
  // Closing brackets, quotes and sentence marks after a link are not part of it, but a "?" inside
  // it is. The fifth row ends the link at U+2003, a space outside ASCII, so testing for ASCII
  // blanks alone is not enough. Other schemes are passed over, including "httpx", which merely
  // begins like one that is accepted.
  const std::vector<Case> cases = {
      {"see (https://example.test/a?b=1).", "https://example.test/a?b=1"},
      {"at <http://example.test/x>!", "http://example.test/x"},
      {"\"'https://example.test/q'\",", "https://example.test/q"},
      {"first http://one.test then https://two.test", "http://one.test"},
      {"tab\thttps://example.test\xE2\x80\x83next", "https://example.test"},
      {"ftp://x.test and httpx://y", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto url = first_url(c.text);
    // The view is copied into a string so that both sides have the same optional type.
    EXPECT_EQ(url ? std::optional<std::string>(*url) : std::nullopt, c.url) << c.text;
    if (url) {
      // The result must point into the text that was passed in and not into a copy, so a caller
      // can work out where the link stands. It is therefore valid only as long as that text lives.
      EXPECT_TRUE(url->data() >= c.text.data() && url->data() < c.text.data() + c.text.size());
    }
  }
}

}  // namespace
}  // namespace velk::chat
