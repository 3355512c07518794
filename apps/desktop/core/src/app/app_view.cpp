/*
 * Runs the desktop window's model: it keeps up to one IRC connection per organisation, folds their
 * events into chat models and turns user actions into lines to send. The current organisation
 * lives in the view's own chat and connection_, the others in other_orgs. Each connection has a
 * generation number, and a batch of events is applied only while its key and generation still
 * match. On the current connection, a batch changes the chat, sends any replies and ends in
 * refresh(), which updates the timeline rows and asks for a redraw. Views come from create(),
 * which sets up the composer and store that the other methods use unchecked.
 */
#include "velk/desktop/app/app_view.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "velk/core/logging.hpp"
#include "velk/core/paths.hpp"
#include "velk/desktop/irc_config.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/desktop/state.hpp"
#include "velk/desktop/timeline/navigation.hpp"
#include "velk/desktop/view/overlays.hpp"
#include "velk/desktop/view/sidebar.hpp"
#include "velk/desktop/wake.hpp"
#include "velk/proto/targets.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {
namespace {

namespace unicode = proto::unicode;
using Lines = std::vector<irc::Line>;
using std::chrono::steady_clock;

// Events are traced only this long after open(). The trace itself stays set until the next open()
// replaces it.
constexpr auto TRACE_FOR = std::chrono::seconds(30);
// Serves both as the offline reason in push_all() and as the status that refresh() gives the
// composer's placeholder.
constexpr std::string_view STOPPED = "the connection has stopped";

auto log() { return core::logger(APP_TARGET); }

// The cast drops the fraction, so 1.9 ms is reported as 1.
long long ms_between(steady_clock::time_point from, steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// "[JOIN #dev, CHATHISTORY LATEST #dev * 100]".
std::string wire_list(const Lines& lines) {
  std::string out = "[";
  for (const irc::Line& l : lines) {
    // A size above 1 means a line already follows the bracket, so the first line gets no comma and
    // an empty list gives "[]".
    if (out.size() > 1) out += ", ";
    out += l.to_text();
  }
  return out + "]";
}

// Turns an empty name into nullopt, so connect() can tell a sign-in without an organisation from
// one that has a key.
std::optional<std::string> organisation_of(const SignIn& signin) {
  std::string org = signin.organisation();
  if (org.empty()) return std::nullopt;
  return org;
}

// Gives null when the index is out of range or the server conversation is current, so callers see
// only channels and direct conversations. The result points into chat.conversations and must not
// be kept across a change to it.
const chat::Conversation* current_conversation(const chat::Chat& chat) {
  if (chat.current >= chat.conversations.size()) return nullptr;
  const chat::Conversation& c = chat.conversations[chat.current];
  if (c.kind == chat::ConversationKind::Server) return nullptr;
  return &c;
}

std::optional<std::string> current_name(const chat::Chat& chat) {
  if (const chat::Conversation* c = current_conversation(chat)) return c->name;
  return std::nullopt;
}

// Index of the first name that matches, ignoring ASCII case only.
std::optional<std::size_t> find_ieq(const std::vector<std::string>& names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (unicode::eq_ignore_ascii_case(names[i], name)) return i;
  }
  return std::nullopt;
}

class SystemClock final : public Clock {
 public:
  steady_clock::time_point now() override { return steady_clock::now(); }
  proto::UtcTime utc_now() override { return proto::UtcTime::now(); }
};

class IrcThreadFactory final : public NetFactory {
 public:
  StartedConnection start(UiExecutor& executor, irc::Config config, ReconnectPolicy policy,
                          std::optional<std::string> daemon_socket) override {
    IrcThread thread = start_irc_thread(executor, std::move(config), policy, std::move(daemon_socket));
    // Splits the thread's ends by user: the handle holds what the view sends through and reads
    // status from, while the event receiver goes to a pump.
    return {ConnectionHandle{std::move(thread.commands), std::move(thread.nudge), std::move(thread.shared)},
            std::move(thread.events)};
  }
};

}  // namespace

std::unique_ptr<NetFactory> irc_thread_factory() { return std::make_unique<IrcThreadFactory>(); }

Clock& system_clock() {
  // Built on the first call and kept until the program exits, so the reference stays valid for
  // every view.
  static SystemClock clock;
  return clock;
}

// Steps through the names with wrap-around. With no current name, or one not in the list, a
// forward step gives the first name and a backward step the last; direction 0 counts as forward
// here.
std::optional<std::string> step_target(const std::vector<std::string>& names,
                                       const std::optional<std::string>& current, int direction) {
  if (names.empty()) return std::nullopt;
  const std::optional<std::size_t> at = current ? find_ieq(names, *current) : std::nullopt;
  const auto n = static_cast<long long>(names.size());
  if (!at) return direction >= 0 ? names.front() : names.back();
  // The remainder of a negative number is negative in C++, so n is added before the second
  // remainder. From index 0 of 3 with direction -1: -1 % 3 is -1, plus 3 is 2, the last name.
  const long long next = ((static_cast<long long>(*at) + direction) % n + n) % n;
  return names[static_cast<std::size_t>(next)];
}

// Finds the nearest unread entry on the wanted side of the current one. The unread list holds
// indices into entries and must be in ascending order, as the scans return the first index past
// the current position.
std::optional<std::size_t> unread_step_target(const std::vector<SwitcherEntry>& entries,
                                              const std::vector<std::size_t>& unread,
                                              const std::optional<std::string>& current, int direction) {
  if (unread.empty()) return std::nullopt;
  std::optional<std::size_t> at;
  if (current) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (unicode::eq_ignore_ascii_case(entries[i].key, *current)) {
        at = i;
        break;
      }
    }
  }
  // The current conversation isn't among the entries, so there is no position to step from and an
  // end of the unread list is taken.
  if (!at) return direction >= 0 ? unread.front() : unread.back();
  // With the current entry at 4 and unread {1, 6, 9}, forward gives 6 and backward gives 1. From
  // 9, forward finds nothing larger and wraps to 1.
  if (direction >= 0) {
    for (std::size_t i : unread) {
      if (i > *at) return i;
    }
    return unread.front();
  }
  for (auto it = unread.rbegin(); it != unread.rend(); ++it) {
    if (*it < *at) return *it;
  }
  return unread.back();
}

AppView::AppView(AppPorts ports, AppHooks hooks) : ports_(std::move(ports)), hooks_(std::move(hooks)) {}

AppView::~AppView() {
  // Drops the pumps and closes the click channel in the destructor's body, while the view's other
  // members still exist.
  pumps_.clear();
  click_receiver_.close();
}

std::shared_ptr<AppView> AppView::create(AppPorts ports, DesktopSettings settings,
                                         std::optional<std::string> problem, AppHooks hooks) {
  // The view must be held by a shared_ptr before the steps below: subscribe_composer_events()
  // calls shared_from_this(), and the pumps take weak_from_this(), which would be empty inside the
  // constructor.
  std::shared_ptr<AppView> view(new AppView(std::move(ports), std::move(hooks)));
  AppView& v = *view;
  v.fill_hooks();
  // 1-3. The composer, its submit, the focus.
  v.composer = std::make_unique<TextInput>(v.ports_.executor, "input", "Message", "Connecting…");
  v.composer->chat();
  v.subscribe_composer_events();
  v.composer->focus();
  // 5. The click channel, told at once that notifications are on.
  auto [clicks, receiver] = make_ui_channel<NotifyMessage>(v.ports_.executor);
  v.clicks = std::move(clicks);
  v.click_receiver_ = std::move(receiver);
  v.clicks.send(NotifyMessage{NotifyMessage::Permission{NotifyPermission::Granted}});
  // 8. The chat model and the secret store.
  v.chat = session::new_chat();
  // A store passed in the ports wins over the one for the home directory. It has to be set before
  // attach_passphrase() and connect(), which both read secrets from it.
  v.store = v.ports_.store ? v.ports_.store : std::shared_ptr<core::SecretStore>(core::secret_store_for_home(settings.home));
  // 9. The window state.
  v.recent_emoji = Recent::load(settings.home);
  v.chat.pinned = Pins::load(settings.home);
  for (SidebarSection section : Folded::load(settings.home)) v.chat.set_section_folded(section, true);
  v.details_width = Layout::load(settings.home);
  // 10.
  v.settings = v.attach_passphrase(std::move(settings));
  // 12-13.
  v.connect();
  // Settings open at startup when there is a problem to show or connect() left the view without a
  // current connection, for instance because no server is set.
  if (problem || !v.connection_) v.open_settings(std::move(problem));
  v.start_tasks();
  return view;
}

// Fills in the secret of the first sign-in only, and only if it has an account. The others are
// looked up by label when connect() reaches them.
DesktopSettings AppView::attach_passphrase(DesktopSettings settings) const {
  const std::vector<SignIn>& list = settings.identity.signin;
  if (!list.empty() && list.front().account && store) settings.passphrase = store->get(list.front().label());
  return settings;
}

// ---- connection and pump

std::optional<irc::Config> AppView::connection_config(const SignIn& signin) const {
  auto config = signin.connection_config(*store);
  // A failure is logged and returned as nullopt. For an organisation in the background, connect()
  // then keeps the entry but marks its chat offline.
  if (!config) {
    log()->warn("can't connect to {}: {}", signin.organisation(), config.error().to_error().display());
    return std::nullopt;
  }
  // Adds only the capabilities that are not there yet and keeps the existing order: {a, b} with
  // requested {b, c} becomes {a, b, c}.
  for (std::string& cap : irc::requested_caps()) {
    if (std::find(config->caps.begin(), config->caps.end(), cap) == config->caps.end())
      config->caps.push_back(std::move(cap));
  }
  return std::move(*config);
}

// Null stands for a sign-in without a stored secret. The account, profile and admin tasks test for
// it and don't start without access.
WebAccess AppView::web_access_for(const SignIn& signin) const {
  std::optional<std::string> secret = store->get(signin.label());
  if (!secret) return nullptr;
  return std::make_shared<const JobArgs>(job_args_from_signin(signin, std::move(*secret)));
}

std::shared_ptr<MediaClient> AppView::media_client_for(const SignIn& signin) const {
  std::optional<std::string> secret = store->get(signin.label());
  if (!secret) return nullptr;
  return media_http_client(signin, std::move(*secret));
}

// Tears down the current connection and rebuilds all of them from the settings. Old pumps are not
// removed here: their next batch fails the generation check in apply_events(), and the pump is
// then ended.
void AppView::connect() {
  // 1-2. The sign-ins and the current organisation.
  const std::vector<SignIn> list = settings.identity.signin;
  const std::optional<std::string> first = list.empty() ? std::nullopt : organisation_of(list.front());
  // The current organisation survives a reconnect as long as it still has a sign-in; otherwise the
  // first sign-in's organisation takes over, which may be none.
  if (!current_key || find_sign_in(list, *current_key) == nullptr) current_key = first;
  // 3-6.
  connection_.reset();
  stopped_ = false;
  // The new number makes batches still under way from the previous connection stale. The same
  // counter numbers the other organisations, so no two connections share a slot in pumps_.
  generation = ++generation_counter;
  chat = session::new_chat();
  timeline_.source.reset();
  reset_media(generation);
  // 7-8.
  const SignIn* own = current_key ? find_sign_in(list, *current_key) : nullptr;
  std::optional<irc::Config> config;
  // The first organisation, and a view without any key, connect from the settings, where
  // attach_passphrase() put the passphrase. Any other current organisation connects from its own
  // sign-in.
  if (own && current_key != first) {
    config = connection_config(*own);
    media_client = media_client_for(*own);
  } else {
    config = irc_config_from_settings(settings);
    media_client = start_media_fetcher(settings);
  }
  web_access = own ? web_access_for(*own) : nullptr;
  start_account_task(current_key, generation, web_access);
  // 9-10.
  session::set_wanted_nick(chat, config ? config->nick : settings.nick());
  const std::string daemon = core::daemon_socket_path(settings.home).string();
  // 11. Every other organisation.
  other_orgs.clear();
  for (const SignIn& signin : list) {
    std::optional<std::string> org = organisation_of(signin);
    // Skips sign-ins without an organisation, the current one, and repeats. With A current and
    // sign-ins A, B, B, only the first B gets a connection.
    if (!org || org == current_key || other_orgs.contains(*org)) continue;
    OrgConnection entry{session::new_chat(), std::nullopt, nullptr, nullptr, 0};
    entry.generation = ++generation_counter;
    session::set_wanted_nick(entry.chat, signin.nick);
    if (auto cfg = connection_config(signin)) {
      // The daemon socket goes only to the first sign-in's organisation, whether that one is
      // current or in the background.
      StartedConnection started = ports_.net.start(ports_.executor, std::move(*cfg), ReconnectPolicy{},
                                                   org == first ? std::optional(daemon) : std::nullopt);
      spawn_event_pump(std::move(started.events), org, entry.generation);
      entry.connection = std::move(started.handle);
    } else {
      // The entry is stored all the same, so the organisation stays in other_orgs with a reason
      // for being offline.
      entry.chat.go_offline("its passphrase is gone: sign in again");
    }
    entry.web_access = web_access_for(signin);
    start_account_task(org, entry.generation, entry.web_access);
    entry.media_client = media_client_for(signin);
    other_orgs.emplace(*org, std::move(entry));
  }
  // 12. The current connection.
  if (!config) {
    chat.go_offline("no server set");
  } else {
    log()->info("connecting to {}:{} as {}", config->host, config->port, config->nick);
    StartedConnection started = ports_.net.start(ports_.executor, std::move(*config), ReconnectPolicy{},
                                                 current_key == first ? std::optional(daemon) : std::nullopt);
    spawn_event_pump(std::move(started.events), current_key, generation);
    connection_ = std::move(started.handle);
  }
  // 13-14.
  hand_over_wake_list();
  refresh();
}

// Replaces the whole listener list, so it has to run again whenever a handle is added or dropped,
// as connect(), send() and apply_events() do.
void AppView::hand_over_wake_list() { wake::set_listeners(collect_wake_listeners(connection_, other_orgs)); }

void AppView::spawn_event_pump(UiReceiver<NetEvent> events, ConnectionKey key, std::uint64_t gen) {
  // Keyed by generation rather than organisation, so the pump of a replaced connection can wind
  // down beside its successor.
  Pump& pump = pumps_[gen];
  pump.events = std::move(events);
  // The view owns its pumps, so a strong pointer in their callbacks would form a cycle and keep
  // the view alive for good.
  std::weak_ptr<AppView> weak = weak_from_this();
  pump.events.start(
      [weak, key = std::move(key), gen](std::vector<NetEvent> batch) {
        std::shared_ptr<AppView> view = weak.lock();
        if (!view) return;
        // False means the batch belongs to a connection that is no longer known, so its pump is of
        // no more use.
        if (!view->apply_events(std::move(batch), key, gen)) view->end_pump(gen);
      },
      [weak, gen] {
        if (std::shared_ptr<AppView> view = weak.lock()) view->end_pump(gen);
      });
}

void AppView::end_pump(std::uint64_t gen) { pumps_.erase(gen); }

// Folds one event into the given chat. The result is either the lines to send in answer, possibly
// none, or the event itself when the chat has no use for it and the caller should pass it to the
// presence hook.
std::variant<Lines, NetEvent> AppView::apply_event(chat::Chat& target, NetEvent event) {
  return std::visit(
      [&](auto& e) -> std::variant<Lines, NetEvent> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NetEvent::Connecting>) {
          target.clear_problem();
          return Lines{};
        } else if constexpr (std::is_same_v<E, NetEvent::Registered>) {
          return target.on_registered(e.registration.details);
        } else if constexpr (std::is_same_v<E, NetEvent::Line>) {
          return session::handle_line(target, std::move(e.line));
        } else if constexpr (std::is_same_v<E, NetEvent::RefreshList>) {
          return target.request_channel_list();
        } else if constexpr (std::is_same_v<E, NetEvent::Offline>) {
          target.go_offline(std::move(e.reason));
          return Lines{};
        } else if constexpr (std::is_same_v<E, NetEvent::Status>) {
          // There is nothing to fold in: refresh() reads the status from the connection's shared
          // state when it sets the placeholder.
          return Lines{};
        } else {
          return NetEvent{std::move(e)};
        }
      },
      event.value);
}

// Logs how long after open() the join and the history pages arrive. opening_trace must be set, as
// it is dereferenced unchecked; apply_events() tests it first.
void AppView::trace_line(const irc::Line& line) {
  OpeningTrace& trace = *opening_trace;
  const long long at = ms_between(trace.start, ports_.clock.now());
  const auto& p = line.params;
  // Only the user's own join of the opened conversation counts. Joins by others reach the chat too
  // and would give a wrong time.
  if (line.command == "JOIN" && !p.empty() && unicode::eq_ignore_ascii_case(chat::source_nick(line.source), chat.nick) &&
      unicode::eq_ignore_ascii_case(p[0], trace.name)) {
    log()->info("opening {}: joined at {} ms", trace.name, at);
  } else if (line.command == "BATCH" && !p.empty() && p[0].starts_with('+')) {
    if (p.size() >= 3 && p[1] == "chathistory" && unicode::eq_ignore_ascii_case(p[2], trace.name)) {
      log()->info("opening {}: history page starts at {} ms", trace.name, at);
      // Batches are tracked without their sign. "BATCH +7 chathistory #dev" stores "7" with count
      // 0, each line tagged batch=7 adds one, and "BATCH -7" logs the count and removes the entry.
      trace.batches[p[0].substr(1)] = 0;
    }
  } else if (line.command == "BATCH" && !p.empty() && p[0].starts_with('-')) {
    if (auto it = trace.batches.find(p[0].substr(1)); it != trace.batches.end()) {
      log()->info("opening {}: history page of {} lines ends at {} ms", trace.name, it->second, at);
      trace.batches.erase(it);
    }
  } else if (auto batch = line.tag("batch")) {
    if (auto it = trace.batches.find(std::string(*batch)); it != trace.batches.end()) ++it->second;
  }
}

// Applies one pump's batch to the connection it came from, and returns false if key and generation
// no longer name one. The current connection gets a full refresh(); one in the background only
// updates its own chat and asks for a redraw.
bool AppView::apply_events(std::vector<NetEvent> batch, const ConnectionKey& key, std::uint64_t gen) {
  std::vector<NetEvent> handed;
  if (key == current_key && gen == generation) {
    filter_notifications(chat);
    const steady_clock::time_point start = ports_.clock.now();
    const std::size_t count = batch.size();
    for (NetEvent& event : batch) {
      if (opening_trace && ports_.clock.now() - opening_trace->start < TRACE_FOR) {
        // The trace has to read the line before apply_event() moves the event away.
        if (const auto* l = event.get<NetEvent::Line>()) trace_line(l->line);
      }
      auto result = apply_event(chat, std::move(event));
      if (auto* lines = std::get_if<Lines>(&result)) {
        // Replies go out event by event, so they keep the order of the events that caused them.
        send(*lines);
      } else {
        handed.push_back(std::move(std::get<NetEvent>(result)));
      }
      // Notifications are taken out after each event so that none is reported twice. Without a
      // hook they are discarded, or they would pile up in the chat.
      if (!chat.notifications.empty() && hooks_.notify_messages) {
        hooks_.notify_messages(key, std::exchange(chat.notifications, {}), chat.nick);
      } else {
        chat.notifications.clear();
      }
    }
    send(chat.take_read_markers());
    const steady_clock::time_point before = ports_.clock.now();
    // One rebuild covers the whole batch, however many events it holds.
    refresh();
    const steady_clock::time_point after = ports_.clock.now();
    if (opening_trace && after - opening_trace->start < TRACE_FOR) {
      log()->info("opening {}: {} events taken in {} ms, {} rows built in {} ms, at {} ms", opening_trace->name,
                  count, ms_between(start, before), timeline_.rows.size(), ms_between(before, after),
                  ms_between(opening_trace->start, after));
    }
    // Passed on only after the batch is folded in and the rows are rebuilt, so the hook meets an
    // up-to-date view.
    if (!handed.empty() && hooks_.notify_presence) hooks_.notify_presence(key, std::move(handed));
    fetch_missing_profiles(key, gen);
    return true;
  }
  // Background organisations are stored by name, so a batch without a key can only belong to the
  // current connection, which was ruled out above.
  if (!key) return false;
  auto it = other_orgs.find(*key);
  if (it == other_orgs.end() || it->second.generation != gen) return false;
  OrgConnection& org = it->second;
  filter_notifications(org.chat);
  bool refused = false;
  for (NetEvent& event : batch) {
    auto result = apply_event(org.chat, std::move(event));
    if (auto* lines = std::get_if<Lines>(&result)) {
      // push_all() clears org.connection when a line is refused, so testing it each time keeps
      // later events of the batch from pushing to a dead handle. Those events are still folded
      // into the chat.
      if (!lines->empty() && org.connection && !push_all(org.chat, org.connection, *lines)) refused = true;
    } else {
      handed.push_back(std::move(std::get<NetEvent>(result)));
    }
  }
  if (Lines markers = org.chat.take_read_markers(); !markers.empty() && org.connection) {
    if (!push_all(org.chat, org.connection, markers)) refused = true;
  }
  // Waits until all pushes are done, so a dropped handle leaves the wake list with a single update
  // per batch.
  if (refused) hand_over_wake_list();
  if (!handed.empty() && hooks_.notify_presence) hooks_.notify_presence(key, std::move(handed));
  if (!org.chat.notifications.empty() && hooks_.notify_messages) {
    hooks_.notify_messages(key, std::exchange(org.chat.notifications, {}), org.chat.nick);
  } else {
    org.chat.notifications.clear();
  }
  fetch_missing_profiles(key, gen);
  // The timeline shows the current chat, which this batch didn't touch, so its rows need no
  // refresh().
  redraw();
  return true;
}

// Pushes the lines in order and stops at the first refusal. The handle is the caller's own and is
// reset then, so it must be tested again before further use.
bool AppView::push_all(chat::Chat& target, std::optional<ConnectionHandle>& handle, const Lines& lines) {
  if (!handle) return false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (handle->commands.push(lines[i])) continue;
    // The refused line and all after it count as unsent. If the third of five is refused, i is 2:
    // two lines went out and three are marked.
    target.mark_unsent(Lines(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()));
    target.go_offline(std::string(STOPPED));
    handle.reset();
    return false;
  }
  return true;
}

// An empty list succeeds even without a connection, so callers can pass on results without testing
// them. On failure it sets the notice but doesn't redraw; that is left to the caller.
bool AppView::send(const Lines& lines) {
  if (lines.empty()) return true;
  if (!connection_) return false;
  if (push_all(chat, connection_, lines)) return true;
  // Lets refresh() tell a connection that broke off from one that was never made, and show the
  // stopped text for the first.
  stopped_ = true;
  notice = "not connected";
  hand_over_wake_list();
  return false;
}

// Makes the same key and generation check as apply_events(), for work that may finish after a
// reconnect. The chat pointer aims into the view or its other_orgs entry, so use it at once and
// don't store it.
std::optional<std::pair<chat::Chat*, WebAccess>> AppView::chat_for(const ConnectionKey& key, std::uint64_t gen) {
  if (key == current_key && gen == generation) return std::pair{&chat, web_access};
  if (!key) return std::nullopt;
  auto it = other_orgs.find(*key);
  if (it == other_orgs.end() || it->second.generation != gen) return std::nullopt;
  return std::pair{&it->second.chat, it->second.web_access};
}

void AppView::start_account_task(const ConnectionKey& key, std::uint64_t gen, const WebAccess& access) {
  if (access && hooks_.account_task) hooks_.account_task(key, gen, access);
}

void AppView::fetch_missing_profiles(const ConnectionKey& key, std::uint64_t gen) {
  if (!hooks_.profiles_task) return;
  auto found = chat_for(key, gen);
  // Without web access the profiles can't be fetched, so the chat isn't asked which ones it lacks.
  if (!found || !found->second) return;
  std::vector<std::string> nicks = found->first->profiles_to_fetch();
  if (!nicks.empty()) hooks_.profiles_task(std::move(nicks), key, gen, found->second);
}

// ---- composer, navigation and menus

void AppView::submit(std::string_view text) {
  session::Result<Lines> result;
  // Commands and blank text are never replies. A command therefore leaves the reply target in
  // place for the next message.
  const bool as_reply = reply_target && !text.starts_with('/') && !unicode::trim(text).empty();
  const std::optional<std::string> here = current_name(chat);
  // The target's conversation is stored in lower case, so the current name is lowered as well: a
  // target set in "#Dev" still matches.
  if (as_reply && here && reply_target->conversation == unicode::ascii_lower(*here)) {
    result = session::send_reply(chat, reply_target->msgid, text);
    // Cleared only on success, so after an error the user can try the same reply again.
    if (result) reply_target.reset();
  } else {
    // A target of another conversation never goes with this text.
    if (as_reply) reply_target.reset();
    result = session::run_command(chat, text);
  }
  if (!result) {
    notice = session::command_error_text(result.error());
  } else {
    // Cleared before sending, because send() may set "not connected", and that notice has to stay.
    notice.reset();
    send(*result);
  }
  refresh();
}

void AppView::open(std::string_view name) {
  // Looked up before session::join() is given the chat, so the anchor marks what was unread before
  // the conversation was opened.
  if (std::optional<std::string> first = chat.first_unread_of(name)) {
    unread_anchor = UnreadAnchor{unicode::ascii_lower(name), std::move(*first)};
  } else {
    unread_anchor.reset();
  }
  new_count = 0;
  person_card.reset();
  // Opening the same conversation again keeps a reply in progress; moving to another one drops it.
  if (reply_target && reply_target->conversation != unicode::ascii_lower(name)) reply_target.reset();
  Lines lines = session::join(chat, name);
  log()->info("opening {}: sent {}", name, wire_list(lines));
  // Set just before the lines go out, so the logged times count from the request. It replaces the
  // trace of an earlier open().
  opening_trace = OpeningTrace{std::string(name), ports_.clock.now(), {}};
  send(lines);
  notice.reset();
  selection.reset();
  focus_composer();
  refresh();
}

void AppView::step_conversation(int direction) {
  if (auto name = step_target(view::row_names(view::sidebar_rows(chat, *this)), current_name(chat), direction))
    open(*name);
}

void AppView::step_unread(int direction) {
  const std::vector<SwitcherEntry> entries = jump_entries();
  // These are indices into entries, so the same list has to serve the step and the final lookup.
  const std::vector<std::size_t> unread = unread_indices(chat, entries, 0, entries.size());
  if (auto i = unread_step_target(entries, unread, current_name(chat), direction)) open(entries[*i].key);
}

// Lists the places to jump to: joined channels by group, channels not joined yet, then people,
// each followed by the conversations of their agents. The order matters, because step_unread()
// takes its next and previous from it.
std::vector<SwitcherEntry> AppView::jump_entries() const {
  std::vector<SwitcherEntry> out;
  for (const chat::ChannelGroup& group : chat.channel_groups()) {
    // A group's key gets an entry of its own only if a conversation exists under that name; its
    // channels are listed either way.
    if (chat.conversation(group.key)) out.push_back({group.key, group.key, std::nullopt});
    for (const std::string& name : group.channels) out.push_back({name, name, std::nullopt});
  }
  for (const session::ConversationCandidate& c : session::conversation_candidates(chat)) {
    if (!c.open && !c.direct_like) out.push_back({c.name, c.title, "not joined"});
  }
  for (const chat::SidebarPerson& person : chat.sidebar_sections()) {
    if (person.has_conversation) out.push_back({person.name, chat.title(person.name), std::nullopt});
    for (const chat::SidebarAgent& agent : person.agents) {
      for (const std::string& name : agent.conversations) {
        // A known agent is shown by its record's name with its nick beside it; otherwise the
        // chat's title for the conversation has to do.
        if (auto record = chat.agent_info(name)) {
          out.push_back({name, record->name, record->nick});
        } else {
          out.push_back({name, chat.title(name), std::nullopt});
        }
      }
    }
  }
  return out;
}

// Offers the direct conversations from jump_entries() first, then people met in open channels who
// have no entry yet.
void AppView::new_message() {
  std::vector<SwitcherEntry> offered;
  for (SwitcherEntry& e : jump_entries()) {
    if (!proto::is_channel_name(e.key)) offered.push_back(std::move(e));
  }
  // Searches the list as it grows, so someone in both #dev and #ops appears once, with the channel
  // that came first as the hint.
  const auto listed = [&](std::string_view nick) {
    return std::any_of(offered.begin(), offered.end(),
                       [&](const SwitcherEntry& e) { return unicode::eq_ignore_ascii_case(e.key, nick); });
  };
  for (const session::ConversationCandidate& c : session::conversation_candidates(chat)) {
    if (!c.open || c.direct_like) continue;
    for (const chat::Person& person : chat.people(c.name)) {
      const chat::PersonEntry& entry = person.entry;
      if (entry.is_self || entry.service_label || listed(entry.nick)) continue;
      offered.push_back({entry.nick, chat.display_name(entry.nick), fmt::format("in {}", c.name)});
    }
  }
  compose = Compose::make(ports_.executor, std::move(offered));
  compose->subscribe(weak_from_this(), [from = compose.get()](AppView& self, const ComposeResult& r) {
    // Ignores results from a picker that has since been replaced. The captured pointer is only
    // compared, never followed, so it may outlive its picker.
    if (self.compose.get() == from) self.on_compose_event(r);
  });
  redraw();
}

// Goes from message id to message index and from there to a row, since rows refer to messages by
// index. If the message isn't loaded or has no row, nothing changes.
void AppView::find_message(std::string_view msgid) {
  const chat::Conversation* c = current_conversation(chat);
  if (!c) return;
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < c->messages.size(); ++i) {
    if (c->messages[i].msgid == msgid) {
      index = i;
      break;
    }
  }
  if (!index) return;
  for (std::size_t row = 0; row < timeline_.rows.size(); ++row) {
    // Rows without a message return nullopt, which never equals the index found above.
    if (timeline_.rows[row].message() != index) continue;
    if (ports_.sink) ports_.sink->scroll_to_row(row);
    highlighted = std::string(msgid);
    redraw();
    return;
  }
}

void AppView::on_message_menu(const MessageMenuAction& action) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, MessageMenuAction::CopySelection>) {
          if (selection && !selection->empty() && ports_.clipboard) {
            if (std::string text = selected_text(*selection, chat, timeline_.rows); !text.empty())
              ports_.clipboard->write_text(text);
          }
        } else if constexpr (std::is_same_v<A, MessageMenuAction::Copy>) {
          if (ports_.clipboard) ports_.clipboard->write_text(a.text);
        } else if constexpr (std::is_same_v<A, MessageMenuAction::React>) {
          open_emoji_picker(a.msgid);
        } else if constexpr (std::is_same_v<A, MessageMenuAction::Reply>) {
          // Kept in lower case, the form that submit() and open() compare against.
          reply_target = ReplyTarget{unicode::ascii_lower(current_name(chat).value_or("")), a.msgid};
          focus_composer();
        } else if constexpr (std::is_same_v<A, MessageMenuAction::Trim>) {
          if (auto lines = session::redact(chat, a.msgid)) {
            send(*lines);
          } else {
            notice = session::command_error_text(lines.error());
          }
        } else {
          // The support lines are sent first; open() then joins the conversation and makes it the
          // one shown.
          send(chat.open_support(a.nick));
          open(a.nick);
        }
      },
      action.value);
  redraw();
}

void AppView::open_emoji_picker(std::string_view msgid) {
  emoji_picker = EmojiPicker::make(ports_.executor, recent_emoji);
  emoji_target = std::string(msgid);
  emoji_picker->subscribe(weak_from_this(), [from = emoji_picker.get()](AppView& self, const EmojiPickerResult& r) {
    // As in new_message(), a result counts only while its picker is still the one in use.
    if (self.emoji_picker.get() == from) self.on_emoji_event(r);
  });
  redraw();
}

void AppView::run_admin_request(std::optional<chat::AdminRequest> request, std::string_view verb) {
  // Web access, a request and the hook are all needed. If one is missing nothing is sent, and the
  // notice names the action through verb.
  if (web_access && request && hooks_.admin_task) {
    hooks_.admin_task(std::move(*request), std::string(verb), web_access);
    return;
  }
  notice = fmt::format("Couldn't {}: only the organisation's owners and admins can", verb);
  redraw();
}

// The user's own choice wins. Without one, the panel shows for channels that aren't groups and for
// conversations with a known agent.
bool AppView::details_shown() const {
  if (details_choice) return *details_choice;
  const chat::Conversation* c = current_conversation(chat);
  if (!c) return false;
  if (proto::is_channel_name(c->name) && !proto::is_group_name(c->name)) return true;
  return chat.agent_info(c->name).has_value();
}

// ---- timeline

void AppView::refresh() {
  const std::vector<std::size_t> changed = session::drain_changed_messages(chat);
  const TimelineRefresh r = refresh_timeline(
      timeline_, TimelineInput{chat, expanded_runs, unread_anchor, changed, list_at_end, ports_.day_of});
  if (r.conversation_changed) highlighted.reset();
  // An open menu is tied to a row, so it has to be matched to the new rows or closed by the view
  // code.
  if (message_menu)
    message_menu = view::follow_message_menu(std::move(*message_menu), chat, timeline_.rows, view::rows_rebuilt(r.updates));
  // Adds up over several refreshes; open() and reaching the end of the list set it back to zero.
  new_count += r.new_below;
  if (ports_.sink) {
    for (const ListUpdate& u : r.updates) ports_.sink->list_update(u);
  }
  follow_selection(r);
  std::optional<std::string> status;
  // A live connection reports its own status and a broken one the stopped text. With neither, the
  // placeholder is worked out from the chat alone.
  if (connection_) {
    status = status_line(*connection_->shared);
  } else if (stopped_) {
    status = std::string(STOPPED);
  }
  composer->set_placeholder(composer_placeholder(chat, status));
  redraw();
}

void AppView::set_list_at_end(bool at_end) {
  list_at_end = at_end;
  // Redraws only when there was a count to clear, so repeated calls while scrolling cost nothing.
  // The next refresh() reads the flag as input.
  if (at_end && new_count != 0) {
    new_count = 0;
    redraw();
  }
}

// ---- settings window

void AppView::open_settings(std::optional<std::string> problem) {
  // The window opens once; a second call is ignored, along with its problem text.
  if (settings_view) return;
  SettingsWindow window{settings, std::move(problem), permission, nullptr, false, std::nullopt};
  if (web_access) {
    window.web_access = web_access;
    window.several = settings.identity.signin.size() > 1;
  }
  settings_view = std::move(window);
  // The unknown marker is not a value of the enum, so it is mapped to Undetermined instead of
  // being cast.
  const NotifyPermission known =
      permission == PERMISSION_UNKNOWN ? NotifyPermission::Undetermined : static_cast<NotifyPermission>(permission);
  // The problem text was moved into settings_view above, so it is read from there and not from the
  // parameter.
  settings_window = settings::SettingsView::make(settings::SettingsPorts{ports_.executor, store, nullptr, nullptr},
                                                 settings, settings_view->problem, known);
  settings_events_ = settings_window->subscribe(weak_from_this(), [](AppView& self, const settings::SettingsEvent& e) {
    self.on_settings_event(e);
  });
  if (web_access) settings_window->profile_form(web_access, settings_view->several);
  redraw();
}

void AppView::tell_settings(SettingsMessage message) {
  if (!settings_view) return;
  // The window is told before the message is moved into settings_view; the other way round it
  // would get an emptied message.
  if (settings_window) settings_window->tell(message);
  settings_view->signin = std::move(message);
  redraw();
}

// Does nothing when there is no sink, so callers needn't test for one.
void AppView::redraw() {
  if (ports_.sink) ports_.sink->request_redraw();
}

void AppView::focus_composer() {
  composer->focus();
  if (ports_.sink) ports_.sink->focus_composer();
}

// Gives a timeline row as plain text. Chat and action rows hold only an index into the current
// conversation, so the rows must belong to the conversation that is current in the given chat.
std::string row_text(const chat::Chat& chat, const TimelineRow& row) {
  const chat::Conversation* c = current_conversation(chat);
  const auto message = [&]() -> const chat::ChatMessage* {
    const std::optional<std::size_t> i = row.message();
    // The bounds check covers rows older than the message list; such a row gives empty text.
    return c && i && *i < c->messages.size() ? &c->messages[*i] : nullptr;
  };
  const auto text_of = [](const chat::ChatMessage& m) { return m.kind.text() ? *m.kind.text() : std::string(); };
  if (const auto* day = row.get<TimelineRow::Day>()) {
    // Pads with zeros, so 5 March 2024 reads 2024-03-05.
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day->date.year()),
                       static_cast<unsigned>(day->date.month()), static_cast<unsigned>(day->date.day()));
  }
  if (row.get<TimelineRow::Chat>() || row.get<TimelineRow::Action>()) {
    const chat::ChatMessage* m = message();
    if (!m) return {};
    // Actions read "* ann waves", while ordinary messages read "ann: hello".
    if (row.get<TimelineRow::Action>()) return fmt::format("* {} {}", m->sender, text_of(*m));
    return fmt::format("{}: {}", m->sender, text_of(*m));
  }
  if (const auto* a = row.get<TimelineRow::Activity>()) return a->text;
  if (const auto* p = row.get<TimelineRow::Post>()) return p->text;
  if (const auto* n = row.get<TimelineRow::Note>()) return n->text;
  if (row.get<TimelineRow::Events>()) return "…";
  // Reached by any row kind not matched above.
  return "new";
}

}  // namespace velk::desktop
