#pragma once

// Shared pieces of the usage-count tests: an environment of the test's own
// and a client on a temporary home directory.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"
#include "velk/core/telemetry/usage.hpp"

namespace velk::core::usage_test {

inline EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

inline const char* VALID_CONFIG = "[server]\nhost = \"irc.example.com\"\n";

// A client on a fresh home, as start-up would build it with a preference.
inline std::shared_ptr<const UsageClient> client_on(const std::filesystem::path& home,
                                                    std::string host = "https://usage.invalid") {
  auto c = std::make_shared<UsageClient>();
  c->dir = home / "telemetry";
  c->key = "phc_test";
  c->host = std::move(host);
  c->context = Context{Client::Desktop, "0.4.2", Os::Linux, false};
  return c;
}

}  // namespace velk::core::usage_test
