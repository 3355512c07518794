#include "telemetry/config.hpp"

#include <toml++/toml.h>

#include "velk/core/paths.hpp"

namespace velk::core::detail {

proto::Result<std::optional<UsageConfig>> read_usage_config(const std::filesystem::path& home) {
  auto bytes = read_file_bytes(config_path(home));
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::nullopt;
  toml::table t;
  try {
    t = toml::parse(**bytes);
  } catch (const toml::parse_error& e) {
    return proto::fail(std::string(e.description()));
  }
  if (!t["server"].is_table()) return proto::fail("missing field `server`");
  UsageConfig c;
  if (auto v = t["posthog_key"]; v) {
    if (!v.is_string()) return proto::fail("invalid type for `posthog_key`");
    c.posthog_key = v.value<std::string>();
  }
  if (auto v = t["posthog_host"]; v) {
    if (!v.is_string()) return proto::fail("invalid type for `posthog_host`");
    c.posthog_host = v.value<std::string>();
  }
  if (auto v = t["telemetry"]; v) {
    if (!v.is_boolean()) return proto::fail("invalid type for `telemetry`");
    c.telemetry = v.value<bool>();
  }
  return c;
}

}  // namespace velk::core::detail
