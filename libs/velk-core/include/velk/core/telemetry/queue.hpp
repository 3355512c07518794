#pragma once

// Recording usage events on the caller's thread: one JSON line appended to
// the usage directory's queue.jsonl per event, while the file is under
// QUEUE_BOUND bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velk/core/telemetry/usage.hpp"

namespace velk::core {

inline constexpr std::size_t QUEUE_BOUND = 512 * 1024;

// UTC, RFC 3339 with milliseconds (truncated) and "Z":
// 2025-06-01T09:30:00.123Z.
std::string usage_timestamp(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Merges a member in: an existing key keeps its place and takes the value, a
// new one is appended.
void insert_or_replace(proto::json::Object& object, std::string_view key, proto::json::Value value);

// Records "app_opened", and "update_installed" when the version file
// "version-{client}" held another version; then writes the version there.
// Nothing without a client.
void capture_app_opened(const std::shared_ptr<const UsageClient>& client);

// Feature codes of "feature_used".
inline constexpr std::uint8_t FEATURE_DM = 0;
inline constexpr std::uint8_t FEATURE_AGENT_DM = 4;

// The feature a /msg to this target counts as: none for a channel.
std::optional<std::uint8_t> target_feature(std::string_view target);

// Record through `state`'s installed client unless the opt-out flag is set;
// a feature code out of range records nothing.
void count_feature_used(const UsageState& state, std::uint8_t feature);
void count_event(const UsageState& state, const proto::TelemetryEvent& event);
// The same through the process-wide state.
void count_feature_used(std::uint8_t feature);
void count_event(const proto::TelemetryEvent& event);

}  // namespace velk::core
