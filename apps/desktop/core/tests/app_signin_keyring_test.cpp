// The window's sign-in and sign-out end to end: the device login against a
// local HTTPS server, the secrets in a real keyring on a private bus.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_tasks_fixture.hpp"
#include "loopback_jobs.hpp"
#include "support/log_capture.hpp"
#include "support/web_fixture.hpp"
#include "velk/core/secrets.hpp"

namespace velk::desktop {
namespace {

using namespace std::chrono_literals;
using core::testing::HttpReply;
using core::testing::HttpRequest;

// The code stands alone and again inside the url. The expectations below repeat both literally, so
// the three places must change together.
constexpr const char* STARTED =
    R"({"id":"POLL-5150","code":"KQ7Z-4821","url":"https://127.0.0.1/device/confirm?code=KQ7Z-4821","expires_in":600,"interval":5})";
// All four passwords differ, so a secret stored under the wrong key shows up as a wrong value.
// acme comes first in the list and is therefore the organisation expected to be current after the
// sign-in.
constexpr const char* DONE = R"({"status":"done","server":{"host":"acme.irc.velk.chat"},"nick":"ann","orgs":[)"
                             R"({"name":"acme","server":{"host":"acme.irc.velk.chat","password":"srv-acme-3141"},)"
                             R"("account":{"name":"ann","password":"pass-acme-2718"}},)"
                             R"({"name":"beta","server":{"host":"beta.irc.velk.chat","password":"srv-beta-1618"},)"
                             R"("account":{"name":"ann","password":"pass-beta-1414"}}]})";

// A file that can't be opened gives an empty text instead of an error, and a deletion at that
// moment is noted as not listed.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The real store, noting for every deletion whether desktop.toml still
// named the key's host at that moment.
struct WatchedStore final : core::SecretStore {
  WatchedStore(std::unique_ptr<core::SecretStore> inner, std::filesystem::path file)
      : inner(std::move(inner)), file(std::move(file)) {}
  [[nodiscard]] std::optional<std::string> get(std::string_view key) const override { return inner->get(key); }
  [[nodiscard]] core::SecretsResult<std::optional<std::string>> lookup(std::string_view key) const override {
    return inner->lookup(key);
  }
  core::SecretsStatus set(std::string_view key, std::string_view value) override { return inner->set(key, value); }
  // The file is read before the call is passed on, so each entry describes desktop.toml as it was
  // when the deletion was asked for, whether or not the deletion then succeeds.
  core::SecretsStatus delete_(std::string_view key) override {
    const std::string text = read_text(file);
    const std::string host = std::string(key.substr(key.find('@') + 1));
    deletions.push_back({std::string(key), text.find(host) != std::string::npos});
    return inner->delete_(key);
  }
  struct Deletion {
    std::string key;
    bool listed;
    bool operator==(const Deletion&) const = default;
    // Lets a failed comparison of the list print readable keys.
    friend std::ostream& operator<<(std::ostream& out, const Deletion& d) {
      return out << d.key << (d.listed ? " (still listed)" : "");
    }
  };
  // Open to the test, which reads the keyring through it without passing the watcher.
  std::unique_ptr<core::SecretStore> inner;
  std::filesystem::path file;
  std::vector<Deletion> deletions;
};

TEST(IntegrationKeyringIdentities, WindowSignsInAndOut) {
  const char* wanted = std::getenv("VELK_KEYRING_TEST");
  // Without the variable, or with any value but "1", the test stops here, before it opens a
  // keyring.
  if (!wanted || std::string(wanted) != "1") GTEST_SKIP() << "runs inside the keyring wrapper";
  core::testing::WebFixture server;
  // The poll path ends in the id that STARTED hands out, and its first answer is already the
  // finished login. Any other request gets a 404, so a wrong path can't complete the sign-in.
  server.web.set_handler([](const HttpRequest& r) {
    if (r.method == "POST" && r.target == "/api/cli/login") return HttpReply{200, STARTED};
    if (r.target == "/api/cli/login/POLL-5150") return HttpReply{200, DONE};
    return HttpReply{404};
  });
  testing::WebAddress address(server.web.base_url());
  // Capturing starts before the view exists, so the check at the end covers the whole sign-in and
  // both sign-outs.
  core::testing::AllLogsCapture logs;

  testing::TaskFixture f;
  auto jobs = std::make_shared<testing::LoopbackJobs>();
  jobs->web = server.options();
  auto keyring = core::secret_store_for_home(f.home.path());
  // The factory returns the base type. The cast makes sure a keyring is behind it, since the
  // checks below would prove nothing about the keyring with another kind of store.
  ASSERT_TRUE(dynamic_cast<core::KeyringSecrets*>(keyring.get()));
  auto store = std::make_shared<WatchedStore>(std::move(keyring), desktop_path(f.home.path()));
  // The ports are filled here and not by start_tasks, which would put in the fake jobs and the
  // fixture's own store.
  AppPorts ports{f.ex, f.net, f.clock, &f.sink, &f.clipboard, store, chat::utc_day};
  ports.jobs = jobs;
  ports.notifier = &f.notifier;
  ports.window = &f.window;
  ports.opener = &f.opener;
  std::shared_ptr<AppView> view = AppView::create(std::move(ports), f.server_settings(), std::nullopt, f.hooks);
  AppView& v = *view;
  f.ex.run_ready();

  v.open_settings(std::nullopt);
  v.start_signin();
  // The login runs over a real socket, so this waits in real time: up to 200 rounds of at most 50
  // ms, about 10 seconds. The condition is asked once more after the loop, so an answer that
  // arrives in the last round still counts.
  const auto wait_until = [&](auto done) {
    for (int i = 0; i < 200 && !done(); ++i) f.ex.wait_and_run(50ms);
    return done();
  };
  // Started and Done can arrive in one batch, so the code may already have
  // given way to the closed window when the loop looks.
  ASSERT_TRUE(wait_until([&] { return !f.opener.opened.empty(); }));
  if (v.settings_view) {
    EXPECT_EQ(v.settings_view->signin,
              (SettingsMessage{SettingsMessage::Code{"KQ7Z-4821", "https://127.0.0.1/device/confirm?code=KQ7Z-4821"}}));
  }
  EXPECT_EQ(f.opener.opened, (std::vector<std::string>{"https://127.0.0.1/device/confirm?code=KQ7Z-4821"}));

  // Done: both organisations saved, their secrets in the keyring, connected.
  ASSERT_TRUE(wait_until([&] { return !v.settings_view; }));
  ASSERT_EQ(v.settings.identity.signin.size(), 2u);
  EXPECT_EQ(v.current_key, "acme");
  // The current organisation's connection is the last one started, hence back().
  EXPECT_EQ(f.net.threads.back()->config.host, "acme.irc.velk.chat");
  core::SecretStore& ring = *store->inner;
  EXPECT_EQ(ring.get("ann@acme.irc.velk.chat"), "pass-acme-2718");
  EXPECT_EQ(ring.get("ann@beta.irc.velk.chat"), "pass-beta-1414");
  EXPECT_EQ(ring.get("signin-server:ann@beta.irc.velk.chat"), "srv-beta-1618");
  // The host must be in the file and the passwords must not: the file lists the sign-ins, the
  // keyring holds their secrets.
  const std::string toml = read_text(desktop_path(f.home.path()));
  EXPECT_NE(toml.find("beta.irc.velk.chat"), std::string::npos);
  for (const char* secret : {"pass-beta-1414", "srv-beta-1618"}) EXPECT_EQ(toml.find(secret), std::string::npos);

  // A save that fails leaves every secret in the keyring.
  const std::filesystem::path home = v.settings.home;
  // A plain file stands where a directory would be needed, so nothing can be created below it and
  // the save fails whatever rights the user has.
  const std::filesystem::path plain = f.home.path() / "plain";
  std::ofstream(plain) << "x";
  v.open_settings(std::nullopt);
  v.settings.home = plain / "home";
  v.sign_out("beta");
  ASSERT_TRUE(v.settings_view && v.settings_view->signin);
  EXPECT_TRUE(std::holds_alternative<SettingsMessage::Failed>(v.settings_view->signin->value));
  // Not even an attempt was made: the watcher notes a deletion before passing it on, so an empty
  // list means the save failed first.
  EXPECT_TRUE(store->deletions.empty());
  EXPECT_EQ(ring.get("ann@beta.irc.velk.chat"), "pass-beta-1414");
  EXPECT_EQ(ring.get("signin-server:ann@beta.irc.velk.chat"), "srv-beta-1618");

  // The sign-out: desktop.toml no longer names beta when its secrets go.
  v.settings.home = home;
  v.sign_out("beta");
  EXPECT_FALSE(v.settings_view);
  ASSERT_EQ(v.settings.identity.signin.size(), 1u);
  EXPECT_EQ(read_text(desktop_path(home)).find("beta.irc.velk.chat"), std::string::npos);
  // Comparing the whole list fixes the order, passphrase before server password, and shows that no
  // key of acme was touched. False in both entries means the host had already left the file.
  EXPECT_EQ(store->deletions, (std::vector<WatchedStore::Deletion>{{"ann@beta.irc.velk.chat", false},
                                                                    {"signin-server:ann@beta.irc.velk.chat", false}}));
  EXPECT_EQ(ring.get("ann@beta.irc.velk.chat"), std::nullopt);
  EXPECT_EQ(ring.get("signin-server:ann@beta.irc.velk.chat"), std::nullopt);
  EXPECT_EQ(ring.get("ann@acme.irc.velk.chat"), "pass-acme-2718");
  EXPECT_EQ(ring.get("signin-server:ann@acme.irc.velk.chat"), "srv-acme-3141");

  // The secrets are searched for by their beginnings, so a shortened one would be found as well.
  // "KQ7Z" also catches the confirm url, which contains the code.
  const std::string text = logs.text();
  for (const char* secret : {"KQ7Z", "POLL-5150", "pass-acme", "pass-beta", "srv-acme", "srv-beta"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  view.reset();
}

}  // namespace
}  // namespace velk::desktop
