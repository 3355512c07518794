#pragma once

// The daemon's rule on who may query this machine's agents, asked or set
// over one exchange on its socket.

#include <expected>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "velk/core/ipc/client.hpp"
#include "velk/core/ipc/request.hpp"
#include "velk/desktop/jobs/job_reply.hpp"

namespace velk::desktop {

// The mode the daemon now holds, or the error's text. Bounded by the
// exchange's time-out.
asio::awaitable<std::expected<core::ipc::QueryMode, std::string>> query_daemon_rule(
    std::string socket, std::optional<core::ipc::QueryMode> set, core::ipc::IpcLimits limits = {});

// Runs query_daemon_rule on a runtime of its own, blocking.
std::expected<core::ipc::QueryMode, std::string> run_queries(std::string socket,
                                                             std::optional<core::ipc::QueryMode> set,
                                                             core::ipc::IpcLimits limits = {});

// Spawns the thread "vorod-queries"; when it can't be made, logs a warning
// "asking vorod: …" and the reply yields a cancellation.
JobReceiver<std::expected<core::ipc::QueryMode, std::string>> start_queries_thread(
    std::string socket, std::optional<core::ipc::QueryMode> set, core::ipc::IpcLimits limits = {},
    const ThreadSpawner& spawner = spawn_named_thread);

}  // namespace velk::desktop
