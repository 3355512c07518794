#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>

#include "usage_fixture.hpp"
#include "velk/core/telemetry/queue.hpp"

using namespace velk::core;
using namespace velk::core::usage_test;
using velk::testing::read_text;
using velk::testing::TempDir;
using velk::testing::write_text;

namespace {

struct Row {
  std::map<std::string, std::string> env;
  std::optional<std::string> config;
  std::optional<bool> preference;
  bool on;
  std::string key = std::string(built_in_usage_key());
  std::string host = std::string(built_in_usage_host());
};

void check(const Row& row, const std::string& label) {
  TempDir home;
  if (row.config) write_text(home / "config.toml", *row.config);
  auto client = usage_client_setup(home.path(), Client::Desktop, "0.4.2", row.preference, env_of(row.env));
  ASSERT_EQ(client != nullptr, row.on) << label;
  if (!client) return;
  EXPECT_EQ(client->key, row.key) << label;
  EXPECT_EQ(client->host, row.host) << label;
  EXPECT_EQ(client->dir, home / "telemetry") << label;
  EXPECT_EQ(client->home.has_value(), !row.preference.has_value()) << label;
  if (client->home) {
    EXPECT_EQ(*client->home, home.path());
  }
  EXPECT_EQ(client->context.version, "0.4.2");
}

}  // namespace

TEST(UsageSetup, EnvironmentOptOuts) {
  struct EnvCase {
    const char* name;
    std::string value;
    bool on;
  };
  const EnvCase cases[] = {
      {"DO_NOT_TRACK", "", true},     {"DO_NOT_TRACK", "  ", true},    {"DO_NOT_TRACK", "0", true},
      {"DO_NOT_TRACK", " No ", true}, {"DO_NOT_TRACK", "off", true},   {"DO_NOT_TRACK", "FALSE", true},
      {"DO_NOT_TRACK", "1", false},   {"DO_NOT_TRACK", "yes", false},  {"DO_NOT_TRACK", "true", false},
      {"DO_NOT_TRACK", "x", false},   {"DO_NOT_TRACK", "\xff", false}, {"DO_NOT_TRACK", "\xe2\x80\x83" "0", true},
      {"VIDE_DADIVADEZ", "0", false}, {"VIDE_DADIVADEZ", "off", false}, {"VIDE_DADIVADEZ", "No", false},
      {"VIDE_DADIVADEZ", "false", false}, {"VIDE_DADIVADEZ", "1", true}, {"VIDE_DADIVADEZ", "on", true},
      {"VIDE_DADIVADEZ", "yes", true}, {"VIDE_DADIVADEZ", "", true},    {"VIDE_DADIVADEZ", "\xff", true},
      {"TEST_TMPDIR", "/tmp/x", false}, {"TEST_TMPDIR", "", true},      {"TEST_TMPDIR", " ", true},
      {"CI", "true", false},          {"CI", "1", false},              {"CI", "\xff", false},
      {"CI", "false", true},          {"CI", "0", true},               {"CI", "", true},
  };
  check({.env = {}, .config = {}, .preference = {}, .on = true}, "no variables");
  for (const EnvCase& c : cases)
    check({.env = {{c.name, c.value}}, .config = {}, .preference = {}, .on = c.on},
          std::string(c.name) + "=" + c.value);
}

TEST(UsageSetup, ConfigAndPreference) {
  const std::string valid = VALID_CONFIG;
  check({.env = {}, .config = "not = [toml", .preference = true, .on = false}, "invalid TOML");
  check({.env = {}, .config = "telemetry = true\n", .preference = true, .on = false}, "no [server]");
  check({.env = {}, .config = "posthog_key = \" \t\"\n" + valid, .preference = {}, .on = false}, "blank key");
  check({.env = {}, .config = "posthog_key = \" phc_k \"\n" + valid, .preference = {}, .on = true, .key = "phc_k"},
        "key trimmed");
  check({.env = {}, .config = "posthog_host = \"https://h//\"\n" + valid, .preference = {}, .on = true,
         .host = "https://h"},
        "slashes removed");
  check({.env = {}, .config = "posthog_host = \"https://h\"\n" + valid, .preference = {}, .on = true,
         .host = "https://h"},
        "host unchanged");
  check({.env = {}, .config = "telemetry = false\n" + valid, .preference = true, .on = true},
        "preference wins over config");
  check({.env = {}, .config = "telemetry = true\n" + valid, .preference = false, .on = false},
        "preference off wins");
  check({.env = {}, .config = "telemetry = false\n" + valid, .preference = {}, .on = false}, "config off");
  check({.env = {}, .config = valid, .preference = {}, .on = true}, "config without usage keys");
}

TEST(UsageSetup, BuiltInKeyHasItsShape) {
  std::string_view key = built_in_usage_key();
  ASSERT_EQ(key.size(), 48u);
  for (char c : key.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << key;
  EXPECT_EQ(built_in_usage_host().substr(0, 8), "https://");
}

TEST(UsageEnvVar, TrimsAndLowerCasesAsciiOnly) {
  auto env = env_of({{"A", " \tOff\n"}, {"B", "\xc3\x89T\xc3\x89"}, {"C", "\xff"}, {"D", " "}});
  EXPECT_EQ(usage_env_var("A", env), "off");
  EXPECT_EQ(usage_env_var("B", env), "\xc3\x89t\xc3\x89");
  EXPECT_EQ(usage_env_var("C", env), std::nullopt);
  EXPECT_EQ(usage_env_var("D", env), std::nullopt);
  EXPECT_EQ(usage_env_var("E", env), std::nullopt);
}

TEST(UsageState, FirstInstallationWinsOnTheGlobal) {
  // The process-wide value is set once; check it in a child of its own.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TempDir home;
    auto first = client_on(home.path());
    auto second = client_on(home.path(), "https://other.invalid");
    bool ok = install_usage_client(first) == first && install_usage_client(second) == first &&
              usage_state().installed() == first;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(UsageState, InstallingNoneFirstKeepsCountingOff) {
  TempDir home;
  UsageState state;
  EXPECT_EQ(state.installed(), nullptr);
  EXPECT_EQ(state.install(nullptr), nullptr);
  EXPECT_EQ(state.install(client_on(home.path())), nullptr);
  count_feature_used(state, FEATURE_DM);
  EXPECT_FALSE(std::filesystem::exists(home / "telemetry"));
}

TEST(UsageState, OptOutStopsCountingUntilCleared) {
  TempDir home;
  UsageState state;
  state.install(client_on(home.path()));
  state.set_opt_out(true);
  count_feature_used(state, FEATURE_DM);
  count_event(state, velk::proto::TelemetryEvent::UpdateOffered{"0.5.0"});
  EXPECT_FALSE(std::filesystem::exists(home / "telemetry" / "queue.jsonl"));
  state.set_opt_out(false);
  count_feature_used(state, FEATURE_AGENT_DM);
  count_feature_used(state, 6);  // no such feature
  count_event(state, velk::proto::TelemetryEvent::UpdateOffered{"0.5.0"});
  std::string queue = read_text(home / "telemetry" / "queue.jsonl");
  EXPECT_EQ(queue.find(R"({"event":"feature_used","properties":{"feature":"agent_dm",)"), 0u) << queue;
  EXPECT_NE(queue.find("\n{\"event\":\"update_offered\",\"properties\":{\"to\":\"0.5.0\","), std::string::npos) << queue;
  EXPECT_EQ(std::count(queue.begin(), queue.end(), '\n'), 2);
}
