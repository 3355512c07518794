#include "velk/desktop/jobs/job_reply.hpp"

#include <pthread.h>

#include <thread>

#include <spdlog/spdlog.h>

#include "velk/core/logging.hpp"

namespace velk::desktop {

std::expected<void, std::system_error> spawn_named_thread(std::string name, std::move_only_function<void()> body) {
  try {
    std::thread thread([name = std::move(name), body = std::move(body)]() mutable {
      const std::string cut = name.substr(0, 15);
      ::pthread_setname_np(::pthread_self(), cut.c_str());
      body();
    });
    thread.detach();
    return {};
  } catch (const std::system_error& e) {
    return std::unexpected(e);
  }
}

SpawnFailure warn_on_spawn_failure(std::string target, std::string prefix) {
  return [log = core::logger(target), prefix = std::move(prefix)](const std::system_error& e) {
    log->warn("{}: {}", prefix, e.code().message());
  };
}

}  // namespace velk::desktop
