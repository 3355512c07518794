/*
 * Runs the web sign-in on its own thread and works out the identity that results from signing in
 * or out. The thread sends Started when the login begins, then Done or Failed, over a channel
 * whose receiver the caller gets at once. The two identity functions return a changed copy and
 * leave the current identity alone, though they do change the secret store. The first sign-in in
 * the list counts as the current one, and nick and server are taken from it.
 */
#include "velk/desktop/signin.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "velk/core/machine.hpp"

namespace velk::desktop {

namespace {

// Nothing joins the thread, so body has to own everything it uses.
void spawn_detached(std::function<void()> body) {
  std::thread([body = std::move(body)] {
    pthread_setname_np(pthread_self(), "signin");
    body();
  }).detach();
}

}  // namespace

UiReceiver<SignInUpdate> start_signin(UiExecutor& executor, std::string web, std::string client_text,
                                      SignInOptions options) {
  return spawn_signin_thread(executor, std::move(web), std::move(client_text), true, std::move(options));
}

UiReceiver<SignInUpdate> spawn_signin_thread(UiExecutor& executor, std::string web, std::string client_text,
                                             bool all_orgs, SignInOptions options) {
  auto [sender, receiver] = make_ui_channel<SignInUpdate>(executor);
  // The hook is taken out before options moves into the body below.
  auto spawn = options.spawn ? std::move(options.spawn) : spawn_detached;
  auto body = [web = std::move(web), client_text = std::move(client_text), all_orgs, options = std::move(options),
               sender = std::move(sender)]() mutable {
    std::string host = options.machine_name ? options.machine_name() : core::machine_name();
    auto outcome = core::device_login(
        web, std::move(client_text), std::move(host), all_orgs,
        [&](const proto::LoginStarted& started) { sender.send({SignInUpdate::Started{started}}); }, options.pacing,
        options.web);
    if (outcome) {
      sender.send({SignInUpdate::Done{std::make_unique<proto::Credentials>(std::move(*outcome))}});
    } else {
      sender.send({SignInUpdate::Failed{outcome.error().chain()}});
    }
  };
  // std::thread throws system_error when the system can't start a thread.
  try {
    spawn(std::move(body));
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "the sign-in thread: %s\n", e.what());
    std::abort();
  }
  // receiver is a structured binding, which return doesn't move on its own.
  return std::move(receiver);
}

proto::Result<Identity> identities_from_login(const Identity& current, const proto::Credentials& credentials,
                                              std::string_view web, core::SecretStore& store) {
  auto list = add_login_signins(credentials, web, store);
  if (!list) return std::unexpected(list.error().to_error());
  // front() below needs at least one entry.
  if (list->empty()) return proto::fail("the login named no organisation");
  // Earlier sign-ins are kept behind the new ones, and the new one wins where both name an
  // organisation: a and b followed by a login for b and c give b, c, a.
  for (const auto& s : current.signin)
    if (!find_sign_in(*list, s.organisation())) upsert_sign_in(*list, s);
  Identity next = current;
  next.signin = std::move(*list);
  next.nick = next.signin.front().nick;
  next.account.reset();
  next.server = next.signin.front().server;
  return next;
}

proto::Result<Identity> identity_after_sign_out(const Identity& current, std::string_view organisation,
                                                core::SecretStore& store) {
  // Taken from the untouched list, since the removal may bring another sign-in to the front.
  const bool was_current = !current.signin.empty() && current.signin.front().organisation() == organisation;
  std::vector<SignIn> list = current.signin;
  auto removed = remove_sign_in(list, organisation, store);
  if (!removed) return std::unexpected(SignInError{SignInError::Secrets{removed.error()}}.to_error());
  Identity next = current;
  next.signin = std::move(list);
  if (was_current && *removed && !next.signin.empty()) {
    next.nick = next.signin.front().nick;
    next.server = next.signin.front().server;
  }
  return next;
}

}  // namespace velk::desktop
