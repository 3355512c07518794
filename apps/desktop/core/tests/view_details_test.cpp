// The details panel's values: sections, person rows, intent and overlap
// rows, the channel intents and the profile card.

#include "velk/desktop/view/details.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app_fixture.hpp"
#include "session_fixture.hpp"
#include "velk/desktop/view/profile_card.hpp"
#include "velk/theme/colors.hpp"

namespace velk::desktop {
namespace {

using testing::feed;
using testing::fixture_chat;
using testing::make_current;
using view::DetailsInputs;
using view::ExpandedKeys;

// One fixed second stands in for the clock, in unix seconds, so expiries such as NOW + 600 and the
// labels made from them come out the same on every run.
constexpr std::int64_t NOW = 1'750'000'000;

// Takes a pointer to a palette field, so a case table can name a colour without reading it. The
// field is looked up in the current theme at the time of the call and turned into the Hsla form
// that the views hold.
theme::Hsla token(theme::Rgb theme::Palette::*field) { return theme::color(theme::current().*field); }

Instant instant(std::int64_t unix) { return Instant(std::chrono::seconds(unix)); }

// The summary is derived from the session, so session s1 gives "tidy s1" and a row can be traced
// back to its intent. Expiry is in unix seconds, and leaving it out gives an intent without an
// end.
chat::Intent intent(std::string nick, std::string session, std::vector<std::string> paths,
                    std::optional<std::uint64_t> expires = std::nullopt) {
  chat::Intent i;
  i.nick = std::move(nick);
  i.session = std::move(session);
  i.summary = "tidy " + i.session;
  i.paths = std::move(paths);
  i.expires = expires;
  return i;
}

// Writes a work report straight into the presence state of #dev, with no message line behind it.
// Two nicks reporting the same path this way is what produces an overlap in the tests below.
void working(chat::Chat& chat, std::string_view nick, std::string session, std::vector<std::string> paths) {
  chat.presence.apply_working("#dev", nick, chat::WorkRecord{std::nullopt, std::nullopt, std::move(session)}, paths,
                              false);
}

// #dev open with bob and his machine bob-pc in it.
chat::Chat dev_chat() {
  chat::Chat chat = fixture_chat();
  feed(chat, ":bob-pc!u@h JOIN #dev");
  make_current(chat, "#dev");
  return chat;
}

// NOW goes in twice, as UtcTime to choose the inputs and as an Instant to build the panel, and the
// two must name the same second. With the default empty key set, every section and person is
// closed.
view::DetailsPanel panel(const chat::Chat& chat, const ExpandedKeys& expanded = {}) {
  return view::details_panel(chat, view::details_inputs(chat, "#dev", proto::UtcTime::from_unix(NOW)), expanded,
                             std::nullopt, 1200, instant(NOW));
}

TEST(ChannelIntents, FilesSharedWithOthersAndExpiry) {
  chat::Chat chat = dev_chat();
  const std::uint64_t now = NOW;
  // Bob's intent names a file that lies below carol's "src", so the two intents touch although no
  // path is spelled the same in both.
  chat.presence.apply_intent("#dev", intent("bob-pc", "s1", {"src/login.cpp", "README.md"}, now + 600), now);
  chat.presence.apply_intent("#dev", intent("carol", "s2", {"src"}), now);
  // Ends one second before now, but is applied as of 100 seconds before, when it still had 99
  // seconds to run. It is therefore a valid intent on arrival and must still be missing from the
  // rows.
  chat.presence.apply_intent("#dev", intent("dan", "s3", {"docs"}, now - 1), now - 100);
  // bob-pc's own report on the file is no sharing; ada's is.
  working(chat, "bob-pc", "s1", {"src/login.cpp"});
  // This report turns bob's src/login.cpp into a shared file and puts ada among the others of both
  // rows.
  working(chat, "ada", "w1", {"src/login.cpp"});
  // Nicks in other letter cases: bob-pc's own, and ada named once.
  working(chat, "BOB-PC", "s9", {"README.md"});
  // A different file from her first report, yet also below "src". Carol's row now meets ada
  // through two reports under two spellings.
  working(chat, "Ada", "w2", {"src/other.cpp"});

  const std::vector<session::ChannelIntent> rows = session::channel_intents(chat, "#dev");
  ASSERT_EQ(rows.size(), 2u);  // dan's has lapsed
  const session::ChannelIntent& bob = rows[0];
  EXPECT_EQ(bob.nick, "bob-pc");
  EXPECT_EQ(bob.summary, "tidy s1");
  EXPECT_EQ(bob.expires, now + 600);
  // README.md stays unshared even though BOB-PC reports work on it, because that nick is bob-pc in
  // another case and a nick does not share with itself.
  EXPECT_EQ(bob.files, (std::vector<session::IntentFile>{{"src/login.cpp", true}, {"README.md", false}}));
  // Ada comes from her work report and carol from her intent on the folder above the file, so both
  // kinds of record feed this list.
  EXPECT_EQ(bob.others, (std::vector<std::string>{"ada", "carol"}));
  const session::ChannelIntent& carol = rows[1];
  // Nobody else names "src" itself. It counts as shared because src/login.cpp and src/other.cpp
  // lie inside it.
  EXPECT_EQ(carol.files, (std::vector<session::IntentFile>{{"src", true}}));
  EXPECT_EQ(carol.others, (std::vector<std::string>{"ada", "bob-pc"}));
  EXPECT_TRUE(session::channel_intents(chat, "#other").empty());
}

// The section is an optional value: with neither intents nor overlaps it is absent, not an empty
// box, so callers must test it before reading the header.
TEST(DetailsPanel, ChangingNowOnlyWithEntriesTitleAndCount) {
  chat::Chat chat = dev_chat();
  view::DetailsPanel none = panel(chat);
  EXPECT_EQ(none.box.id, "presence");
  EXPECT_EQ(none.box.role, theme::Role::Complementary);
  EXPECT_EQ(none.box.accessible_label, "Who is working on what");
  EXPECT_EQ(none.width_px, 280);
  EXPECT_EQ(none.people_caption.caption, "PEOPLE");
  EXPECT_FALSE(none.agent);
  EXPECT_FALSE(none.changing);

  // One overlap: warning, count 1, closed until the key is there.
  working(chat, "ada", "w1", {"src/a.cpp"});
  // Second nick on the same path. Two reports on one file make one overlap, hence the count of 1.
  working(chat, "bob-pc", "s1", {"src/a.cpp"});
  view::DetailsPanel one = panel(chat);
  ASSERT_TRUE(one.changing);
  EXPECT_EQ(one.changing->header.id, "changing-now");
  EXPECT_EQ(one.changing->header.role, theme::Role::Button);
  EXPECT_EQ(one.changing->header.accessible_label, "Changing now");
  EXPECT_EQ(one.changing->title_color, token(&theme::Palette::warning));
  EXPECT_EQ(one.changing->count, 1u);
  EXPECT_EQ(one.changing->marker, "▸");
  // A closed section still carries its count but leaves the row lists empty, so an empty list here
  // does not mean that nothing is changing.
  EXPECT_TRUE(one.changing->overlaps.empty());
  view::DetailsPanel opened = panel(chat, {"changing-now"});
  EXPECT_EQ(opened.changing->marker, "▾");
  ASSERT_EQ(opened.changing->overlaps.size(), 1u);
  // The row id comes from the path, while the names are for display: the nick bob-pc is shown as
  // person and machine, "bob · pc".
  EXPECT_EQ(opened.changing->overlaps[0].id, "overlap:src/a.cpp");
  EXPECT_EQ(opened.changing->overlaps[0].names, "ada, bob · pc");

  // Two intents and no overlap: text colour, count 2, overlaps before intents.
  chat::Chat two = dev_chat();
  // Paths a and b have nothing in common, so the section exists through its intents alone and the
  // title keeps the plain text colour.
  two.presence.apply_intent("#dev", intent("bob-pc", "s1", {"a"}), NOW);
  two.presence.apply_intent("#dev", intent("carol", "s2", {"b"}), NOW);
  view::DetailsPanel intents = panel(two, {"changing-now"});
  EXPECT_EQ(intents.changing->title_color, token(&theme::Palette::text));
  EXPECT_EQ(intents.changing->count, 2u);
  ASSERT_EQ(intents.changing->intents.size(), 2u);
  // The id joins nick and session, which keeps two sessions of one nick apart.
  EXPECT_EQ(intents.changing->intents[0].id, "intent:bob-pc/s1");
}

// Inputs handed over whole have their texts moved out: the panel is the one
// built from a copy.
TEST(DetailsPanel, HandedOverInputsGiveTheSamePanel) {
  chat::Chat chat = dev_chat();
  chat.presence.apply_intent("#dev", intent("bob-pc", "s1", {"src/login.cpp", "docs/a-long-file-name.md"}, NOW + 600),
                             NOW);
  working(chat, "bob-pc", "s1", {"src/login.cpp"});
  working(chat, "ada", "w1", {"src/login.cpp"});
  // People and sections share one key set: a person is opened by nick, the section by a fixed
  // word. Both are opened so the panel has rows at every depth whose texts can be moved.
  const ExpandedKeys open{"bob", "changing-now"};
  const DetailsInputs in = view::details_inputs(chat, "#dev", proto::UtcTime::from_unix(NOW));
  const view::DetailsPanel copied = view::details_panel(chat, in, open, std::nullopt, 1200, instant(NOW));
  ASSERT_TRUE(copied.changing);
  ASSERT_EQ(copied.changing->intents.size(), 1u);
  ASSERT_EQ(copied.changing->overlaps.size(), 1u);
  // These checks give the final comparison its weight. Without an intent, an overlap and a session
  // row, the two panels could be equal merely because both lack the parts that moving affects.
  const auto bob = std::ranges::find(copied.people, std::string("bob"), &view::PersonRow::nick);
  ASSERT_NE(bob, copied.people.end());
  ASSERT_FALSE(bob->machines.empty());
  ASSERT_FALSE(bob->machines[0].sessions.empty());
  // The move gets its own copy, made after the first panel was built from the const inputs, so
  // neither call can disturb the other.
  DetailsInputs handed = in;
  EXPECT_EQ(view::details_panel(chat, std::move(handed), open, std::nullopt, 1200, instant(NOW)), copied);
}

TEST(DetailsPanel, ChangingNowStaysOpenAcrossASwitch) {
  testing::AppFixture f;
  AppView& v = f.start(f.server_settings());
  f.register_in_dev();
  v.open("#dev");
  // Needed for the lambda below, which reads the optional section without a check. The intent
  // keeps that section present for the whole test.
  v.chat.presence.apply_intent("#dev", intent("bob", "s1", {"a"}), NOW);
  // Builds a new panel on every call, so each expectation reads the window's present state and not
  // an earlier snapshot.
  const auto open_now = [&] { return view::details_panel(v, 1200, instant(NOW)).changing->open; };
  EXPECT_FALSE(open_now());
  v.click_changing_now();
  EXPECT_TRUE(open_now());
  // Leaves for bob's conversation and comes back. The open state must outlive the change of
  // conversation, and the next click must close the section, not open it again.
  v.open("bob");
  v.open("#dev");
  EXPECT_TRUE(open_now());
  v.click_changing_now();
  EXPECT_FALSE(open_now());
  // Narrow windows default to 220 px; a stored width holds.
  EXPECT_EQ(view::details_panel(v, 900, instant(NOW)).width_px, 220);
  // A width set by the user replaces the default chosen from the window width: at 900 the panel
  // goes from 220 to exactly 333.
  v.details_width = 333;
  EXPECT_EQ(view::details_panel(v, 900, instant(NOW)).width_px, 333);
}

TEST(DetailsPanel, AgentBoxOptionalLines) {
  const chat::Chat chat = dev_chat();
  chat::AgentRecord bare{"bob-pc/claude", "bob-pc", "pc", "claude", std::nullopt, std::nullopt};
  // Fills in the agent record and nothing else, which shows that the box is drawn from the inputs
  // and needs no matching agent in the chat. The panel is a temporary, so the box is returned by
  // value.
  const auto box = [&](const chat::AgentRecord& r) {
    DetailsInputs in;
    in.agent = r;
    return *view::details_panel(chat, in, {}, std::nullopt, 1200, instant(NOW)).agent;
  };
  view::AgentBox b = box(bare);
  EXPECT_EQ(b.id, "details:agent");
  EXPECT_EQ(b.caption.caption, "AGENT");
  EXPECT_EQ(b.name, "claude");
  EXPECT_EQ(b.on, "on pc");
  EXPECT_FALSE(b.taking_on);
  EXPECT_FALSE(b.last_active);

  chat::AgentRecord full = bare;
  full.task = "the login page";
  full.active_at = proto::UtcTime::from_unix(NOW - 60);
  b = box(full);
  EXPECT_EQ(b.taking_on, "taking on: the login page");
  // The expected text goes through the same label function as the view, so the test does not
  // depend on the time zone it runs in.
  EXPECT_EQ(b.last_active, "last active " + local_time_label(instant(NOW - 60), instant(NOW)));

  // The agent's own conversation brings its record.
  chat::Chat agent = dev_chat();
  // Numeric 311 is the WHOIS user reply. Its last field gives bob-pc the real name bob.
  feed(agent, ":irc 311 ada bob-pc u h * :bob");
  (void)agent.open("bob-pc/claude");
  make_current(agent, "bob-pc/claude");
  // For an agent's conversation the details channel is the conversation's own name, and the inputs
  // gathered for that name carry the agent record.
  const std::string channel = view::details_channel(agent);
  EXPECT_EQ(channel, "bob-pc/claude");
  EXPECT_TRUE(view::details_inputs(agent, channel, proto::UtcTime::from_unix(NOW)).agent);
}

// Builds a person without going through the chat. The member flag decides between online and
// offline, and the away text matters for the dot only when that flag is set.
chat::Person person(std::string nick, bool member, std::optional<std::string> away = std::nullopt) {
  chat::Person p;
  p.entry.nick = std::move(nick);
  p.entry.away = std::move(away);
  p.member = member;
  return p;
}

TEST(PersonRow, DotKindAgentsAndOwnRow) {
  const chat::Chat chat = dev_chat();
  struct Case {
    chat::Person person;
    theme::Rgb theme::Palette::*dot;
  };
  const Case dots[] = {
      {person("a", false, "lunch"), &theme::Palette::rule},  // offline wins over away
      {person("b", true, "lunch"), &theme::Palette::warning},
      {person("c", true), &theme::Palette::ok},
  };
  for (const Case& c : dots) EXPECT_EQ(view::person_row(chat, c.person, {}).dot, token(c.dot)) << c.person.entry.nick;

  chat::Person bob = person("bob", true);
  // Operator and kind are separate marks, so one person can have both. The kind's caption is the
  // service label in capitals, "bot" becoming "BOT".
  bob.entry.is_operator = true;
  bob.entry.service_label = "bot";
  view::PersonRow row = view::person_row(chat, bob, {});
  EXPECT_EQ(row.id, "person:bob");
  EXPECT_TRUE(row.is_operator);
  ASSERT_TRUE(row.kind);
  EXPECT_EQ(row.kind->caption, "BOT");
  // With no agents the text is absent, not a count of zero.
  EXPECT_FALSE(row.agents);
  EXPECT_EQ(row.message.role, theme::Role::Button);
  EXPECT_EQ(row.message.accessible_label, "Message bob");
  EXPECT_TRUE(row.message.hover);
  // Without machines the toggle is a blank slot.
  EXPECT_EQ(row.toggle.id, "person-open:bob");
  EXPECT_EQ(row.toggle.role, theme::Role::None);
  EXPECT_EQ(row.toggle.caption, "");
  EXPECT_FALSE(row.you);

  chat::Person guest = person("g", true);
  guest.entry.is_guest = true;
  EXPECT_EQ(view::person_row(chat, guest, {}).kind->caption, "GUEST");

  // The own row keeps the message element under its usual id but without the button role and
  // label, so nobody is offered a message to themselves.
  chat::Person self = person("ada", true);
  self.entry.is_self = true;
  row = view::person_row(chat, self, {});
  EXPECT_TRUE(row.you);
  EXPECT_EQ(row.message.id, "message-person:ada");
  EXPECT_NE(row.message.role, theme::Role::Button);
  EXPECT_TRUE(row.message.accessible_label.empty());
}

TEST(PersonRow, MachinesAndSessionsWhenExpanded) {
  chat::Chat chat = dev_chat();
  chat::Person bob = person("bob", true);
  chat::Machine pc;
  pc.entry.nick = "bob-pc";
  // The agent part supplies the caption "pc". The second machine below has none, so its caption
  // falls back to the nick.
  pc.entry.agent = chat::AgentPart{"bob", "pc"};
  pc.agents = {{"bob-pc/s1", "bob-pc", "pc", "s1", "the login page", std::nullopt},
               {"bob-pc/s2", "bob-pc", "pc", "s2", std::nullopt, std::nullopt}};
  chat::Machine bare;
  bare.entry.nick = "bobby";
  // Repeats a session that the first machine already has. The person's count adds up the machines
  // without looking for duplicates, so 2 and 1 give "3 agents".
  bare.agents = {pc.agents[0]};
  bob.machines = {pc};
  EXPECT_EQ(view::person_row(chat, bob, {}).agents, "· 2 agents");
  bob.machines = {pc, bare};
  view::PersonRow closed = view::person_row(chat, bob, {});
  EXPECT_EQ(closed.agents, "· 3 agents");
  EXPECT_EQ(closed.toggle.role, theme::Role::Button);
  EXPECT_EQ(closed.toggle.accessible_label, "Show bob's machines");
  EXPECT_EQ(closed.toggle.caption, "▸");
  // A closed row tells how many agents there are but holds no machine rows. Those are built once
  // the person's nick is in the key set.
  EXPECT_TRUE(closed.machines.empty());
  bob.machines = {bare};
  EXPECT_EQ(view::person_row(chat, bob, {}).agents, "· 1 agent");

  bob.machines = {pc, bare};
  view::PersonRow open = view::person_row(chat, bob, {"bob"});
  EXPECT_EQ(open.toggle.caption, "▾");
  ASSERT_EQ(open.machines.size(), 2u);
  EXPECT_EQ(open.machines[0].caption, "pc");
  EXPECT_EQ(open.machines[1].caption, "bobby");  // no name: the id
  ASSERT_EQ(open.machines[0].sessions.size(), 2u);
  const view::SessionRow& s1 = open.machines[0].sessions[0];
  EXPECT_EQ(s1.box.id, "session:bob-pc/s1");
  EXPECT_EQ(s1.box.role, theme::Role::Button);
  EXPECT_EQ(s1.box.accessible_label, "Message s1");
  EXPECT_EQ(s1.conversation, "bob-pc/s1");
  EXPECT_EQ(s1.machine, "bob-pc");
  EXPECT_EQ(s1.detail, "the login page");
  EXPECT_FALSE(open.machines[0].sessions[1].detail);
}

TEST(IntentRow, BorderAlsoAndUntil) {
  const chat::Chat chat = dev_chat();
  // No others and no shared file: the row takes the neutral border, and the "also" and "until"
  // texts are absent, not blank.
  session::ChannelIntent alone{"carol", "s2", "docs", {{"docs/a.md", false}}, std::nullopt, {}};
  view::IntentRow row = view::intent_row(chat, alone);
  EXPECT_EQ(row.id, "intent:carol/s2");
  EXPECT_EQ(row.border, token(&theme::Palette::rule_strong));
  EXPECT_FALSE(row.also);
  EXPECT_FALSE(row.until);
  EXPECT_EQ(row.name.name.caption, "carol");
  EXPECT_FALSE(row.name.second);
  EXPECT_EQ(row.files, (std::vector<view::IntentFileLine>{{"docs/a.md", token(&theme::Palette::muted)}}));

  // One shared file out of two. The border warns for the whole row, while each file line takes its
  // colour from its own flag. The others are printed as given, bob-pc included, since leaving out
  // the intent's own nick is done earlier, in channel_intents.
  session::ChannelIntent shared{"bob-pc", "s1", "fix login", {{"src/a.cpp", true}, {"b", false}}, NOW + 600,
                                {"ada", "bob-pc"}};
  row = view::intent_row(chat, shared);
  EXPECT_EQ(row.border, token(&theme::Palette::warning));
  EXPECT_EQ(row.also, "also ada, bob · pc");
  EXPECT_EQ(row.until, "until " + *seconds_label(NOW + 600));
  EXPECT_EQ(row.name.name.caption, "bob");
  ASSERT_TRUE(row.name.second);
  EXPECT_EQ(row.name.second->caption, " · pc");
  EXPECT_EQ(row.files[0].color, token(&theme::Palette::warning));
  EXPECT_EQ(row.files[1].color, token(&theme::Palette::muted));

  // A member's machine is found whatever the case of the nick.
  shared.others = {"BOB-PC", "Ada"};
  EXPECT_EQ(view::intent_row(chat, shared).also, "also bob · pc, Ada");
}

TEST(ProfileCard, PresenceColoursGroupsAndAbsentParts) {
  using Card = session::PersonCard;
  struct Case {
    Card::Status status;
    std::string word;
    theme::Rgb theme::Palette::*colour;
  };
  // An away status with empty text gives the bare word without a colon, and Gone gives no word at
  // all, only the muted colour.
  const Case cases[] = {
      {Card::Here{}, "here", &theme::Palette::ok},
      {Card::Away{"lunch"}, "away: lunch", &theme::Palette::warning},
      {Card::Away{""}, "away", &theme::Palette::warning},
      {Card::Gone{}, "", &theme::Palette::muted},
  };
  for (const Case& c : cases) {
    view::ProfileCard card = view::profile_card(Card{"bob", {}, {}, std::nullopt, c.status}, "bob");
    EXPECT_EQ(card.presence, c.word);
    EXPECT_EQ(card.presence_color, token(c.colour));
  }
  // A bare summary: the title line only.
  view::ProfileCard bare = view::profile_card(Card{"bob", {}, {}, std::nullopt, Card::Here{}}, "bob");
  EXPECT_EQ(bare.id, "profile:bob");
  EXPECT_EQ(bare.name, "bob");
  EXPECT_FALSE(bare.line);
  EXPECT_TRUE(bare.details.empty());
  EXPECT_TRUE(bare.groups.empty());
  // A group without texts keeps its title.
  view::ProfileCard full = view::profile_card(
      Card{"bob · pc", {"in #dev"}, {{"taken on", {}}}, "Agent of bob, on pc", Card::Here{}}, "bob-pc");
  EXPECT_EQ(full.line, "Agent of bob, on pc");
  EXPECT_EQ(full.details, (std::vector<std::string>{"in #dev"}));
  EXPECT_EQ(full.groups, (std::vector<Card::Group>{{"taken on", {}}}));

  // From the chat model: the session card keeps the agent line's session.
  const chat::Chat chat = dev_chat();
  // The same nick asked for with and without a session: the session is appended to the agent line
  // when given, and the rest of the line stays the same.
  EXPECT_EQ(view::profile_card(chat, "bob-pc", "s1", proto::UtcTime::from_unix(NOW)).line,
            "Agent of bob, on pc · s1");
  EXPECT_EQ(view::profile_card(chat, "bob-pc", std::nullopt, proto::UtcTime::from_unix(NOW)).line,
            "Agent of bob, on pc");
}

}  // namespace
}  // namespace velk::desktop
