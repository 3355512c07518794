#pragma once

// The model of one IRC connection as the window shows it. Every operation
// runs on the UI thread, changes the model in place and returns the lines to
// send; nothing here sends, waits or raises change events.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velk/chat/conversation.hpp"
#include "velk/chat/guests.hpp"
#include "velk/chat/hash.hpp"
#include "velk/chat/labels.hpp"
#include "velk/chat/outgoing.hpp"
#include "velk/chat/people.hpp"
#include "velk/chat/presence.hpp"
#include "velk/chat/sidebar.hpp"
#include "velk/chat/sidebar_section.hpp"
#include "velk/irc/line.hpp"
#include "velk/irc/names.hpp"
#include "velk/irc/registration.hpp"
#include "velk/line/multiline.hpp"
#include "velk/proto/account.hpp"
#include "velk/proto/names.hpp"
#include "velk/proto/time.hpp"

namespace velk::chat {

using irc::Line;
using irc::RegistrationSummary;

struct ChatOptions {
  std::string name = "velk";
  std::optional<std::string> client;
  std::uint64_t history_page = 200;
  std::uint64_t history_fill = 40;
  std::uint64_t max_messages = 2000;
  bool working_in_channels = false;
  bool auto_open = true;
  bool typing = true;
  bool list_channels = true;

  static ChatOptions defaults() { return {}; }
  // What the desktop runs with.
  static ChatOptions desktop(bool auto_open = true);
  bool operator==(const ChatOptions&) const = default;
};

struct Connection {
  struct Offline {
    bool operator==(const Offline&) const = default;
  };
  struct Registered {
    RegistrationSummary summary;
    bool operator==(const Registered&) const = default;
  };
  std::variant<Offline, Registered> value;

  // The summary while registered, else null.
  [[nodiscard]] const RegistrationSummary* summary() const {
    const Registered* r = std::get_if<Registered>(&value);
    return r ? &r->summary : nullptr;
  }
  [[nodiscard]] bool is_registered() const { return summary() != nullptr; }
  bool operator==(const Connection&) const = default;
};

struct Link {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Registered {
    bool operator==(const Registered&) const = default;
  };
  struct Lost {
    std::string text;
    bool operator==(const Lost&) const = default;
  };
  std::variant<Idle, Registered, Lost> value;
  bool operator==(const Link&) const = default;
};

// One entry of the recent-events log.
struct RecentEvent {
  std::string who;   // possibly empty
  std::string text;  // never empty
  UtcTime time;
  bool operator==(const RecentEvent&) const = default;
};

inline constexpr std::size_t RECENT_EVENTS_MAX = 50;
inline constexpr std::int64_t RECENT_EVENT_SECONDS = 120;

struct ChatStatus {
  Link link;
  std::deque<RecentEvent> events;  // oldest first, at most 50
  std::optional<std::string> own_away;
};

struct ListedChannel {
  std::string name;
  std::uint64_t users = 0;
  bool operator==(const ListedChannel&) const = default;
};

struct HistoryRequest {
  std::optional<std::string> anchor;  // none for "*"
  std::uint64_t pages = 0;
  bool operator==(const HistoryRequest&) const = default;
};

// A REDACT line, or the server's refusal of one.
struct RedactionRecord {
  struct Redact {
    std::string target;
    std::string msgid;
    std::string sender;
    bool operator==(const Redact&) const = default;
  };
  struct Failed {
    std::string code;
    std::string target;
    std::optional<std::string> msgid;
    std::string description;
    bool operator==(const Failed&) const = default;
  };
  std::variant<Redact, Failed> value;
  bool operator==(const RedactionRecord&) const = default;
};

// What one open chathistory batch brought.
struct HistoryBatch {
  std::string target;
  std::optional<std::string> anchor;
  std::optional<std::string> first_msgid;
  std::uint64_t count = 0;
  bool anchor_seen = false;
  bool operator==(const HistoryBatch&) const = default;
};

// The own away change still awaiting the server's 305/306.
enum class AwayRequest : std::uint8_t { Back = 0, Away = 1, None = 2 };

struct WhoisInfo {
  std::optional<std::string> account;
  std::optional<UtcTime> last_active;
  std::optional<UtcTime> signed_on;
  bool operator==(const WhoisInfo&) const = default;
};

struct MetadataEntry {
  std::optional<std::string> display_name;
  std::optional<std::string> avatar;
  bool operator==(const MetadataEntry&) const = default;
};

struct TyperEntry {
  std::string nick;
  std::optional<std::string> session;
  UtcTime time;
  bool operator==(const TyperEntry&) const = default;
};

// Typers kept per conversation, the oldest dropped first.
inline constexpr std::size_t MAX_TYPERS = 50;

// Removes the nick's entries (ASCII case-insensitively) with exactly this
// session.
void remove_typer(std::vector<TyperEntry>& typers, std::string_view nick, std::optional<std::string_view> session);

enum class NotifyLevel : std::uint8_t { Watch = 0, Default = 1, Mute = 2 };

// Profiles (with their asked marks) and WHOIS answers kept, each, for
// nicks that are members of none of the model's conversations.
inline constexpr std::size_t MAX_KEPT_PEOPLE = 4096;

// A live message of someone else waiting to become a desktop notification.
struct Notification {
  std::string conversation;
  ChatMessage message;
  bool operator==(const Notification&) const = default;
};

// What a support conversation's entries say for one guest.
struct SupportState {
  std::optional<std::string> opened_by;
  std::optional<std::string> assignee;
  std::optional<std::string> email;
  bool closed = false;
  std::optional<std::pair<std::string, UtcTime>> last_text;
  bool last_from_guest = false;
  bool operator==(const SupportState&) const = default;
};

struct Chat {
  using Clock = std::function<UtcTime()>;

  ChatOptions options;
  std::string nick;
  // The nick asked for at connect.
  std::string wanted_nick;
  std::string server;
  Connection connection;
  std::vector<Conversation> conversations;
  std::vector<std::string> autojoin;
  std::vector<ListedChannel> channel_list;
  std::vector<ListedChannel> listing;
  std::set<std::string> left;
  HashSet history_batches;
  HashSet target_batches;
  HashMap<HistoryRequest> history_requests;
  HashMap<HistoryBatch> history_records;
  std::optional<std::string> open_on_join;
  std::optional<std::string> first_unread;
  line::MultilineAssembler multiline;
  Presence presence;
  HashMap<std::string> realnames;
  HashMap<std::optional<std::string>> accounts;
  HashMap<bool> signed_in;
  HashMap<MetadataEntry> metadata;
  HashSet profiles_asked;
  HashMap<std::string> agent_names;
  HashMap<std::string> away;
  PairHashMap<UtcTime> latest_working;
  HashMap<WhoisInfo> whois;
  // When each nick's profile or WHOIS data was last used, for trimming
  // those of people no longer in any conversation.
  mutable HashMap<std::uint64_t> people_used;
  mutable std::uint64_t people_clock = 0;
  std::size_t people_trim_at = MAX_KEPT_PEOPLE;
  HashMap<std::vector<std::string>> group_invites;
  HashMap<std::vector<std::string>> group_members;
  HashMap<UtcTime> target_activity;
  std::vector<std::string> pinned;
  std::set<SidebarSection> folded;
  std::map<std::string, NotifyLevel, std::less<>> notify_levels;
  // Quiet until a Unix second, or without end when none.
  std::map<std::string, std::optional<std::uint64_t>, std::less<>> snoozed;
  HashMap<std::vector<TyperEntry>> typers;
  HashMap<UtcTime> typing_sent;
  // The read markers handle_line owes, by conversation name, in order.
  std::vector<std::pair<std::string, UtcTime>> owed_read_markers;
  // A deque: a burst appends without moving what waits.
  std::deque<Notification> notifications;
  // Which live messages may become notifications (the conversation's name
  // and the message): only those are queued. Without one, all are.
  std::function<bool(std::string_view, const ChatMessage&)> notify_filter;
  ChatStatus status;
  Clock clock;
  // The last time tag line_time parsed and its value: the lines of one
  // instant parse it once.
  mutable std::string time_tag_seen;
  mutable UtcTime time_tag_value;
  proto::DebugLogging debug_logging = proto::DebugLogging::none;
  std::size_t current = 0;
  std::uint64_t batch_counter = 0;
  std::uint64_t group_counter = 0;
  bool auto_opened = false;
  // Some conversation holds history entries still to merge.
  bool history_held = false;
  bool admin = false;
  AwayRequest away_request = AwayRequest::None;

  static Chat with_options(std::string nick, std::string server, std::vector<std::string> autojoin,
                           ChatOptions options);

  // ---- conversations and recording
  [[nodiscard]] const Conversation* conversation(std::string_view name) const;
  Conversation* conversation(std::string_view name);
  [[nodiscard]] std::optional<std::size_t> conversation_index(std::string_view name) const;
  std::size_t ensure_conversation(std::string_view name, ConversationKind kind);
  std::size_t ensure_sub_conversation(std::string_view peer, std::string_view session);
  void record_message(std::size_t index, ChatMessage&& message);
  void record_message(std::size_t index, const ChatMessage& message) { record_message(index, ChatMessage(message)); }
  bool insert_at(std::size_t index, ChatMessage message);
  void push_info(std::string text);
  [[nodiscard]] bool has_member_at(std::size_t index, std::string_view nick) const;
  [[nodiscard]] bool is_own_agent(std::string_view nick) const;
  [[nodiscard]] std::string agent_label(std::string_view nick) const;
  std::vector<std::string> take_changed(std::string_view name);
  void go_offline(std::string problem);
  void clear_problem();
  std::vector<Line> on_registered(const RegistrationSummary& summary);

  // ---- reactions, redaction and read markers
  [[nodiscard]] std::vector<Line> react(std::string_view target, std::string_view msgid,
                                        std::string_view emoji) const;
  [[nodiscard]] std::vector<Line> redact(std::string_view target, std::string_view msgid,
                                         std::optional<std::string_view> reason) const;
  std::vector<Line> read_marker_line(std::size_t index);
  // The MARKREAD lines owed since the last call, one per conversation for its
  // newest marker; the caller sends them once per drained batch of lines.
  std::vector<Line> take_read_markers();
  std::vector<Line> open_conversation(std::size_t index);
  std::vector<Line> mark_read(std::string_view name);
  std::vector<Line> mark_all_read();

  // ---- unread figures
  [[nodiscard]] NotifyLevel notify_level(std::string_view name) const;
  [[nodiscard]] bool is_snoozed(std::string_view name) const;
  [[nodiscard]] std::uint64_t unread_count(std::string_view name) const;
  [[nodiscard]] std::uint64_t unread_total() const;
  [[nodiscard]] std::optional<std::string> first_unread_of(std::string_view name) const;
  // The sidebar figures of one item's conversation names.
  [[nodiscard]] std::uint64_t unread(const std::vector<std::string>& names) const;
  [[nodiscard]] bool has_unread(const std::vector<std::string>& names) const;

  // ---- recent events and line builders
  void record_event(const UtcTime& time, std::string who, std::string text);
  [[nodiscard]] static std::vector<Line> join_lines(const std::vector<std::string>& names);
  [[nodiscard]] static std::vector<Line> away_line(const std::optional<std::string>& message);

  // ---- guests
  [[nodiscard]] bool is_guest(std::string_view nick) const;
  [[nodiscard]] bool is_person(std::string_view nick) const;
  [[nodiscard]] bool user_is_person() const;
  [[nodiscard]] std::string guest_label(std::string_view nick) const;

  // ---- presence
  [[nodiscard]] std::vector<PathOverlap> overlaps(std::string_view channel) const;
  [[nodiscard]] std::optional<UtcTime> last_activity(std::string_view name) const;

  // ---- people, machines and agent sessions
  [[nodiscard]] std::vector<PersonEntry> members(std::string_view name) const;
  [[nodiscard]] std::vector<PersonEntry> member_entries(const Conversation& conversation,
                                                        std::string_view user) const;
  [[nodiscard]] std::vector<Person> people_list(const std::vector<PersonEntry>& entries, std::string_view user) const;
  [[nodiscard]] std::vector<Person> people(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> people_index() const;
  [[nodiscard]] AgentRecord agent_record(std::string_view machine, std::string_view session,
                                         std::string_view name) const;
  [[nodiscard]] std::optional<AgentRecord> agent_info(std::string_view name) const;
  [[nodiscard]] PersonDetails person_details(std::string_view nick) const;

  // ---- guest conversations and their administration
  [[nodiscard]] std::optional<std::string> guest_channel(std::string_view guest) const;
  [[nodiscard]] bool user_is_operator(std::string_view channel) const;
  [[nodiscard]] std::vector<GuestEntry> guest_entries() const;
  [[nodiscard]] std::optional<GuestInfo> guest_info(std::string_view guest) const;
  [[nodiscard]] std::vector<GuestAction> guest_actions(std::string_view guest) const;
  [[nodiscard]] std::vector<PersonEntry> assignable_people() const;
  std::vector<Line> open_support(std::string_view guest);
  [[nodiscard]] std::vector<Line> close_support(std::string_view guest) const;
  [[nodiscard]] std::vector<Line> assign_support(std::string_view guest, std::string_view assignee) const;
  [[nodiscard]] std::optional<AdminRequest> admin_request(std::string_view organisation, std::string_view guest,
                                                          std::string_view method, std::string_view suffix) const;
  [[nodiscard]] std::optional<AdminRequest> ban(std::string_view organisation, std::string_view guest) const;
  [[nodiscard]] std::optional<AdminRequest> unban(std::string_view organisation, std::string_view guest) const;
  [[nodiscard]] std::optional<AdminRequest> invite(std::string_view organisation, std::string_view guest) const;
  [[nodiscard]] std::optional<GuestRemoval> kick(std::string_view organisation, std::string_view guest) const;

  // ---- sidebar
  [[nodiscard]] Sidebar sidebar() const;
  [[nodiscard]] std::vector<ChannelGroup> channel_groups() const;
  [[nodiscard]] std::vector<SidebarPerson> sidebar_sections() const;
  [[nodiscard]] std::vector<std::size_t> sorted_conversation_indices(bool people) const;
  [[nodiscard]] bool is_pinned(std::string_view name) const;
  void set_pinned(std::string_view name, bool pin);
  void set_section_folded(SidebarSection section, bool fold);
  [[nodiscard]] std::vector<SidebarSection> folded_sections() const;

  // ---- inbound lines
  std::vector<Line> handle_line(Line line);
  std::vector<Line> handle_tagmsg(const Line& line);

  // The realname of a nick, when known.
  [[nodiscard]] const std::string* realname(std::string_view nick) const;

  // PRIVMSG (notice false) and NOTICE.
  // Takes the text out of the line when it can.
  std::vector<Line> handle_message(Line& line, bool notice, bool history);
  // The "time" tag when it reads as RFC 3339, else the clock.
  [[nodiscard]] UtcTime line_time(const Line& line) const;
  // The "batch" tag names an open chathistory batch.
  [[nodiscard]] bool is_history_line(const Line& line) const;

  // ---- outgoing texts
  // The texts the composed text goes out as, in sending order.
  [[nodiscard]] std::vector<OutgoingText> message_texts(std::string_view text, bool action) const;
  [[nodiscard]] std::size_t message_count(std::string_view text) const;

  // ---- names and labels
  [[nodiscard]] std::string display_name(std::string_view nick) const;
  // The avatar address, when known.
  [[nodiscard]] const std::string* avatar(std::string_view nick) const;
  // The announced name of an agent session, else the session itself.
  [[nodiscard]] std::string agent_name(std::string_view session) const;
  // The label of a conversation or nick in the sidebar and the typing line.
  [[nodiscard]] std::string title(std::string_view name) const;
  [[nodiscard]] irc::NickKind person_kind(std::string_view nick) const;
  [[nodiscard]] SenderLabel sender_label(const ChatMessage& message) const;
  // The server's 306 (away true) or 305 to the own away request.
  void apply_own_away(bool away);

  // ---- typing
  // The conversation's typers younger than 6 seconds.
  [[nodiscard]] std::vector<TyperEntry> typers_now(std::string_view name) const;
  [[nodiscard]] std::optional<std::string> typing_line(std::string_view name) const;
  // The own typing state for the conversation: "active" at most every 3
  // seconds, "done" only after an "active".
  std::vector<Line> send_typing(std::string_view name, bool done);

  // ---- sending
  // PRIVMSG lines and batches of the text, the client tag on each line
  // outside a batch and on each batch opener.
  std::vector<Line> outbound_lines(std::string_view target, std::string_view text, bool action);
  // The own copy, unless the server echoes it; marked unsent while offline.
  void echo_own(std::string_view target, MessageKind body, std::optional<std::string> reply_to,
                std::optional<std::string> formatted);
  // The lines of one send that the connection refused: the newest own copy
  // in each conversation a refused message was for becomes unsent. Gives
  // how many copies changed.
  std::size_t mark_unsent(const std::vector<Line>& refused);
  std::vector<Line> send(std::string_view target, std::string_view text, bool action);
  std::vector<Line> send_reply(std::string_view target, std::string_view msgid, std::string_view text);
  std::vector<Line> send_message(std::string_view target, const proto::Message& message);
  std::vector<Line> send_file(std::string_view target, std::string_view session, const proto::File& file);

  // ---- joining, away and history requests
  std::vector<Line> open(std::string_view name);
  std::vector<Line> join(const std::vector<std::string>& names);
  std::vector<Line> part(std::string_view name, std::optional<std::string_view> message);
  std::vector<Line> set_away(std::optional<std::string_view> message);
  [[nodiscard]] std::optional<std::string> away_message(std::string_view nick) const;
  [[nodiscard]] std::vector<Line> request_channel_list() const;
  // CHATHISTORY LATEST <target> * <page>.
  Line request_latest(std::string_view target);
  // CHATHISTORY LATEST after the newest held msgid of the target.
  Line request_catch_up(std::string_view target);
  // Texts, actions, notices and agent posts and files of the target and its sub-conversations.
  [[nodiscard]] std::uint64_t held_messages(std::string_view target) const;

  // ---- history batches and targets
  std::vector<Line> handle_batch(const Line& line);
  // CHATHISTORY TARGETS: the activity time, and new peers asked for.
  std::vector<Line> handle_chathistory(const Line& line);
  // The BEFORE request after a closed chathistory batch, while the target is
  // thin and pages remain.
  std::optional<Line> next_history_page(const HistoryBatch& batch);
  // Keeps the later time of the target's latest message.
  void note_target_activity(std::string_view target, const UtcTime& time);

  // ---- group conversations
  // The nicks that may join a group; notices for the others.
  std::vector<std::string> check_invitees(const std::vector<std::string>& nicks);
  std::vector<Line> create_group(const std::vector<std::string>& nicks);
  // ChanServ AMODE +v and INVITE for each accepted nick.
  std::vector<Line> group_invite(std::string_view group, const std::vector<std::string>& nicks);
  // MODE +si, ChanServ REGISTER and the invitations, after the own JOIN.
  [[nodiscard]] std::vector<Line> group_setup_lines(std::string_view group,
                                                    const std::vector<std::string>& invitees) const;

  // ---- profiles and WHOIS
  // Up to 200 members without metadata, not asked before; marks them asked.
  std::vector<std::string> profiles_to_fetch();
  // Web profiles fill what METADATA left absent.
  void apply_profiles(const std::map<std::string, proto::Profile>& profiles, std::string_view base);
  // 311, 330 and 317 WHOIS replies.
  void apply_profile(const Line& line);
  // A lookup or an update of a nick's profile or WHOIS data (its key).
  void touch_person(std::string_view key) const;
  // After an update: past the bound, of the nicks in no conversation only
  // the MAX_KEPT_PEOPLE used last keep their profile and their WHOIS data.
  void trim_people();

  // ---- membership
  // NICK: the own nick, the per-nick maps, members and a direct conversation.
  void rename_nick(std::string_view old_nick, std::string_view new_nick, const UtcTime& time);
  // A #dm- group's JOIN when a person invited the user; else an Info entry.
  std::vector<Line> handle_invite(const Line& line, bool history);
  // REDACT: the message goes where the line points, when its author, a
  // channel operator or the server removes it.
  void handle_redact(const RedactionRecord::Redact& redaction, bool from_server);

  // ---- people and server replies
  // AWAY, SETNAME, the away and WHO numerics, NAMES, LIST, METADATA,
  // MARKREAD, TOPIC and the replies that become text.
  std::vector<Line> handle_reply(const Line& line, bool history);
  // WHO flags: "H" here, "G" gone (a known away message stays).
  void apply_who_flags(std::string_view nick, std::optional<std::string_view> flags);
};

// The newest event while it is younger than two minutes.
std::optional<RecentEvent> recent_event(const std::deque<RecentEvent>& log, const UtcTime& now);
// "who: text", or the text alone.
std::string recent_event_text(const RecentEvent& event);

// "Guest " and up to four characters of the nick after "guest-".
std::string guest_label(std::string_view nick);
SupportState support_state(const Messages& messages, std::string_view guest);
std::string support_event_text(std::string_view actor, const proto::SupportTag& tag, std::string_view guest);

// MARKREAD <target> while connected with the read-marker capability, for a
// target that is not an agent sub-conversation.
std::optional<Line> markread_query(const Connection& connection, bool read_marker, std::string_view target);
// REDACT <target> <msgid> [reason].
Line redact_line(std::string_view target, std::string_view msgid, std::optional<std::string_view> reason);

// REDACT with two parameters, or FAIL REDACT with four; else none.
std::optional<RedactionRecord> parse_redaction(const Line& line);
// Removes the queued notifications of the msgid.
void drop_pending_notifications(std::deque<Notification>& notifications, std::string_view msgid);

// A three-digit numeric beginning with 4 or 5.
bool is_error_numeric(std::string_view command);
// WHOIS <nick>, or nothing offline.
std::vector<Line> whois_line(const Connection& connection, std::string_view nick);
// "#dm-" and ten characters of a-z0-9, from a freshly keyed hash of the seed.
std::string group_name(std::uint64_t seed);

// The source's nick: the text before the first "!".
std::string_view source_nick(const std::optional<std::string>& source);

}  // namespace velk::chat
