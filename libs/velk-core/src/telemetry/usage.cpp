/*
 * Decides whether usage counting is on and holds the client that results. usage_client_setup
 * weighs the config file, environment variables and an explicit preference, and returns null when
 * counting is off. install_usage_client then stores that result once in a process-wide UsageState,
 * from which other threads read it through installed(). load_config_for_usage also serves the
 * sender, which checks the config again while it runs.
 */
#include "velk/core/telemetry/usage.hpp"

#include <array>
#include <cstdlib>

#include "velk/core/paths.hpp"
#include "velk/core/telemetry/defaults.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::core {
namespace unicode = proto::unicode;

namespace {

constexpr std::array<std::string_view, 4> OFF_WORDS = {"0", "no", "off", "false"};

// Compares exactly, relying on read_env to have trimmed and lower-cased the value: " OFF "
// matches, "disabled" does not.
bool is_off_word(std::string_view value) {
  for (std::string_view w : OFF_WORDS)
    if (value == w) return true;
  return false;
}

// The variable's state for the opt-out rules.
enum class EnvState { Unset, NotUtf8, Set };
struct EnvValue {
  EnvState state = EnvState::Unset;
  std::string value;  // trimmed, ASCII lower-cased
};

// A value of white space only counts as unset. Invalid UTF-8 gets a state of its own, since the
// callers differ in how they treat it.
EnvValue read_env(const char* name, const EnvLookup& env) {
  std::optional<std::string> raw = env(name);
  if (!raw) return {};
  if (!unicode::is_valid_utf8(*raw)) return {EnvState::NotUtf8, {}};
  std::string_view trimmed = unicode::trim(*raw);
  if (trimmed.empty()) return {};
  return {EnvState::Set, unicode::ascii_lower(trimmed)};
}

// DO_NOT_TRACK and CI: set to anything but an off word turns counting off. A
// value that is not UTF-8 is such a value.
bool says_off_unless_off_word(const char* name, const EnvLookup& env) {
  EnvValue v = read_env(name, env);
  return v.state == EnvState::NotUtf8 || (v.state == EnvState::Set && !is_off_word(v.value));
}

}  // namespace

// The enum value indexes the table, so the names must stand in the enum's order. A value outside
// it gives "app" instead of a read past the end.
std::string_view wire_name(Client client) {
  static constexpr std::array<std::string_view, 7> names = {"tui", "cli", "vorod", "desktop",
                                                            "android", "ios", "web"};
  auto i = static_cast<std::size_t>(client);
  return i < names.size() ? names[i] : "app";
}

std::string_view wire_name(Os os) {
  static constexpr std::array<std::string_view, 6> names = {"macos", "linux", "windows", "android", "ios", "other"};
  auto i = static_cast<std::size_t>(os);
  return i < names.size() ? names[i] : "other";
}

proto::json::Object Context::to_json() const {
  return {{"client", proto::json::Value(wire_name(client))},
          {"version", proto::json::Value(version)},
          {"os", proto::json::Value(wire_name(os))},
          {"dev", proto::json::Value(dev)}};
}

std::string_view built_in_usage_key() { return defaults::USAGE_KEY; }
std::string_view built_in_usage_host() { return defaults::USAGE_HOST; }

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    // Copied at once, because the pointer from getenv may go stale when the environment changes.
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

// The result is lower-cased, so this suits flags and not paths or keys.
std::optional<std::string> usage_env_var(const char* name, const EnvLookup& env) {
  EnvValue v = read_env(name, env);
  if (v.state != EnvState::Set) return std::nullopt;
  return v.value;
}

// An error means the file could not be read or parsed, and callers take it as counting off. An
// empty optional means there was nothing to parse, and the defaults apply.
proto::Result<std::optional<Settings>> load_config_for_usage(const std::filesystem::path& home) {
  auto bytes = read_file_bytes(config_path(home));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return std::nullopt;
  auto settings = parse_settings_toml(**bytes);
  if (!settings) return std::unexpected(settings.error().to_error());
  return std::optional<Settings>(std::move(*settings));
}

// The first check that says no ends the setup. The environment is asked before the preference, so
// DO_NOT_TRACK=1 wins even over a preference of true.
std::shared_ptr<const UsageClient> usage_client_setup(const std::filesystem::path& home, Client kind,
                                                      std::string_view version, std::optional<bool> preference,
                                                      const EnvLookup& env) {
  auto config = load_config_for_usage(home);
  if (!config) return nullptr;
  const std::optional<Settings>& settings = *config;

  std::string key(unicode::trim(settings && settings->posthog_key ? *settings->posthog_key
                                                                  : std::string(built_in_usage_key())));
  if (key.empty()) return nullptr;
  if (says_off_unless_off_word("DO_NOT_TRACK", env)) return nullptr;
  // Here only an off word turns counting off: 0 does, while 1 or a value that is not UTF-8 does
  // not.
  if (auto v = usage_env_var("VIDE_DADIVADEZ", env); v && is_off_word(*v)) return nullptr;
  if (usage_env_var("TEST_TMPDIR", env)) return nullptr;
  if (says_off_unless_off_word("CI", env)) return nullptr;

  // The preference beats the config, and with neither of them counting is on.
  bool on = preference ? *preference : settings && settings->telemetry ? *settings->telemetry : true;
  if (!on) return nullptr;

  std::string host = settings && settings->posthog_host ? *settings->posthog_host : std::string(built_in_usage_host());
  while (!host.empty() && host.back() == '/') host.pop_back();

  auto client = std::make_shared<UsageClient>();
  client->dir = home / "telemetry";
  client->key = std::move(key);
  client->host = std::move(host);
  client->context = Context{kind, std::string(version), Os::Linux, false};
  // With home set, run_usage_cycle reads the config again each time, so a later telemetry = false
  // takes effect. An explicit preference leaves it unset and the file is not asked again.
  if (!preference) client->home = home;
  return client;
}

// The first call decides, even with a null client; later calls drop their argument and get the
// first one back.
std::shared_ptr<const UsageClient> UsageState::install(std::shared_ptr<const UsageClient> client) {
  std::call_once(once_, [&] {
    client_ = std::move(client);
    // Must follow the assignment: this release store pairs with the acquire load in installed(),
    // so a reader that sees true also sees client_ complete.
    done_.store(true, std::memory_order_release);
  });
  return client_;
}

std::shared_ptr<const UsageClient> UsageState::installed() const {
  if (!done_.load(std::memory_order_acquire)) return nullptr;
  return client_;
}

UsageState& usage_state() {
  // Never destroyed, so threads still running at process exit can go on reading it.
  static UsageState* state = new UsageState;
  return *state;
}

std::shared_ptr<const UsageClient> install_usage_client(std::shared_ptr<const UsageClient> client) {
  return usage_state().install(std::move(client));
}

void set_usage_opt_out(bool opt_out) { usage_state().set_opt_out(opt_out); }

}  // namespace velk::core
