/*
 * Shows and changes the daemon's rule on agents' queries. A click or the first load goes through
 * request_queries to a thread, and its answer comes back on the executor and replaces the queries
 * state. Choosing Anyone takes a detour: the state holds the mode to go back to until allow_anyone
 * sends the request or keep_queries restores it.
 */
#include "velk/desktop/settings/queries.hpp"

#include <utility>

#include "velk/core/logging.hpp"
#include "velk/core/paths.hpp"
#include "velk/desktop/queries_job.hpp"
#include "velk/desktop/settings/pages.hpp"
#include "velk/desktop/settings/settings_view.hpp"

namespace velk::desktop::settings {

// While the confirmation is open the mark stays on the earlier mode, which current_query_mode
// can't give in that state.
std::optional<QueryMode> SettingsView::marked_query_mode() const {
  if (const auto* confirm = std::get_if<QueryState::ConfirmAnyone>(&queries.value)) return confirm->previous;
  return current_query_mode();
}

// One request per view at a time: the daemon applies each on its own
// connection, so two at once could leave it holding a rule other than the
// one the last answer shows.
void SettingsView::request_queries(const std::filesystem::path& home, std::optional<QueryMode> mode) {
  if (ports_.queries) {
    ports_.queries(home, mode);
    return;
  }
  if (in_flight) {
    // The latest choice wins and replaces one already waiting; a plain read is dropped, since the
    // running request's answer will show the mode anyway.
    if (mode) next = mode;
    return;
  }
  send_queries(home, mode);
}

void SettingsView::send_queries(const std::filesystem::path& home, std::optional<QueryMode> mode) {
  using Result = std::expected<QueryMode, std::string>;
  in_flight = true;
  query_reply_.emplace(
      start_queries_thread(core::daemon_socket_path(home).string(), mode, core::ipc::IpcLimits{}, ports_.spawner));
  query_reply_->then(ports_.executor, [weak = weak_from_this()](JobOutcome<Result> outcome) {
    auto view = weak.lock();
    if (!view) return;
    if (auto* result = std::get_if<Result>(&outcome)) {
      view->queries_answered(std::move(*result));
      return;
    }
    // The thread ended without an answer: `queries` stays as it is.
    view->in_flight = false;
    if (view->next) view->send_queries(view->settings.home, std::exchange(view->next, std::nullopt));
  });
}

void SettingsView::queries_answered(std::expected<QueryMode, std::string> result) {
  if (result) {
    queries = QueryState{QueryState::Known{*result}};
  } else {
    core::logger(SETTINGS_TARGET)->debug("vorod on agents' queries: {}", result.error());
    queries = QueryState{QueryState::Unanswered{}};
  }
  in_flight = false;
  // queries and in_flight are settled first: the comparison needs the fresh mode, and send_queries
  // sets in_flight again. After a failed request the current mode is nullopt, so a queued choice
  // is sent in any case.
  const std::optional<QueryMode> queued = std::exchange(next, std::nullopt);
  if (queued && queued != current_query_mode()) send_queries(settings.home, queued);
  redraw();
}

void SettingsView::click_query_mode(QueryMode choice) {
  const std::optional<QueryMode> marked = marked_query_mode();
  if (!marked || *marked == choice) return;
  if (choice == QueryMode::Anyone) {
    queries = QueryState{QueryState::ConfirmAnyone{*marked}};
    redraw();
    return;
  }
  request_queries(settings.home, choice);
}

void SettingsView::allow_anyone() { request_queries(settings.home, QueryMode::Anyone); }

void SettingsView::keep_queries() {
  if (const auto* confirm = std::get_if<QueryState::ConfirmAnyone>(&queries.value)) {
    queries = QueryState{QueryState::Known{confirm->previous}};
    redraw();
  }
}

}  // namespace velk::desktop::settings
