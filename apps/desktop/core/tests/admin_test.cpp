/*
 * Runs the admin jobs against a scripted web server and checks three things: the result handed
 * back, the warnings logged and the exact requests sent. Replies are either queued in order or set
 * as a default for every request. The early tests need no server and cover role lookup and how job
 * arguments are built and printed.
 */
#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "support/web_fixture.hpp"
#include "velk/chat/chat.hpp"
#include "velk/desktop/admin.hpp"
#include "velk/irc/line.hpp"

using namespace std::chrono_literals;
using namespace velk::desktop;
using velk::core::testing::HttpReply;
using velk::core::testing::HttpRequest;
using velk::core::testing::LogCapture;
using velk::core::testing::WebFixture;
using velk::proto::OrgRole;

namespace {

struct Admin : WebFixture {
  // The extra slashes check that a trailing slash in the web address doesn't end up in the request
  // target: the tests below still expect "/api/me". The server belongs to the base class, so it
  // already exists when this is initialised.
  JobArgs args{web.base_url() + "//", "acme", "alice", "secret"};
};

}  // namespace

TEST(Admin, RoleMatchTable) {
  struct Case {
    std::vector<OrgRole> roles;
    std::string org;
    std::string role;
  };
  // In order: ASCII case is ignored; a longer slug is no match; case outside ASCII is not folded,
  // so the two spellings with an umlaut differ; the first of two equal slugs wins; and a missing
  // role or an empty list means "member".
  const std::vector<Case> cases = {
      {{{"ACME", "admin"}}, "acme", "admin"},
      {{{"acme-corp", "owner"}}, "acme", "member"},
      {{{"\xc3\x84rger", "owner"}}, "\xc3\xa4rger", "member"},
      {{{"acme", "admin"}, {"acme", "owner"}}, "acme", "admin"},
      {{{"acme"}}, "acme", "member"},
      {{}, "acme", "member"},
  };
  for (const auto& c : cases) EXPECT_EQ(role_in(c.roles, c.org), c.role) << c.org;
}

TEST(Admin, JobArgsFromSignInHidesThePassphrase) {
  SignIn s;
  s.handle = "alice";
  s.web = "https://w";
  s.server.host = "acme.irc.velk.chat";
  JobArgs a = job_args_from_signin(s, "hunter2");
  EXPECT_EQ(a, (JobArgs{"https://w", "acme", "alice", "hunter2"}));
  // The printed form puts an ellipsis where the passphrase would be, so formatting the arguments
  // doesn't reveal it.
  EXPECT_EQ(fmt::format("{}", a), "JobArgs { web: \"https://w\", org: \"acme\", handle: \"alice\", passphrase: \xe2\x80\xa6 }");
}

TEST(IntegrationAdmin, FetchRoleAndMe) {
  Admin f;
  LogCapture log(ADMIN_TARGET);
  // Seven replies for the seven calls below: three to fetch_role, then four to fetch_me. They are
  // used up in order, so adding or moving a call shifts what all later calls receive.
  f.web.script({{200, R"({"email":"a@b","orgs":[{"slug":"Acme","name":"A","handle":"alice","role":"owner"}]} )"},
                {401, R"({"error":"who"})"},
                {500, R"({"error":"boom"})"},
                {200, R"({"email":"a@b","orgs":[]})"},
                {401},
                {403, R"({"error":"no"})"},
                {200, R"({"email":"a@b","orgs":[]}x)"}});
  EXPECT_EQ(fetch_role(f.args, f.options()), "owner");
  // A 401 means "member" without a warning, whereas the 500 that follows gives the same role but
  // logs one. That is why the log is checked between the two calls.
  EXPECT_EQ(fetch_role(f.args, f.options()), "member");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(fetch_role(f.args, f.options()), "member");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning couldn't ask velk for the person's role: " +
                                                   f.web.base_url() + " answered 500 Internal Server Error: boom"}));
  auto me = fetch_me(f.args, f.options());
  ASSERT_TRUE(me && *me);
  EXPECT_EQ((*me)->email, "a@b");
  // The result has two layers: the outer one holds a value because the request worked, and the
  // inner one is empty because the server answered 401.
  auto unauthorised = fetch_me(f.args, f.options());
  ASSERT_TRUE(unauthorised);
  EXPECT_FALSE(*unauthorised);
  EXPECT_EQ(fetch_me(f.args, f.options()).error(), f.web.base_url() + " answered 403 Forbidden: no");
  // The stray "x" after the JSON makes the body invalid. Unlike a refused status, this gives the
  // general message with no address or status in it.
  EXPECT_EQ(fetch_me(f.args, f.options()).error(), "talking to the web app");
  for (const auto& r : f.web.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/api/me");
    // Basic authentication joins handle and passphrase with a colon before encoding, so this value
    // changes if the fixture's arguments do.
    EXPECT_EQ(r.header("Authorization"), "Basic YWxpY2U6c2VjcmV0");
  }

  // With no web address the request can't be made. fetch_me reports that, while fetch_role falls
  // back to "member" and logs the cause, which must not contain the passphrase.
  JobArgs nowhere = f.args;
  nowhere.web = "";
  EXPECT_EQ(fetch_me(nowhere, f.options()).error(), "talking to the web app");
  EXPECT_EQ(fetch_role(nowhere, f.options()), "member");
  EXPECT_TRUE(log.contains("couldn't ask velk for the person's role: talking to the web app"));
  EXPECT_FALSE(log.contains("secret"));
}

TEST(IntegrationAdmin, Profiles) {
  Admin f;
  // "al" appears twice in the reply; the later entry wins, so two profiles remain and not three.
  f.web.script({{200, R"({"bo b":{"name":"Bob"},"al":{"name":"A1"},"al":{"name":"A2","avatar":"https://x/a"}})"},
                {401, R"({"error":"who"})"}});
  auto p = fetch_profiles(f.args, {"al", "bo b", "\xc3\xa9*~"}, f.options());
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->size(), 2u);
  EXPECT_EQ(p->at("al").name, "A2");
  EXPECT_EQ(p->at("bo b").name, "Bob");
  // Each nick becomes its own parameter, in the order given, with form encoding: a space turns
  // into "+", "*" stays as it is and "~" is escaped.
  EXPECT_EQ(f.web.requests()[0].target, "/api/profiles?nick=al&nick=bo+b&nick=%C3%A9*%7E");
  // Here a 401 is an error, unlike in fetch_me, where it gives an empty value.
  EXPECT_EQ(fetch_profiles(f.args, {"al"}, f.options()).error(), f.web.base_url() + " answered 401 Unauthorized: who");
}

TEST(IntegrationAdmin, AdminRequests) {
  Admin f;
  f.web.set_default_reply({204});
  ASSERT_TRUE(send_admin_request(f.args, {"/api/organisations/acme/guests/g1/ban", "DELETE"}, f.options()));
  auto reqs = f.web.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "DELETE");
  EXPECT_EQ(reqs[0].target, "/api/organisations/acme/guests/g1/ban");
  EXPECT_EQ(reqs[0].body, "");
  // A request without a body leaves the header out altogether and doesn't send a length of 0.
  EXPECT_EQ(reqs[0].header("Content-Length"), std::nullopt);
  // Each path breaks one rule: outside the organisations prefix, dot segments plain or
  // percent-encoded, a query, a fragment, a backslash, a space, a tab, a non-breaking space, and a
  // byte that isn't valid UTF-8.
  for (const char* path : {"/api/me", "/api/organisations/acme/../../me", "/api/organisations/a/%2E%2e/x",
                           "/api/organisations/a/g?x=1", "/api/organisations/a/g#f", "/api/organisations/a\\g",
                           "/api/organisations/a g", "/api/organisations/a\tg",
                           "/api/organisations/a\xc2\xa0g", "/api/organisations/a\xffg"}) {
    auto r = send_admin_request(f.args, {path, "POST"}, f.options());
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), "talking to the web app") << path;
  }
  EXPECT_FALSE(send_admin_request(f.args, {"/api/organisations/a/g/kick", "PO ST"}, f.options()));
  // Still only the first request, so the bad paths and the method with a space were refused before
  // anything was sent.
  EXPECT_EQ(f.web.requests().size(), 1u);
}

// The chat model builds the request; the job sends it as built.
TEST(IntegrationAdmin, RequestsFromTheChatModel) {
  Admin f;
  f.web.set_default_reply({204});
  velk::chat::Chat model = velk::chat::Chat::with_options("ada", "server", {}, velk::chat::ChatOptions::desktop());
  model.admin = true;
  model.handle_line(*velk::irc::parse_line("354 ada 42 guest-[a]|^ H 0 :Guest"));
  auto unban = model.unban("north wind", "guest-[a]|^");
  ASSERT_TRUE(unban);
  ASSERT_TRUE(send_admin_request(f.args, *unban, f.options()));
  auto reqs = f.web.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "DELETE");
  // In a path a space becomes "%20", not the "+" used in the profile query. The brackets, bar and
  // caret of the nick are escaped too, and the hyphen stays.
  EXPECT_EQ(reqs[0].target, "/api/organisations/north%20wind/guests/guest-%5Ba%5D%7C%5E/ban");
}

TEST(IntegrationAdmin, DisplayNames) {
  Admin f;
  f.web.set_default_reply({204});
  // A name of spaces only is sent as null, and other names are trimmed at both ends first, as the
  // bodies below show.
  ASSERT_TRUE(set_display_name(f.args, "   ", false, f.options()));
  ASSERT_TRUE(set_display_name(f.args, "  Alice A  ", false, f.options()));
  JobArgs odd = f.args;
  // Values that would change the shape of the path if sent raw: the slash would add a segment and
  // the two dots would step up one. Both must arrive escaped inside their own segment.
  odd.org = "a/b";
  odd.handle = "..";
  ASSERT_TRUE(set_display_name(odd, "Al", true, f.options()));
  const std::string refused = "a name is at most 64 characters, without line breaks";
  EXPECT_EQ(set_display_name(f.args, "a\nb", false, f.options()).error(), refused);
  // One character over the limit of 64 named in the message.
  EXPECT_EQ(set_display_name(f.args, std::string(65, 'x'), false, f.options()).error(), refused);
  auto reqs = f.web.requests();
  // Five calls but three requests, since the two refused names never reach the server.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "PATCH");
  EXPECT_EQ(reqs[0].target, "/api/me");
  EXPECT_EQ(reqs[0].body, R"({"name":null})");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[1].body, R"({"name":"Alice A"})");
  // Passing true addresses the member within the organisation, while false went to "/api/me"
  // above.
  EXPECT_EQ(reqs[2].target, "/api/organisations/a%2Fb/members/%2E%2E");
  EXPECT_EQ(reqs[2].header("Authorization"), "Basic Li46c2VjcmV0");

  f.web.set_default_reply({401, R"({"error":"who"})"});
  EXPECT_EQ(set_display_name(f.args, "x", true, f.options()).error(),
            f.web.base_url() + " answered 401 Unauthorized: who");
}
