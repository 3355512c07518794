#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "velk/proto/error.hpp"

namespace velk::core::detail {

// What the usage counts read of config.toml.
struct UsageConfig {
  std::optional<std::string> posthog_key;
  std::optional<std::string> posthog_host;
  std::optional<bool> telemetry;
};

// No config.toml: success without settings; any other failure: an error.
proto::Result<std::optional<UsageConfig>> read_usage_config(const std::filesystem::path& home);

}  // namespace velk::core::detail
