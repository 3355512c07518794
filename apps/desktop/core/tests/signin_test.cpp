/*
 * Runs the browser sign-in against a local web server, then checks how its result changes the
 * stored identity. The sign-in polls on a thread of its own and sends its updates through a
 * receiver, which the test drains with a ManualExecutor. By default time is virtual: a sleep only
 * moves the fixture's clock, so minutes of waiting pass at once and each wait can be compared. The
 * tests of the second half work on Identity values with a fake secret store, and the last one with
 * the system keyring when the environment asks for it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/log_capture.hpp"
#include "support/web_fixture.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/signin.hpp"

using namespace std::chrono_literals;
using namespace velk::desktop;
using velk::core::testing::HttpReply;
using velk::core::testing::HttpRequest;
using velk::core::testing::WebFixture;

namespace {

// Holds neither an account nor organisations, so the sign-in ends well without a password.
constexpr const char* DONE = R"({"status":"done","server":{"host":"acme.irc.velk.chat"},"nick":"ann","orgs":[]})";

// A web server with scripted answers together with the options for a sign-in against it. The mutex
// guards polls, now and waits, which the request handler and the sign-in thread use while a run is
// going on. Set polls before run, and read waits once the sign-in has ended.
struct SignInRun : WebFixture {
  std::string start_reply;
  // Used up from the front, one for each poll. Once the list is empty, polls are answered with
  // "pending", so an empty list means a login that nobody confirms.
  std::vector<HttpReply> polls;
  // Virtual time: sleeping moves it.
  std::mutex mutex;
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::milliseconds> waits;
  // Written on the sign-in thread and read by the test, hence atomic. The default value is the id
  // of no thread.
  std::atomic<std::thread::id> machine_thread{};
  ManualExecutor executor;

  explicit SignInRun(std::uint32_t interval = 5, std::uint32_t expires_in = 600, int start_status = 200) {
    // Built before the handler is installed and not changed afterwards, so the handler may read it
    // without the lock.
    start_reply = R"({"id":"POLLID42","code":"CODE-77","url":"https://velk.example/device","expires_in":)" +
                  std::to_string(expires_in) + R"(,"interval":)" + std::to_string(interval) + "}";
    web.set_handler([this, start_status](const HttpRequest& r) {
      // A refused start has an empty body, which is why the expected texts for it end right after
      // the status.
      if (r.target == "/api/cli/login") return HttpReply{start_status, start_status == 200 ? start_reply : ""};
      std::lock_guard lock(mutex);
      if (polls.empty()) return HttpReply{200, R"({"status":"pending"})"};
      HttpReply next = polls.front();
      polls.erase(polls.begin());
      return next;
    });
  }

  // With real_time the pacing keeps its defaults, so the waits really take place and nothing is
  // added to waits.
  SignInOptions options(bool real_time = false) {
    SignInOptions o;
    o.web = WebFixture::options();
    o.machine_name = [this] {
      machine_thread = std::this_thread::get_id();
      return std::string("lap top");
    };
    if (!real_time) {
      o.pacing.now = [this] {
        std::lock_guard lock(mutex);
        return now;
      };
      o.pacing.sleep = [this](std::chrono::milliseconds d) {
        std::lock_guard lock(mutex);
        // Moving the clock is all that happens, so the deadline comes closer only through sleeps
        // and not through the time the requests take.
        now += d;
        waits.push_back(d);
      };
    }
    return o;
  }

  // Every update until the channel closes.
  std::vector<SignInUpdate> run(bool real_time = false) {
    // The base address gets a slash at its end, yet the requests must go to "/api/cli/login" and
    // not to a path with two slashes.
    auto receiver = start_signin(executor, web.base_url() + "/", "velk-desktop 0.4.2", options(real_time));
    std::vector<SignInUpdate> got;
    bool closed = false;
    // Updates may arrive several at a time, so each batch is added to the list. Both callbacks
    // write to plain locals, which requires them to run on this thread.
    receiver.start(
        [&](std::vector<SignInUpdate> batch) {
          for (auto& u : batch) got.push_back(std::move(u));
        },
        [&] { closed = true; });
    // Ends after 200 rounds of 100 ms, about 20 seconds, so a channel that doesn't close fails the
    // test instead of hanging it.
    for (int i = 0; i < 200 && !closed; ++i) executor.wait_and_run(100ms);
    EXPECT_TRUE(closed);
    return got;
  }

  std::size_t poll_count() const {
    std::size_t n = 0;
    // The slash at the end of the prefix leaves out the request that starts the login. Each
    // comparison adds 0 or 1.
    for (const auto& r : web.requests()) n += r.target.starts_with("/api/cli/login/");
    return n;
  }
};

// Looks at the last update only, since a failure ends the sign-in. The two other texts tell in a
// test's output whether there was no update or a different one.
std::string failure(const std::vector<SignInUpdate>& updates) {
  if (updates.empty()) return "no update";
  if (const auto* f = std::get_if<SignInUpdate::Failed>(&updates.back().value)) return f->text;
  return "not failed";
}

}  // namespace

TEST(IntegrationSignIn, StartsPollsAndFinishes) {
  SignInRun s;
  // Neither "pending" nor a 503 ends the sign-in or gives an update, so only Started and Done
  // arrive.
  s.polls = {{200, R"({"status":"pending"})"}, {503}, {200, DONE}};
  auto updates = s.run();
  ASSERT_EQ(updates.size(), 2u);
  const auto* started = std::get_if<SignInUpdate::Started>(&updates[0].value);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->login.code, "CODE-77");
  EXPECT_EQ(started->login.id, "POLLID42");
  const auto* done = std::get_if<SignInUpdate::Done>(&updates[1].value);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->credentials->nick, "ann");
  // The first poll follows the start at once, and a wait lies between one poll and the next: three
  // polls, two waits.
  EXPECT_EQ(s.waits, (std::vector<std::chrono::milliseconds>{5s, 5s}));

  auto reqs = s.web.requests();
  // One request to start the login and three polls.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/api/cli/login");
  EXPECT_EQ(reqs[0].body, R"({"client":"velk-desktop 0.4.2","host":"lap top","kind":"person","orgs":true})");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  for (const auto& r : reqs) EXPECT_EQ(r.header("Authorization"), std::nullopt);
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].target, "/api/cli/login/POLLID42");
  // The machine is named on the sign-in thread, not the caller's.
  EXPECT_NE(s.machine_thread.load(), std::this_thread::get_id());
  // Without this the check above would also pass if machine_name had not been called at all.
  EXPECT_NE(s.machine_thread.load(), std::thread::id());
}

// Whatever any part of the program logs during a sign-in, and a failed one,
// holds neither the device code, the poll id nor a password.
TEST(IntegrationSignIn, SecretsStayOutOfTheLogs) {
  // Neighbouring string literals are joined, so the first two lines are one reply, with the
  // password both at the top level and inside an organisation.
  const std::vector<std::string> done_replies = {
      R"({"status":"done","server":{"host":"acme.irc.velk.chat"},"nick":"ann","account":{"name":"ann","password":"sw0rdfish"},)"
      R"("orgs":[{"slug":"a","server":{"host":"a.irc.velk.chat"},"account":{"name":"ann","password":"sw0rdfish"}}]})",
      // Refused: the password holds a line break.
      R"({"status":"done","server":{"host":"h"},"account":{"name":"ann","password":"sw0rdfish\r"}})",
  };
  for (const auto& reply : done_replies) {
    // Begins before the sign-in does, so that the start request is captured as well as the polls.
    velk::core::testing::AllLogsCapture log;
    SignInRun s;
    s.polls = {{503}, {200, reply}};
    auto updates = s.run();
    // Both replies give two updates: the good one ends in Done, the refused one in Failed.
    ASSERT_EQ(updates.size(), 2u);
    const std::string text = log.text();
    for (const char* secret : {"CODE-77", "POLLID42", "sw0rdfish"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

TEST(IntegrationSignIn, Outcomes) {
  const std::string expired = "the login expired before it was confirmed: start it again";
  struct Case {
    std::string name;
    std::uint32_t interval, expires_in;
    int start_status;
    std::vector<HttpReply> polls;
    std::string text;  // {} stands for the base address
    std::size_t polls_made;
  };
  // With expires_in 0 there is still one poll. A "pending" answer then ends as expired, but a 503
  // is reported with its own text, as there is no time left to try again. Elsewhere a 404 depends
  // on the step: at the start it means a server without logins, at a poll a login that is gone.
  const std::vector<Case> cases = {
      {"expires_in 0, pending", 5, 0, 200, {}, expired, 1},
      {"expires_in 0, transient", 5, 0, 200, {{503}}, "{} answered 503 Service Unavailable: ", 1},
      {"start 404", 5, 600, 404, {}, "{} doesn't take logins yet: set the server up with `velk init --server <host>`", 0},
      {"start 501", 5, 600, 501, {}, "{} doesn't take logins yet: set the server up with `velk init --server <host>`", 0},
      {"start 500", 5, 600, 500, {}, "{} answered 500 Internal Server Error: ", 0},
      {"poll 404", 5, 600, 200, {{404}}, expired, 1},
      {"poll 500", 5, 600, 200, {{500, R"({"error":"bad"})"}}, "{} answered 500 Internal Server Error: bad", 1},
      {"poll garbage", 5, 600, 200, {{200, R"({"status":"later"})"}}, "talking to the web app: ", 1},
      {"denied", 5, 600, 200, {{200, R"({"status":"denied"})"}}, "the login was turned down in the browser", 1},
      {"expired", 5, 600, 200, {{200, R"({"status":"expired"})"}}, expired, 1},
      // Deadline 12 s, interval 5 s: polls at 0, 5, 10; the third is the last.
      {"runs out", 5, 12, 200, {}, expired, 3},
  };
  for (const auto& c : cases) {
    SignInRun s(c.interval, c.expires_in, c.start_status);
    s.polls = c.polls;
    auto updates = s.run();
    std::string want = c.text;
    // The server's address is known only once the fixture runs, so it is put in here.
    if (auto at = want.find("{}"); at != std::string::npos) want.replace(at, 2, s.web.base_url());
    // Compares the beginning only, because some texts go on with details of the answer.
    EXPECT_TRUE(failure(updates).starts_with(want)) << c.name << ": " << failure(updates);
    // A login that didn't start gives just the failure; otherwise Started comes before it.
    EXPECT_EQ(updates.size(), c.start_status == 200 ? 2u : 1u) << c.name;
    if (c.start_status == 200) {
      EXPECT_TRUE(std::holds_alternative<SignInUpdate::Started>(updates[0].value)) << c.name;
    }
    EXPECT_EQ(s.poll_count(), c.polls_made) << c.name;
  }
}

TEST(IntegrationSignIn, DroppedReceiverLeavesThePollingToItsEnd) {
  SignInRun s(0, 3);
  auto o = s.options();
  std::atomic<bool> finished = false;
  // Stands in for the way the thread is started, so the test learns when its body has ended. The
  // detached thread uses the fixture and the flag of this test, so the wait below has to last
  // until it is done with them.
  o.spawn = [&](std::function<void()> body) {
    std::thread([body = std::move(body), &finished] {
      body();
      finished = true;
    }).detach();
  };
  {
    // The receiver is gone at the end of this block, while the polling goes on with nobody
    // listening.
    auto receiver = start_signin(s.executor, s.web.base_url(), "c", std::move(o));
  }
  for (int i = 0; i < 100 && !finished; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(finished);
  // Interval 0 polls a second apart, to the deadline: at 0, 1, 2 and 3 s.
  EXPECT_EQ(s.poll_count(), 4u);
  // Four polls have three gaps, and an interval of 0 is raised to one second.
  EXPECT_EQ(s.waits, (std::vector<std::chrono::milliseconds>{1s, 1s, 1s}));
}

TEST(IntegrationSignIn, RealTimeKeepsTheGap) {
  SignInRun s(1, 600);
  s.polls = {{200, R"({"status":"pending"})"}, {200, DONE}};
  auto updates = s.run(true);
  ASSERT_EQ(updates.size(), 2u);
  auto reqs = s.web.requests();
  ASSERT_EQ(reqs.size(), 3u);
  // Request 0 starts the login and 1 and 2 are the polls, so this is the gap the server saw, at
  // least the interval of one second.
  EXPECT_GE(reqs[2].received - reqs[1].received, 1s);
}

#include "fake_store.hpp"

namespace {

using velk::proto::Account;
using velk::proto::Credentials;
using velk::proto::OrgCredentials;
using velk::proto::Server;

Server host(std::string h) { return Server{std::move(h), std::nullopt, std::nullopt, std::nullopt}; }

// Handle, nick and host all differ and all carry the organisation's name, so a test can tell which
// sign-in a value was taken from.
SignIn stored(std::string org) {
  SignIn s;
  s.handle = org + "-me";
  s.nick = org + "-nick";
  s.account = true;
  s.web = "https://w";
  s.server = host(org + ".irc.velk.chat");
  return s;
}

// The top-level nick and server match none of the sign-ins, so it shows at once whether a function
// replaced them or left them alone.
Identity identity_of(std::vector<std::string> orgs) {
  Identity id;
  for (auto& o : orgs) id.signin.push_back(stored(o));
  id.nick = "old";
  id.server = host("old.example");
  id.account = Account{"acct", "pw"};
  id.compact = true;
  return id;
}

std::vector<std::string> orgs_of(const Identity& id) {
  std::vector<std::string> out;
  for (const auto& s : id.signin) out.push_back(s.organisation());
  return out;
}

}  // namespace

TEST(Identities, FromALogin) {
  velk::testing::FakeStore store;
  Credentials login;
  login.server = host("irc.velk.chat");
  login.nick = "top";
  login.orgs = {OrgCredentials{"a", host("a.irc.velk.chat"), Account{"ann", "pa"}, "ann-a", {}, {}},
                OrgCredentials{"b", host("b.irc.velk.chat"), std::nullopt, "ann-b", {}, {}}};
  // The organisations of the login come first, in its order, and stored ones it doesn't name
  // follow: {b, c} and a login with {a, b} make {a, b, c}. The b in the result is the new one, as
  // its nick shows.
  auto id = identities_from_login(identity_of({"b", "c"}), login, "https://w", store);
  ASSERT_TRUE(id) << id.error().display();
  EXPECT_EQ(orgs_of(*id), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(id->signin[1].nick, "ann-b");
  // The top level is taken from the first sign-in and not from the login's own nick, "top". The
  // old account is dropped there and other settings, such as compact, are kept.
  EXPECT_EQ(id->nick, "ann-a");
  EXPECT_EQ(id->server, host("a.irc.velk.chat"));
  EXPECT_FALSE(id->account);
  EXPECT_TRUE(id->compact);
  EXPECT_EQ(store.values.at("ann@a.irc.velk.chat"), "pa");

  // Without organisations: the top level, then the stored ones.
  Credentials bare;
  // This host names no organisation and is listed as "public".
  bare.server = host("irc.velk.chat");
  bare.nick = "solo";
  auto solo = identities_from_login(identity_of({"c"}), bare, "https://w", store);
  ASSERT_TRUE(solo);
  EXPECT_EQ(orgs_of(*solo), (std::vector<std::string>{"public", "c"}));
  EXPECT_EQ(solo->nick, "solo");

  // Two organisations on one host make one sign-in, the later one.
  Credentials same = login;
  same.orgs[1].server = host("a.irc.velk.chat");
  auto one = identities_from_login(Identity{}, same, "https://w", store);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->signin.size(), 1u);
  EXPECT_EQ(one->signin[0].nick, "ann-b");

  Credentials bad = login;
  // One name that can't be kept refuses the whole login, and the error quotes the name.
  bad.orgs[0].name = "../x";
  auto refused = identities_from_login(identity_of({"c"}), bad, "https://w", store);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "https://w named an organisation \"../x\", which velk can't keep");
}

TEST(Identities, AfterSignOut) {
  velk::testing::FakeStore store;
  const Identity three = identity_of({"a", "b", "c"});
  // Signing out of the first organisation moves the next one up, so nick and server now come from
  // "b". The account at the top level stays as it was.
  auto current = identity_after_sign_out(three, "a", store);
  ASSERT_TRUE(current);
  EXPECT_EQ(orgs_of(*current), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(current->nick, "b-nick");
  EXPECT_EQ(current->server, host("b.irc.velk.chat"));
  EXPECT_EQ(current->account, three.account);
  EXPECT_EQ(store.calls, (std::vector<std::string>{"delete a-me@a.irc.velk.chat"}));

  // The result is a new value and three is unchanged, so it can be used again. As "a" stays first
  // in the list, the top level is left alone.
  auto other = identity_after_sign_out(three, "b", store);
  ASSERT_TRUE(other);
  EXPECT_EQ(orgs_of(*other), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(other->nick, "old");
  EXPECT_EQ(other->server, host("old.example"));

  // With no sign-in left there is nothing to move up, so the old nick stays.
  auto only = identity_after_sign_out(identity_of({"a"}), "a", store);
  ASSERT_TRUE(only);
  EXPECT_TRUE(only->signin.empty());
  EXPECT_EQ(only->nick, "old");

  // An unknown organisation is no error and gives back an equal identity.
  auto absent = identity_after_sign_out(three, "zzz", store);
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, three);

  // If the passphrase can't be deleted, the caller gets an error and no identity, so it has
  // nothing to save in which the sign-in is already missing.
  store.fail_writes = true;
  auto refused = identity_after_sign_out(three, "a", store);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().display().starts_with("the account's passphrase: ")) << refused.error().display();
}

#include "support/temp_dir.hpp"

// Takes one password through the system keyring: a login stores it under handle@host and the
// sign-out deletes it, so a passing run leaves no entry behind. It runs only if the environment
// variable is exactly "1", and is skipped otherwise.
TEST(IntegrationKeyringIdentities, PasswordsLiveUnderHandleAtHost) {
  const char* wanted = std::getenv("VELK_KEYRING_TEST");
  if (!wanted || std::string(wanted) != "1") GTEST_SKIP() << "runs inside the keyring wrapper";
  velk::testing::TempDir dir;
  auto store = velk::core::secret_store_for_home(dir / "home");
  // Stops here if another kind of store was chosen for this home directory, since the rest would
  // then say nothing about the keyring.
  ASSERT_TRUE(dynamic_cast<velk::core::KeyringSecrets*>(store.get()));
  Credentials login;
  login.server = host("irc.velk.chat");
  login.orgs = {OrgCredentials{"a", host("a.irc.velk.chat"), Account{"ann", "pass a"}, {}, {}, {}}};
  auto id = identities_from_login(Identity{}, login, "https://w", *store);
  ASSERT_TRUE(id) << id.error().display();
  EXPECT_EQ(store->get("ann@a.irc.velk.chat"), "pass a");
  auto out = identity_after_sign_out(*id, "a", *store);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_TRUE(out->signin.empty());
  EXPECT_EQ(store->get("ann@a.irc.velk.chat"), std::nullopt);
}
