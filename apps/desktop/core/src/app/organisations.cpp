// Desktop notifications of every connection, the set of organisations and
// the sign-in progress.

#include <utility>

#include <fmt/format.h>

#include "velk/core/logging.hpp"
#include "velk/core/web.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/app/open_address.hpp"
#include "velk/desktop/app/sign_out.hpp"
#include "velk/desktop/session/notices.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/proto/product.hpp"

namespace velk::desktop {
namespace {

auto log() { return core::logger(APP_TARGET); }

// The conversation on screen of a chat model; none for the server pane.
std::optional<std::string> on_screen(const chat::Chat& chat) {
  // An index past the end of the list also counts as nothing on screen.
  if (chat.current >= chat.conversations.size()) return std::nullopt;
  const chat::Conversation& c = chat.conversations[chat.current];
  return c.kind == chat::ConversationKind::Server ? std::nullopt : std::optional(c.name);
}

// The key names the connection; the title names it while several are
// connected.
void label_notice(const ConnectionKey& key, bool several, NotifyRequest& request) {
  if (!key) return;
  // The space goes in first and the name then in front of it: key "k" of connection "org" becomes
  // "org k", which keeps equal keys of two connections apart.
  request.key.insert(0, 1, ' ').insert(0, *key);
  if (several) request.title.insert(0, " · ").insert(0, *key);
}

}  // namespace

// ---- notifications

NotifyRequest AppView::notification_text(const ConnectionKey& key, NotifyRequest request) const {
  // Labels a request exactly as show_notice does, but returns it instead of showing it. other_orgs
  // holds the connections besides the current one, so a non-empty map means several.
  label_notice(key, !other_orgs.empty(), request);
  return request;
}

void AppView::show_notice(const ConnectionKey& key, std::optional<NotifyRequest> request) {
  // Dropped quietly when there is nothing to tell, permission is not granted or the platform has
  // no notifier.
  if (!request || permission != static_cast<std::uint8_t>(NotifyPermission::Granted) || !ports_.notifier) return;
  label_notice(key, !other_orgs.empty(), *request);
  notify::show(*ports_.notifier, clicks, std::move(*request));
}

void AppView::notify_messages(const ConnectionKey& key, const std::deque<chat::Notification>& messages,
                              const std::string& own_nick) {
  // The chat member belongs to the current connection only. Another connection gets no on-screen
  // conversation, otherwise its channel of the same name would pass for the one being read.
  const session::NoticeContext context{key == current_key ? on_screen(chat) : std::nullopt, window_active};
  const Prefs& prefs = settings.identity.notifications;
  for (const chat::Notification& n : messages)
    show_notice(key, session::message_notice(n.conversation, n.message, own_nick, prefs, context));
}

void AppView::notify_presence(const ConnectionKey& key, std::vector<NetEvent> events) {
  const session::NoticeContext context{key == current_key ? on_screen(chat) : std::nullopt, window_active};
  const Prefs& prefs = settings.identity.notifications;
  for (const NetEvent& event : events) {
    // Only overlaps, local overlaps and conflicts make a notice; other events are passed over.
    if (const auto* o = event.get<NetEvent::Overlap>()) {
      show_notice(key, session::overlap_notice_text(o->overlap, prefs, context));
    } else if (const auto* l = event.get<NetEvent::LocalOverlap>()) {
      show_notice(key, session::local_overlap_notice(l->local_overlap, prefs, context));
    } else if (const auto* c = event.get<NetEvent::Conflict>()) {
      show_notice(key, session::conflict_notice(c->conflict, prefs, context));
    }
  }
}

// ---- organisations

void AppView::switch_organisation(std::string_view name) {
  // The current connection lives in the view's own members and the others wait in other_orgs. A
  // name that is not waiting there leaves everything as it is.
  auto found = other_orgs.find(name);
  if (found == other_orgs.end()) return;
  auto node = other_orgs.extract(found);
  OrgConnection& entry = node.mapped();
  // The swaps put the chosen connection into the members and leave the previous one in the
  // extracted node, ready to be parked. A per-connection field that is not swapped here would stay
  // with the wrong organisation.
  std::swap(chat, entry.chat);
  std::swap(connection_, entry.connection);
  std::swap(generation, entry.generation);
  std::swap(media_client, entry.media_client);
  std::swap(web_access, entry.web_access);
  ConnectionKey old = std::exchange(current_key, std::string(name));
  if (old) {
    // A map key can be changed only while its node is extracted. Switching from "a" to "b" takes
    // out node "b", fills it with the state of "a" and puts it back as "a". Without an old key the
    // node is not reinserted and its contents go with it.
    node.key() = *old;
    other_orgs.insert(std::move(node));
  }
  reset_media(++generation_counter);
  // These describe the conversation that was on screen before; a kept reply target would point at
  // a message of the other organisation.
  unread_anchor.reset();
  new_count = 0;
  reply_target.reset();
  notice.reset();
  timeline_.source.reset();
  refresh();
}

void AppView::sign_out(std::string_view organisation) {
  const std::vector<SignIn>& list = settings.identity.signin;
  // Worked out before the settings are replaced, since the list refers to the identity held there.
  const bool first = !list.empty() && list.front().organisation() == organisation;
  SignOutPlan plan = plan_sign_out(settings.identity, organisation);
  const auto failed = [&](const proto::Error& error) { tell_settings({SettingsMessage::Failed{error.display()}}); };
  // The changed identity is written and read back before anything in memory changes. A failure at
  // either step is told to the settings window and leaves the running settings as they are.
  if (auto saved = save_identity(settings.home, plan.identity, *store); !saved) return failed(saved.error());
  auto loaded = load_settings(settings.home, *store);
  if (!loaded) return failed(loaded.error());
  // Needs the identity from before the sign-out, so it must run ahead of the assignment below.
  forget_signed_out(plan, settings.identity, *store);
  settings = attach_passphrase(std::move(*loaded));
  close_settings();
  // Signing out of the leading sign-in, or of one that is not parked, connects anew from the new
  // settings. Otherwise only the parked connection is dropped and the current one keeps running.
  if (first || !other_orgs.contains(organisation)) {
    connect();
    return;
  }
  other_orgs.erase(other_orgs.find(organisation));
  hand_over_wake_list();
  refresh();
}

void AppView::set_real_name(std::string_view name, bool only_here) {
  send(session::setname_line(chat, name));
  if (only_here) return;
  // Each line is built from that organisation's own chat model, and entries without a connection
  // are skipped.
  for (auto& [org, entry] : other_orgs) {
    if (entry.connection) push_all(entry.chat, entry.connection, session::setname_line(entry.chat, name));
  }
}

// The flag is true for the current organisation and false for a parked one; an unknown name gives
// nothing.
std::optional<AppView::OrgUnread> AppView::org_unread(std::string_view name) const {
  if (current_key == name) return OrgUnread{std::string(name), chat.unread_total(), true};
  if (auto it = other_orgs.find(name); it != other_orgs.end())
    return OrgUnread{std::string(name), it->second.chat.unread_total(), false};
  return std::nullopt;
}

// ---- sign-in

void AppView::start_signin() {
  tell_settings({SettingsMessage::Asking{}});
  if (!ports_.jobs) return;
  std::string web = core::web_base_url();
  pending_signin = ports_.jobs->start_signin(ports_.executor, web, fmt::format("velk-desktop {}", proto::product::VERSION));
  // The callback holds the view weakly, so a sign-in in progress does not keep it alive. The rest
  // of a batch is skipped once the view is gone or on_signin_progress reports the end.
  pending_signin.start([weak = weak_from_this(), web](std::vector<SignInUpdate> batch) {
    for (SignInUpdate& update : batch) {
      std::shared_ptr<AppView> view = weak.lock();
      if (!view || !view->on_signin_progress(std::move(update), web)) return;
    }
  });
}

// Returns true while further updates are expected, which is only after Started. Failed and Done
// both close the pending sign-in first and return false.
bool AppView::on_signin_progress(SignInUpdate update, const std::string& web) {
  if (auto* started = std::get_if<SignInUpdate::Started>(&update.value)) {
    const proto::LoginStarted& login = started->login;
    // Only the origin of the address is logged, and the code itself is not.
    log()->info("signing in: confirm the code at {}", address_origin(login.url));
    open_address(ports_.opener, AddressKind::Service, login.url);
    // Sent whether or not the address could be opened, so the user can still finish by hand.
    tell_settings({SettingsMessage::Code{login.code, login.url}});
    return true;
  }
  pending_signin.close();
  if (auto* failed = std::get_if<SignInUpdate::Failed>(&update.value)) {
    tell_settings({SettingsMessage::Failed{failed->text}});
    return false;
  }
  auto& done = std::get<SignInUpdate::Done>(update.value);
  const auto refused = [&](const proto::Error& error) {
    tell_settings({SettingsMessage::Failed{error.display()}});
    return false;
  };
  if (!done.credentials) return refused(proto::Error("the login named no organisation"));
  auto identity = identities_from_login(settings.identity, *done.credentials, web, *store);
  if (!identity) return refused(identity.error());
  // The same order as in sign_out: save, load back, and only then replace the settings. A refusal
  // on the way leaves the current settings and connection in place.
  if (auto saved = save_identity(settings.home, *identity, *store); !saved) return refused(saved.error());
  auto loaded = load_settings(settings.home, *store);
  if (!loaded) return refused(loaded.error());
  log()->info("signed in as {}", loaded->nick());
  settings = attach_passphrase(std::move(*loaded));
  close_settings();
  connect();
  focus_composer();
  return false;
}

}  // namespace velk::desktop
