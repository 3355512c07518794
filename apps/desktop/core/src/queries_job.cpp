/*
 * Asks the daemon behind a socket for its query mode, passing along an optional new one, and gives
 * back the mode or an error text. start_queries_thread moves the inputs into a named job; there
 * run_queries drives a private io_context until the coroutine query_daemon_rule has made its one
 * exchange.
 */
#include "velk/desktop/queries_job.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "velk/core/ipc/response.hpp"

namespace velk::desktop {

namespace ipc = core::ipc;

// Arguments are taken by value so that the coroutine frame owns them while it is suspended.
asio::awaitable<std::expected<ipc::QueryMode, std::string>> query_daemon_rule(std::string socket,
                                                                              std::optional<ipc::QueryMode> set,
                                                                              ipc::IpcLimits limits) {
  auto reply = co_await ipc::ipc_exchange(std::move(socket), std::nullopt, ipc::Request{ipc::Request::Queries{set}},
                                          limits);
  if (!reply) co_return std::unexpected(reply.error().display());
  if (const auto* q = std::get_if<ipc::Response::Queries>(&reply->value)) co_return q->queries;
  co_return std::unexpected("vorod answered " + ipc::debug_form(*reply));
}

std::expected<ipc::QueryMode, std::string> run_queries(std::string socket, std::optional<ipc::QueryMode> set,
                                                       ipc::IpcLimits limits) {
  // Declared outside the try so that it outlives the io_context whose coroutine writes to it by
  // reference.
  std::optional<std::expected<ipc::QueryMode, std::string>> outcome;
  try {
    asio::io_context runtime(1);
    asio::co_spawn(
        runtime,
        [&]() -> asio::awaitable<void> { outcome = co_await query_daemon_rule(std::move(socket), set, limits); },
        asio::detached);
    // Blocks this thread until the coroutine ends, so the captured locals stay alive throughout.
    runtime.run();
  } catch (const std::system_error& e) {
    return std::unexpected(e.code().message());
  }
  // asio::detached drops an exception that escapes the coroutine, which leaves `outcome` unset.
  if (!outcome) return std::unexpected(std::string("the query job ended without an answer"));
  return std::move(*outcome);
}

JobReceiver<std::expected<ipc::QueryMode, std::string>> start_queries_thread(std::string socket,
                                                                            std::optional<ipc::QueryMode> set,
                                                                            ipc::IpcLimits limits,
                                                                            const ThreadSpawner& spawner) {
  return start_named_job<std::expected<ipc::QueryMode, std::string>>(
      "vorod-queries", [socket = std::move(socket), set, limits] { return run_queries(socket, set, limits); },
      warn_on_spawn_failure("velk_desktop_core::net", "asking vorod"), spawner);
}

}  // namespace velk::desktop
