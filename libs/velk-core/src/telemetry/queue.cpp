#include "velk/core/telemetry/queue.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <fmt/format.h>

#include "velk/core/paths.hpp"
#include "velk/proto/targets.hpp"

namespace velk::core {
namespace json = proto::json;

namespace {

// Appends one line with a single write(2); a short write is not retried,
// since a second write could interleave with another writer's line.
void append_line(const std::filesystem::path& dir, const std::string& line) {
  std::filesystem::path path = dir / "queue.jsonl";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= QUEUE_BOUND) return;
  if (!create_private_dirs(dir)) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  ssize_t n;
  do n = ::write(fd, line.data(), line.size());
  while (n < 0 && errno == EINTR);
  ::close(fd);
}

}  // namespace

std::string usage_timestamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto since = now.time_since_epoch();
  auto secs = floor<seconds>(since);
  auto millis = duration_cast<milliseconds>(since - secs).count();
  std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
}

void insert_or_replace(json::Object& object, std::string_view key, json::Value value) {
  for (json::Member& m : object) {
    if (m.first == key) {
      m.second = std::move(value);
      return;
    }
  }
  object.emplace_back(std::string(key), std::move(value));
}

void UsageClient::capture(const proto::TelemetryEvent& event) const {
  json::Value properties = event.properties();
  capture(event.name(), properties.is_object() ? std::move(properties.as_object()) : json::Object{});
}

void UsageClient::capture(std::string_view event, json::Object properties) const {
  for (json::Member& m : context.to_json()) insert_or_replace(properties, m.first, std::move(m.second));
  insert_or_replace(properties, "$lib", json::Value("velk"));
  json::Object line = {{"event", json::Value(event)},
                       {"properties", json::Value(std::move(properties))},
                       {"timestamp", json::Value(usage_timestamp())}};
  std::string text = json::to_string(json::Value(std::move(line)));
  text += '\n';
  append_line(dir, text);
}

void capture_app_opened(const std::shared_ptr<const UsageClient>& client) {
  if (!client) return;
  client->capture(proto::TelemetryEvent::AppOpened{});
  std::filesystem::path file = client->dir / fmt::format("version-{}", wire_name(client->context.client));
  const std::string& version = client->context.version;
  if (auto previous = read_trimmed_file(file); previous && *previous != version)
    client->capture(proto::TelemetryEvent::UpdateInstalled{*previous, version});
  if (create_private_dirs(client->dir)) (void)write_file_atomically(file, version);
}

std::optional<std::uint8_t> target_feature(std::string_view target) {
  if (proto::is_group_name(target)) return FEATURE_DM;
  if (proto::is_channel_name(target)) return std::nullopt;
  if (target.find('/') != std::string_view::npos) return FEATURE_AGENT_DM;
  return FEATURE_DM;
}

void count_event(const UsageState& state, const proto::TelemetryEvent& event) {
  if (state.opted_out()) return;
  if (auto client = state.installed()) client->capture(event);
}

void count_feature_used(const UsageState& state, std::uint8_t feature) {
  if (auto f = proto::feature_from_index(feature)) count_event(state, proto::TelemetryEvent::FeatureUsed{*f});
}

void count_feature_used(std::uint8_t feature) { count_feature_used(usage_state(), feature); }
void count_event(const proto::TelemetryEvent& event) { count_event(usage_state(), event); }

}  // namespace velk::core
