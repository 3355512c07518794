/*
 * Brings the desktop app up as far as its settings and its claim to be the running instance.
 * Logging is installed first, because the settings task and the instance check both report through
 * it. Settings then load on a second thread while the calling thread looks for a running instance.
 * The result is either the pending settings, with a listener if one was claimed, or word that
 * another instance took over.
 */
#include "velk/desktop/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "velk/core/logging.hpp"
#include "velk/core/paths.hpp"
#include "velk/core/telemetry/queue.hpp"
#include "velk/core/telemetry/sender.hpp"
#include "velk/core/telemetry/usage.hpp"
#include "velk/irc/client.hpp"
#include "velk/proto/product.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

void install_log_writer() {
  try {
    core::init_logging(DEFAULT_LOG_FILTER);
    irc::set_client_logger(core::logger("velk_irc::client"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Unable to install global subscriber: %s\n", e.what());
    std::abort();
  }
}

std::string user_name_from_env() {
  const char* user = std::getenv("USER");
  // An unset or non-UTF-8 USER gives an empty name, so settings never carry invalid text from
  // here.
  if (user == nullptr || !proto::unicode::is_valid_utf8(user)) return {};
  return user;
}

DesktopSettings fallback_settings(const std::filesystem::path& home) {
  DesktopSettings s;
  s.home = home;
  s.user = user_name_from_env();
  return s;
}

LoadedSettings load_start_settings(const std::filesystem::path& home) {
  LoadedSettings out;
  if (auto loaded = load_settings(home)) {
    out.settings = std::move(*loaded);
  } else {
    std::string problem = loaded.error().display();
    core::logger("velk_desktop")->error("{}", problem);
    out.settings = fallback_settings(home);
    out.load_problem = std::move(problem);
  }
  // Runs after either outcome, so a failed load uses the telemetry choice in the fallback
  // settings.
  auto usage = core::install_usage_client(core::usage_client_setup(
      home, core::Client::Desktop, proto::product::VERSION, out.settings.identity.telemetry));
  core::capture_app_opened(usage);
  core::start_usage_sender(usage);
  return out;
}

Startup start_up(const instance::Limits& limits) {
  install_log_writer();
  const auto home = core::home_dir();
  auto log = core::logger("velk_desktop");

  Started started;
  // The task holds its own copy of home and does not depend on this frame.
  started.settings = std::async(std::launch::async, [home] { return load_start_settings(home); });

  auto check = instance::show_running_instance(home, limits);
  if (!check) {
    // A failed check does not stop startup; it goes on without a listener.
    log->warn("can't tell whether velk runs already: {}", check.error().display());
  } else if (std::holds_alternative<instance::HandedOver>(*check)) {
    // The settings task also records the app opening, so it finishes before the handover line is
    // printed.
    started.settings.wait();
    std::fwrite(HANDED_OVER_LINE.data(), 1, HANDED_OVER_LINE.size(), stderr);
    std::fflush(stderr);
    return StartupHandedOver{};
  } else {
    started.listener = std::move(std::get<instance::Claimed>(*check).listener);
  }
  return started;
}

}  // namespace velk::desktop
