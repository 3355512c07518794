#pragma once

// The update check: read the release feed (https, or a file), take this
// platform's release, offer it when it is newer than the running version.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velk/core/web.hpp"
#include "velk/desktop/jobs/job_reply.hpp"
#include "velk/proto/error.hpp"
#include "velk/proto/release.hpp"
#include "velk/proto/telemetry.hpp"

namespace velk::desktop {

inline constexpr std::string_view UPDATE_TARGET = "velk_desktop_core::update";

// DOZE_VUZEVO_ZOD when set and valid UTF-8 (an empty value included), else
// the built-in https address.
std::string update_feed_url();

// "https://" or "http://" (lower case) is fetched, to this machine only for
// plain http; "file://" and every other text name a file, read literally.
proto::Result<std::string> fetch_feed(std::string_view address, const core::WebClientOptions& options = {});

// None when the feed has no release for the platform or it is not newer.
proto::Result<std::optional<proto::Release>> pick_update(std::string_view feed, std::string_view platform,
                                                         std::string_view running);

struct UpdateCheckOptions {
  core::WebClientOptions web{};
  // Records the usage event; core::count_event unless a test captures it.
  std::function<void(proto::TelemetryEvent)> count{};
};

// The thread's body: a failure is logged at INFO and offers nothing.
std::optional<proto::Release> run_update_check(const std::string& address, const std::string& running,
                                               const UpdateCheckOptions& options = {});

// Spawns the thread "update"; when it can't be made, logs a warning and
// the reply yields a cancellation.
JobReceiver<std::optional<proto::Release>> start_update_check(std::string address, std::string running,
                                                              UpdateCheckOptions options = {},
                                                              const ThreadSpawner& spawner = spawn_named_thread);

// Whether APPIMAGE is set, to any value.
bool running_as_appimage();

}  // namespace velk::desktop
