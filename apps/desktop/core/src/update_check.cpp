/*
 * Looks for a newer release in an update feed, which may be a web address or a local file.
 * run_update_check fetches the feed, has pick_update choose the release for this platform and
 * counts an offer when there is one; start_update_check runs the same steps as a named job. A
 * failure on the way is logged and comes back as no release, so callers can't tell it from being
 * up to date.
 */
#include "velk/desktop/update_check.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>

#include "velk/core/logging.hpp"
#include "velk/core/telemetry/queue.hpp"
#include "velk/desktop/update/version.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

namespace {

// Reads at most one byte over the feed's cap, so an endless file (a device,
// a pipe) stops there.
proto::Result<std::string> read_feed_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return proto::fail(proto::Error::last_os_error());
  // The extra byte tells a file of exactly the cap, which is accepted, from a larger one, which is
  // refused below.
  std::string s(core::FEED_REPLY_CAP + 1, '\0');
  in.read(s.data(), static_cast<std::streamsize>(s.size()));
  // A file shorter than the buffer sets the stream's fail and end bits, which is the normal case
  // here, so only the bad bit counts as a read error.
  if (in.bad()) return proto::fail(proto::Error::last_os_error());
  s.resize(static_cast<std::size_t>(in.gcount()));
  if (s.size() > core::FEED_REPLY_CAP)
    return proto::fail(fmt::format("the file is larger than {} bytes", core::FEED_REPLY_CAP));
  if (!proto::unicode::is_valid_utf8(s)) return proto::fail(proto::Error(std::make_error_code(std::errc::illegal_byte_sequence)));
  return s;
}

proto::Result<std::string> download_feed(std::string_view address, const core::WebClientOptions& options) {
  auto web_options = options;
  // Lowers a longer timeout to 20 seconds and keeps a shorter one as the caller set it.
  web_options.timeout = std::min(web_options.timeout, std::chrono::milliseconds(20'000));
  auto client = core::WebClient::create("", web_options);
  if (!client) return proto::fail(client.error().to_error());
  core::WebRequest request;
  request.url = std::string(address);
  request.user_agent = false;
  request.max_body = core::FEED_REPLY_CAP;
  auto response = client->send(request);
  if (!response) {
    // For an HTTP failure the underlying cause is reported by itself; other kinds are converted
    // whole.
    const auto* http = std::get_if<core::LoginError::Http>(&response.error().value);
    return proto::fail(http ? http->cause : response.error().to_error());
  }
  // Only 4xx and 5xx count as failures here. The body of any other status goes on to the feed
  // parser, which has to judge it.
  if (response->status >= 400 && response->status <= 599)
    return proto::fail(fmt::format("{} answered {} {}", address, response->status, core::reason_phrase(response->status)));
  // A downloaded body is turned into valid UTF-8, whereas read_feed_file refuses a file that
  // isn't.
  return proto::unicode::to_valid_utf8(response->body);
}

}  // namespace

std::string update_feed_url() {
  // The environment wins over the built-in address, unless its value is not valid UTF-8.
  if (const char* v = std::getenv("DOZE_VUZEVO_ZOD"); v && proto::unicode::is_valid_utf8(v)) return v;
  return VELK_FEED_URL;
}

proto::Result<std::string> fetch_feed(std::string_view address, const core::WebClientOptions& options) {
  if (address.starts_with("https://") || address.starts_with("http://")) return download_feed(address, options);
  if (address.starts_with("file://")) return read_feed_file(std::string(address.substr(7)));
  return read_feed_file(std::string(address));
}

// Has three outcomes: an error when the feed does not parse, an empty optional when there is
// nothing to offer, and the release itself. A release whose version can't be parsed is not
// offered, because is_newer_version is then false.
proto::Result<std::optional<proto::Release>> pick_update(std::string_view feed, std::string_view platform,
                                                         std::string_view running) {
  auto latest = proto::Latest::from_json(feed);
  if (!latest) return proto::fail(latest.error().to_error());
  auto release = latest->release(platform);
  if (!release || !is_newer_version(release->version, running)) return std::optional<proto::Release>();
  return release;
}

std::optional<proto::Release> run_update_check(const std::string& address, const std::string& running,
                                               const UpdateCheckOptions& options) {
  auto fail = [&](const proto::Error& e) {
    core::logger(UPDATE_TARGET)->info("no update check: {}: {}", address, e.display());
    return std::nullopt;
  };
  auto feed = fetch_feed(address, options.web);
  if (!feed) return fail(feed.error());
  auto picked = pick_update(*feed, proto::PLATFORM_KEY, running);
  if (!picked) return fail(picked.error());
  if (*picked) {
    // Copies the version into the event, so this has to come before the release is moved out by
    // the return.
    proto::TelemetryEvent event = proto::TelemetryEvent::UpdateOffered{(*picked)->version};
    if (options.count) {
      options.count(std::move(event));
    } else {
      core::count_event(event);
    }
  }
  return std::move(*picked);
}

JobReceiver<std::optional<proto::Release>> start_update_check(std::string address, std::string running,
                                                              UpdateCheckOptions options,
                                                              const ThreadSpawner& spawner) {
  // The job may run after this function has returned, so it owns the address, the version and the
  // options instead of referring to them.
  return start_named_job<std::optional<proto::Release>>(
      "update",
      [address = std::move(address), running = std::move(running), options = std::move(options)] {
        return run_update_check(address, running, options);
      },
      warn_on_spawn_failure(std::string(UPDATE_TARGET), "a thread for the update check"), spawner);
}

// The AppImage runtime sets this variable for the program it starts; only its presence is tested.
bool running_as_appimage() { return std::getenv("APPIMAGE") != nullptr; }

}  // namespace velk::desktop
