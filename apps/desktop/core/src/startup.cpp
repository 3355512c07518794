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
  if (user == nullptr || !proto::unicode::is_valid_utf8(user)) return {};
  return user;
}

DesktopSettings fallback_settings(const std::filesystem::path& home) {
  DesktopSettings s;
  s.home = home;
  s.user = user_name_from_env();
  return s;
}

Startup start_up(const instance::Limits& limits) {
  install_log_writer();
  const auto home = core::home_dir();
  auto log = core::logger("velk_desktop");

  LaunchInputs inputs;
  if (auto loaded = load_settings(home)) {
    inputs.settings = std::move(*loaded);
  } else {
    std::string problem = loaded.error().display();
    log->error("{}", problem);
    inputs.settings = fallback_settings(home);
    inputs.load_problem = std::move(problem);
  }

  // Before the single-instance check, so a start that hands over counts too.
  auto usage = core::install_usage_client(core::usage_client_setup(
      home, core::Client::Desktop, proto::product::VERSION, inputs.settings.identity.telemetry));
  core::capture_app_opened(usage);
  core::start_usage_sender(usage);

  auto check = instance::show_running_instance(home, limits);
  if (!check) {
    log->warn("can't tell whether velk runs already: {}", check.error().display());
  } else if (std::holds_alternative<instance::HandedOver>(*check)) {
    std::fwrite(HANDED_OVER_LINE.data(), 1, HANDED_OVER_LINE.size(), stderr);
    std::fflush(stderr);
    return StartupHandedOver{};
  } else {
    inputs.listener = std::move(std::get<instance::Claimed>(*check).listener);
  }
  return inputs;
}

}  // namespace velk::desktop
