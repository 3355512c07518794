// The channel header's texts and controls, the guest prompt and the clicks
// on both: pure values over a chat built from lines, then the window
// against fakes.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app_tasks_fixture.hpp"
#include "session_fixture.hpp"
#include "velk/chat/vendor.hpp"
#include "velk/desktop/view/channel_header.hpp"
#include "velk/theme/colors.hpp"

namespace velk::desktop::view {
namespace {

using testing::feed;
using testing::fixture_chat;
using testing::make_current;

// A guest who wrote to ada and, when `channel` is given, spoke there.
void guest_writes(chat::Chat& chat, std::string_view guest, std::string_view channel = {}) {
  // The name serves as both account and nick. The direct message to ada is what gives the guest a
  // conversation of its own, which the tests then open.
  feed(chat, fmt::format("@account={0};time=2026-03-01T09:00:00Z :{0}!u@h PRIVMSG ada :hi", guest));
  if (!channel.empty())
    feed(chat, fmt::format("@account={0};time=2026-03-01T09:00:01Z :{0}!u@h PRIVMSG {1} :hello", guest, channel));
}

// Keeps the order of the buttons, so a comparison checks their sequence as well as their presence.
std::vector<std::string> ids(const std::vector<HeaderButton>& buttons) {
  std::vector<std::string> out;
  for (const HeaderButton& b : buttons) out.push_back(b.element.id);
  return out;
}

TEST(ChannelHeader, TopicLine) {
  chat::Chat chat = fixture_chat();
  // 332 is the IRC reply that carries a channel's topic.
  feed(chat, ":irc 332 ada #dev :release on friday");
  // An agent of ada's with a claim; its detail wins over a topic.
  feed(chat, ":ada-laptop!u@h PRIVMSG ada :up");
  (void)chat.open("ada-laptop/claude");
  chat.conversation("ada-laptop/claude")->topic = "a topic";
  // The claim is filed under #dev, yet its detail is shown in the agent's own conversation.
  chat.presence.claims["#dev"][{"ada-laptop", "claude"}] = chat::Claim{"ada-laptop", "claude", {}, {}, "the build", 1};
  guest_writes(chat, "guest-aa");
  // This guest is marked 0 and guest-cc below 1, which gives "no account" and "has a Velk
  // account". No mark is sent for guest-bb, so its line leaves that part out.
  feed(chat, fmt::format(":irc.example METADATA guest-aa {} * :0", chat::vendor::SIGNED_IN_KEY));
  guest_writes(chat, "guest-bb");
  // The tag comes from bob but names alice, and the line shows alice: the value counts, not the
  // sender.
  feed(chat, "@+velk/support=assigned:alice;time=2026-03-01T09:01:00Z :bob!u@h TAGMSG guest-bb");
  guest_writes(chat, "guest-cc");
  feed(chat, fmt::format(":irc.example METADATA guest-cc {} * :1", chat::vendor::SIGNED_IN_KEY));

  const std::pair<std::string_view, std::string_view> cases[] = {
      {"#dev", "release on friday"},
      {"#dm-abc", ""},
      {"ada-laptop/claude", "the build"},
      {"guest-aa", "no account \u00b7 outside your organisation \u00b7 unassigned"},
      {"guest-bb", "outside your organisation \u00b7 assigned to alice"},
      {"guest-cc", "has a Velk account \u00b7 outside your organisation \u00b7 unassigned"},
  };
  for (const auto& [name, line] : cases) {
    EXPECT_EQ(topic_line(chat, name), line) << name;
    // topic_line takes a name, but channel_header describes the current conversation, so that has
    // to be switched first. Both must give the same text.
    make_current(chat, name);
    EXPECT_EQ(channel_header(chat, {}, false).topic.caption, line) << name;
  }
}

TEST(ChannelHeader, TitleMembersAndSwitchesByConversation) {
  chat::Chat chat = fixture_chat();
  feed(chat, ":ada!u@h JOIN #solo");
  // 353 lists the members and 366 ends the list. With ada alone in it the caption is the singular
  // "1 member".
  feed(chat, ":irc 353 ada = #solo :ada");
  feed(chat, ":irc 366 ada #solo :End");
  // Emptied to show that this conversation then has no count, whereas #dev with an empty list
  // still says "0 members" further down.
  chat.conversation("#dm-abc")->members.clear();
  const theme::Palette& p = theme::current();
  struct Case {
    std::string_view name;
    theme::Rgb color;
    std::optional<std::string> members;
    // Whether the watch and mute buttons exist; the conversation with a person has neither.
    bool switches;
  };
  const Case cases[] = {
      {"#dev", p.channel, "2 members", true},
      {"#solo", p.channel, "1 member", true},
      {"#dm-abc", p.text, std::nullopt, true},
      // Parted: no count.
      {"#ops", p.channel, std::nullopt, true},
      {"bob", p.text, std::nullopt, false},
  };
  Prefs prefs;
  // Written in capitals on purpose: the header of #dev must still come out muted, so the lookup
  // ignores case.
  prefs.set_muted("#DEV", true);
  for (const Case& c : cases) {
    make_current(chat, c.name);
    const ChannelHeader h = channel_header(chat, prefs, true);
    EXPECT_EQ(h.title.text_color, theme::color(c.color)) << c.name;
    EXPECT_EQ(h.members ? std::optional(h.members->caption) : std::nullopt, c.members) << c.name;
    EXPECT_EQ(h.watch.has_value(), c.switches) << c.name;
    EXPECT_EQ(h.mute.has_value(), c.switches) << c.name;
    EXPECT_FALSE(h.guest_pill) << c.name;
    // The last argument passes straight through to details_on, whatever the conversation.
    EXPECT_TRUE(h.details_on);
  }
  make_current(chat, "#dev");
  ChannelHeader dev = channel_header(chat, prefs, false);
  EXPECT_EQ(dev.title.caption, "#dev");
  EXPECT_TRUE(dev.muted);
  EXPECT_FALSE(dev.watched);
  EXPECT_EQ(dev.mute->caption, "[x] mute");
  EXPECT_EQ(dev.watch->accessible_label, "Notify every message and push here");
  chat.conversation("#dev")->members.clear();
  EXPECT_EQ(channel_header(chat, prefs, false).members->caption, "0 members");

  // No conversation: the title and the details switch only.
  chat.current = 0;
  // A current id of 0 selects no conversation. The header still has to be complete enough to draw,
  // without reading one.
  const ChannelHeader none = channel_header(chat, prefs, false);
  EXPECT_EQ(none.title.caption, "No channel");
  EXPECT_EQ(none.topic.caption, "");
  EXPECT_FALSE(none.guest_pill || none.members || none.watch || none.mute);
  EXPECT_TRUE(none.guest_buttons.empty());
  EXPECT_EQ(none.details.id, "channel:details");
  EXPECT_EQ(none.details.accessible_label, "Show or hide the details (Ctrl+Shift+I)");
}

TEST(ChannelHeader, GuestButtonsByRole) {
  chat::Chat chat = fixture_chat();
  // Speaking in #dev matters here: it gives an operator of that channel something to kick the
  // guest from.
  guest_writes(chat, "guest-7f3a", "#dev");
  make_current(chat, "guest-7f3a");
  ChannelHeader h = channel_header(chat, {}, false);
  ASSERT_TRUE(h.guest_pill);
  EXPECT_EQ(h.guest_pill->caption, "GUEST");
  EXPECT_EQ(h.guest_pill->id, "guest:pill");
  EXPECT_EQ(h.band.background, theme::with_opacity(theme::warning(), 0.14f));
  EXPECT_EQ(h.band.border_color, theme::warning());
  // No operator, no admin.
  EXPECT_EQ(ids(h.guest_buttons), (std::vector<std::string>{"guest:assign", "guest:close"}));
  EXPECT_EQ(h.guest_buttons[0].element.caption, "[ Assign to\u2026 ]");
  // Sizes are in bytes: "Assign to" has 9 and the ellipsis takes 3, which makes 12.
  EXPECT_EQ(guest_action_caption(chat::GuestAction::Assign).size(), 12u);
  EXPECT_EQ(h.guest_buttons[1].element.padding_rem.top, 0.125f);
  EXPECT_EQ(h.guest_buttons[1].element.padding_rem.bottom, 0.125f);
  // An operator of the guest's channel may kick, still without unban.
  feed(chat, ":irc 353 ada = #dev :@ada bob");
  feed(chat, ":irc 366 ada #dev :End");
  // The header is a plain value and does not follow the chat, so it is built again after each
  // change. The @ before ada in the names list made her an operator.
  h = channel_header(chat, {}, false);
  EXPECT_EQ(ids(h.guest_buttons), (std::vector<std::string>{"guest:assign", "guest:close", "guest:kick"}));
  chat.admin = true;
  // Being an admin adds ban, unban and invite, in this order, after the buttons already there.
  EXPECT_EQ(ids(channel_header(chat, {}, false).guest_buttons),
            (std::vector<std::string>{"guest:assign", "guest:close", "guest:kick", "guest:ban", "guest:unban",
                                      "guest:invite"}));
}

TEST(GuestPromptBar, OnlyForTheOpenGuestAndByKind) {
  chat::Chat chat = fixture_chat();
  guest_writes(chat, "guest-7f3a", "#dev");
  make_current(chat, "guest-7f3a");
  const std::string label = chat.guest_label("guest-7f3a");
  EXPECT_FALSE(guest_prompt_bar(chat, std::nullopt));
  // A prompt for another guest is held back, so a question about one person never appears above
  // the conversation of another.
  EXPECT_FALSE(guest_prompt_bar(chat, GuestPrompt{"guest-other", GuestPrompt::Kind::Kick}));
  // The nick in the prompt is in capitals and still matches the open conversation.
  std::optional<GuestPromptBar> kick = guest_prompt_bar(chat, GuestPrompt{"GUEST-7F3A", GuestPrompt::Kind::Kick});
  ASSERT_TRUE(kick);
  EXPECT_EQ(kick->question->caption, fmt::format("Remove {} from #dev? They can come back.", label));
  EXPECT_EQ(kick->confirm->element.caption, "[ Kick ]");
  EXPECT_EQ(kick->confirm->element.font_weight, 700);
  EXPECT_EQ(kick->cancel.element.id, "guest:cancel");
  std::optional<GuestPromptBar> ban = guest_prompt_bar(chat, GuestPrompt{"guest-7f3a", GuestPrompt::Kind::Ban});
  EXPECT_EQ(ban->question->caption, fmt::format("Ban {} from every public channel?", label));
  EXPECT_EQ(ban->confirm->label, "Ban");
  // Assigning has no confirm button: picking a person is the decision, and each person gets a
  // button.
  std::optional<GuestPromptBar> assign = guest_prompt_bar(chat, GuestPrompt{"guest-7f3a", GuestPrompt::Kind::Assign});
  EXPECT_EQ(assign->assign_label->caption, "Assign to");
  EXPECT_FALSE(assign->confirm);
  std::vector<std::string> expected;
  for (const chat::PersonEntry& e : chat.assignable_people()) expected.push_back("assign:" + e.nick);
  // Without this check two empty lists would be equal and the comparison below would prove
  // nothing.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(ids(assign->members), expected);
  // A channel of the same name is no guest conversation.
  make_current(chat, "#dev");
  EXPECT_FALSE(guest_prompt_bar(chat, GuestPrompt{"#dev", GuestPrompt::Kind::Kick}));
}

// The window signed in to acme, registered as ada in #dev with bob, with a
// guest who spoke in #dev.
struct HeaderWindow : testing::TaskFixture {
  // Refers to the view that start_tasks returns. The base class is built first, so it can be
  // called in the initialiser list.
  AppView& v;
  HeaderWindow() : v(start_tasks(signed_in({"acme"}))) {
    register_in_dev();
    settle();
    for (const char* guest : {"guest-7f3a", "guest-9b9b"}) {
      feed(0, testing::line_event(fmt::format("@account={0} :{0}!u@h PRIVMSG ada :hi", guest)));
      feed(0, testing::line_event(fmt::format("@account={0} :{0}!u@h PRIVMSG #dev :hello", guest)));
    }
    // Opens the first guest, then throws away the lines sent during setup, so a test sees only
    // what its own clicks send.
    v.open("guest-7f3a");
    settle();
    sent();
  }
  std::vector<std::string> sent() {
    // Returns what was sent since the last call and clears the log, so each call covers one step
    // and reading twice gives nothing the second time.
    std::vector<std::string> out = thread(0).sent();
    thread(0).log.clear();
    return out;
  }
  bool prompt_shown() const { return guest_prompt_bar(v).has_value(); }
};

TEST(HeaderClicks, PromptSurvivesASwitchAndASecondReplacesIt) {
  HeaderWindow f;
  // ada is no operator in this window, so without this the kick button is not shown and the click
  // does nothing.
  f.v.chat.admin = true;
  click_header(f.v, "guest:kick");
  EXPECT_TRUE(f.prompt_shown());
  f.v.open("#dev");
  // Switching away only hides the prompt. It is still stored, and comes back when its guest is
  // opened again.
  EXPECT_FALSE(f.prompt_shown());
  f.v.open("guest-7f3a");
  ASSERT_TRUE(f.prompt_shown());
  EXPECT_EQ(guest_prompt_bar(f.v)->kind, GuestPrompt::Kind::Kick);
  f.v.open("guest-9b9b");
  // There is room for one prompt. Starting this one for guest-9b9b drops the kick waiting for
  // guest-7f3a, which is why going back there shows nothing.
  click_header(f.v, "guest:assign");
  f.v.open("guest-7f3a");
  EXPECT_FALSE(f.prompt_shown());
  f.v.open("guest-9b9b");
  ASSERT_TRUE(f.prompt_shown());
  // A member's button assigns and closes the prompt.
  click_header(f.v, "assign:bob");
  EXPECT_FALSE(f.v.guest_prompt);
  // One click sends two tags, first who is assigned and then that they joined.
  EXPECT_EQ(f.sent(), (std::vector<std::string>{"@+velk/support=assigned:bob TAGMSG guest-9b9b",
                                                "@+velk/support=joined:bob TAGMSG guest-9b9b"}));
  // Ids the header does not show do nothing: no kick without the right.
  f.v.chat.admin = false;
  click_header(f.v, "guest:kick");
  // The assign prompt is already closed, so no member button is on show and this id has no effect
  // either.
  click_header(f.v, "assign:carol");
  EXPECT_FALSE(f.v.guest_prompt);
  click_header(f.v, "guest:close");
  EXPECT_EQ(f.sent(), (std::vector<std::string>{"@+velk/support=closed TAGMSG guest-9b9b"}));
}

TEST(HeaderClicks, ConfirmedKickAndBan) {
  struct Case {
    std::string_view name;
    bool op;
    bool admin;
    std::string_view button;
    std::vector<std::string> lines;
    std::vector<std::string> requests;
  };
  // The right decides the route: an operator's kick goes out as an IRC line, an admin's as a web
  // request. In each case one list is filled and the other has to stay empty.
  const Case cases[] = {
      {"operator kicks", true, false, "guest:kick", {"KICK #dev guest-7f3a"}, {}},
      {"admin removes", false, true, "guest:kick", {}, {"POST /kick"}},
      {"admin bans", false, true, "guest:ban", {}, {"POST /ban"}},
  };
  for (const Case& c : cases) {
    HeaderWindow f;
    // The names list makes ada an operator, and both lines go in together so that the list is
    // complete before the click.
    if (c.op) f.feed(0, {testing::line_event(":irc 353 ada = #dev :@ada bob"), testing::line_event(":irc 366 ada #dev :End")});
    f.v.chat.admin = c.admin;
    click_header(f.v, c.button);
    ASSERT_TRUE(f.prompt_shown()) << c.name;
    click_header(f.v, "guest:confirm");
    // The prompt is closed before the action runs.
    EXPECT_FALSE(f.v.guest_prompt) << c.name;
    // The web request runs as a job, so it has to finish before the requests and the notice are
    // looked at.
    f.settle();
    EXPECT_EQ(f.sent(), c.lines) << c.name;
    std::vector<std::string> requests;
    for (const chat::AdminRequest& r : f.jobs->admin_asked) {
      // Keeps only the last part of the path, so the case does not depend on what stands before
      // it.
      requests.push_back(r.method + " " + r.path.substr(r.path.rfind('/')));
    }
    EXPECT_EQ(requests, c.requests) << c.name;
    EXPECT_FALSE(f.v.notice) << c.name;
  }
}

TEST(HeaderClicks, AdministrationFailures) {
  HeaderWindow f;
  f.v.chat.admin = true;
  // The failure stays in place for all three actions below, and each puts its own wording in front
  // of the same reason.
  f.jobs->admin_reply = std::unexpected(std::string("the service said no"));
  click_header(f.v, "guest:kick");
  click_header(f.v, "guest:confirm");
  f.settle();
  EXPECT_EQ(f.v.notice, "Couldn't remove them: the service said no");
  // Unban and invite act on the first click; unlike kick and ban they ask for no confirmation.
  click_header(f.v, "guest:unban");
  f.settle();
  EXPECT_EQ(f.v.notice, "Couldn't unban them: the service said no");
  click_header(f.v, "guest:invite");
  f.settle();
  EXPECT_EQ(f.v.notice, "Couldn't invite them: the service said no");
  // A kick of a nick that is no guest asks nothing and refuses.
  const std::size_t asked = f.jobs->admin_asked.size();
  // Set by hand and confirmed by a direct call, because the header would offer no such button for
  // bob. The refusal therefore has to come from the action itself, before a request is made.
  f.v.guest_prompt = GuestPrompt{"bob", GuestPrompt::Kind::Kick};
  f.v.click_guest_confirm();
  f.settle();
  EXPECT_EQ(f.v.notice, "Couldn't remove them: only the organisation's owners and admins can");
  EXPECT_EQ(f.jobs->admin_asked.size(), asked);
}

TEST(HeaderClicks, SwitchesMembersAndDetails) {
  HeaderWindow f;
  f.v.open("#dev");
  EXPECT_TRUE(channel_header(f.v).details_on);
  click_header(f.v, "channel:details");
  EXPECT_FALSE(channel_header(f.v).details_on);
  // Clicking the member count brings the details back when they are hidden.
  click_header(f.v, "channel-members");
  EXPECT_TRUE(channel_header(f.v).details_on);

  click_header(f.v, "channel:watch");
  EXPECT_TRUE(channel_header(f.v).watched);
  EXPECT_FALSE(channel_header(f.v).muted);
  click_header(f.v, "channel:mute");
  EXPECT_TRUE(channel_header(f.v).muted);
  // Watch and mute are separate switches: turning watch off leaves the channel muted.
  click_header(f.v, "channel:watch");
  EXPECT_FALSE(channel_header(f.v).watched);
  EXPECT_TRUE(channel_header(f.v).muted);

  // A home under a plain file: the save fails, the identity and the
  // switch stay, and the notice shows the chain.
  std::ofstream(f.home.path() / "plain") << "x";
  f.v.settings.home = f.home.path() / "plain" / "home";
  // A copy, so that it can be compared with the identity after the failed save.
  const Identity before = f.v.settings.identity;
  click_header(f.v, "channel:watch");
  EXPECT_EQ(f.v.settings.identity, before);
  EXPECT_FALSE(channel_header(f.v).watched);
  ASSERT_TRUE(f.v.notice);
  // The separator shows that a cause was joined to the message, and the next check that the path
  // in the way is named.
  EXPECT_NE(f.v.notice->find(": "), std::string::npos) << *f.v.notice;
  EXPECT_NE(f.v.notice->find("plain"), std::string::npos) << *f.v.notice;
}

}  // namespace
}  // namespace velk::desktop::view
