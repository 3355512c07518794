/*
 * Follows history replay from the server and pages backwards through it. A request sits in
 * `history_requests` under the lower-cased target. The opening of a chathistory batch copies its
 * anchor into a record, and the close takes that record out and lets next_history_page decide
 * whether another BEFORE request is due. A TARGETS entry instead notes when a conversation was
 * last active and asks for the latest messages of a direct one not held yet.
 */
#include <algorithm>

#include "velk/chat/chat.hpp"
#include "velk/irc/names.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {
namespace {

using irc::to_ascii_lowercase;

using detail::param;

}  // namespace

void Chat::note_target_activity(std::string_view target, const UtcTime& time) {
  auto [it, inserted] = target_activity.try_emplace(to_ascii_lowercase(target), time);
  if (!inserted) it->second = std::max(it->second, time);
}

std::vector<Line> Chat::handle_batch(const Line& line) {
  const std::string_view p0 = param(line, 0);
  if (p0.starts_with('+')) {
    if (line.params.size() < 2) return {};
    const std::string ref(p0.substr(1));
    const std::string_view type = line.params[1];
    if (type == "chathistory") {
      history_batches.insert(ref);
      const std::string_view target = param(line, 2);
      if (auto request = history_requests.find(to_ascii_lowercase(target)); request != history_requests.end()) {
        HistoryBatch record;
        record.target = std::string(target);
        record.anchor = request->second.anchor;
        history_records.insert_or_assign(ref, std::move(record));
      }
    } else if (type == "draft/chathistory-targets") {
      target_batches.insert(ref);
    }
    return {};
  }
  if (!p0.starts_with('-')) return {};
  const std::string ref(p0.substr(1));
  history_batches.erase(ref);
  target_batches.erase(ref);
  auto record = history_records.find(ref);
  if (record == history_records.end()) return {};
  HistoryBatch batch = std::move(record->second);
  history_records.erase(record);
  if (auto next = next_history_page(batch)) return {std::move(*next)};
  return {};
}

std::vector<Line> Chat::handle_chathistory(const Line& line) {
  if (param(line, 0) != "TARGETS") return {};
  const std::string_view target = param(line, 1);
  if (target.empty()) return {};
  // Noted ahead of the returns below, so channels, services and conversations already held get
  // their activity time too. A time that doesn't parse is skipped and the target is still handled.
  if (auto time = proto::parse_rfc3339(param(line, 2))) note_target_activity(target, *time);
  if (irc::is_channel_name(target) || target.starts_with('&') || irc::is_service_nick(target)) return {};
  if (conversation_index(target)) return {};
  if (!is_own_agent(target)) ensure_conversation(target, ConversationKind::Direct);
  std::vector<Line> out;
  const RegistrationSummary* summary = connection.summary();
  if (auto q = markread_query(connection, summary && summary->read_marker, target)) out.push_back(std::move(*q));
  out.push_back(request_latest(target));
  return out;
}

std::optional<Line> Chat::next_history_page(const HistoryBatch& batch) {
  const std::uint64_t page = std::max<std::uint64_t>(options.history_page, 1);
  // Rounds up: 1000 messages in pages of 300 give (1000 + 299) / 300 = 4 pages. The lower bound of
  // 1 on `page` prevents a division by zero.
  const std::uint64_t max_pages = (options.max_messages + page - 1) / page;
  auto it = history_requests.find(to_ascii_lowercase(batch.target));
  if (it == history_requests.end()) return std::nullopt;
  HistoryRequest& request = it->second;
  // `history_fill` ends only a request without an anchor; one with an anchor goes on until the
  // anchor is seen or another limit stops it.
  const bool stop = !batch.first_msgid || (!request.anchor && held_messages(batch.target) >= options.history_fill) ||
                    batch.count < options.history_page || batch.anchor_seen || request.pages >= max_pages;
  if (stop) {
    history_requests.erase(it);
    return std::nullopt;
  }
  ++request.pages;
  return Line::make("CHATHISTORY", "BEFORE", batch.target, "msgid=" + *batch.first_msgid,
                    std::to_string(options.history_page));
}

}  // namespace velk::chat
