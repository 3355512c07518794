/*
 * Keeps the list of sign-ins, matched by organisation, and carries it between web logins, TOML and
 * connection settings. A login's credentials become identities and then sign-ins; an account's
 * passphrase goes to the secret store, while the sign-in records only that there is an account.
 * The store key is handle@host, so setting, looking up and deleting a passphrase must all build it
 * alike. connection_config joins the two again for a connection.
 */
#include "velk/desktop/signin_list.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <ostream>

#include "velk/core/config.hpp"
#include "velk/proto/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

namespace toml = core::toml;
namespace unicode = proto::unicode;

// ---- SignInError -------------------------------------------------------------------

std::string SignInError::text() const {
  // The last branch stands for PassphraseUnavailable; a type added to the variant later could fall
  // into it unnoticed, here and in debug.
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Login>) return v.error.text();
        else if constexpr (std::is_same_v<T, Secrets>) return "the account's passphrase";
        else if constexpr (std::is_same_v<T, PassphraseGone>)
          return fmt::format("the passphrase for {} is gone: sign in again", v.key);
        else return fmt::format("the passphrase for {} can't be read now", v.key);
      },
      value);
}

std::string SignInError::debug() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Login>) return "Login(" + v.error.debug() + ")";
        else if constexpr (std::is_same_v<T, Secrets>) return "Secrets(" + v.error.debug() + ")";
        else if constexpr (std::is_same_v<T, PassphraseGone>)
          return "PassphraseGone { key: " + unicode::quote_debug(v.key) + " }";
        else return "PassphraseUnavailable { key: " + unicode::quote_debug(v.key) + " }";
      },
      value);
}

// Secrets and PassphraseUnavailable carry the store's error as the cause beneath the text. Login's
// text is already that of its own error, and PassphraseGone has no cause.
proto::Error SignInError::to_error() const {
  if (const auto* s = std::get_if<Secrets>(&value)) return proto::Error(text(), s->error.to_error());
  if (const auto* u = std::get_if<PassphraseUnavailable>(&value)) return proto::Error(text(), u->cause.to_error());
  return proto::Error(text());
}

// ---- SignIn ---------------------------------------------------------------------------

std::string SignIn::label() const { return fmt::format("{}@{}", handle, server.host); }

std::string SignIn::organisation() const { return core::organisation_from_host(server.host); }

std::expected<irc::Config, SignInError> SignIn::connection_config(const core::SecretStore& store) const {
  irc::Config config = irc::Config::make(server.host, server.port.value_or(6697), nick);
  config.tls = server.tls.value_or(true);
  config.server_password = server.password;
  if (realname) config.realname = *realname;
  if (account) {
    // A failed lookup and an empty answer are kept apart: after the first the passphrase may still
    // be there, while the second means it is gone and a new sign-in is needed.
    auto passphrase = store.lookup(label());
    if (!passphrase) return std::unexpected(SignInError{SignInError::PassphraseUnavailable{label(), passphrase.error()}});
    if (!*passphrase) return std::unexpected(SignInError{SignInError::PassphraseGone{label()}});
    config.sasl = irc::SaslCredentials{handle, std::move(**passphrase)};
  }
  return config;
}

// ---- TOML -----------------------------------------------------------------------------

toml::Result<SignIn> read_sign_in(const toml::Value& value) {
  auto table = toml::expect_table(value);
  if (!table) return std::unexpected(std::move(table).error());
  SignIn s;
  // One flag for each required key: handle, nick, account, web and server, at positions 0 to 4 of
  // KEYS. The remaining key, realname, may be missing. The switch relies on the same positions, so
  // reordering KEYS would put values into the wrong members.
  bool seen[5] = {};
  for (const auto& e : (*table)->entries()) {
    auto index = toml::key_index(SignIn::KEYS, e.key);
    if (!index) return std::unexpected(toml::unknown_key(e, SignIn::KEYS));
    auto fail = [&](toml::TomlError err) { return std::unexpected(std::move(err).in_key(e.key, e.value.span())); };
    if (*index < 5) seen[*index] = true;
    switch (*index) {
      case 2: {
        auto b = toml::expect_bool(e.value);
        if (!b) return fail(std::move(b).error());
        s.account = *b;
        break;
      }
      case 4: {
        auto server = core::read_server(e.value);
        if (!server) return fail(std::move(server).error());
        s.server = std::move(*server);
        break;
      }
      default: {
        auto str = toml::expect_string(e.value);
        if (!str) return fail(std::move(str).error());
        if (*index == 0) s.handle = std::move(*str);
        else if (*index == 1) s.nick = std::move(*str);
        else if (*index == 3) s.web = std::move(*str);
        else s.realname = std::move(*str);
      }
    }
  }
  for (std::size_t i = 0; i < 5; ++i)
    if (!seen[i]) return std::unexpected(toml::missing_key(SignIn::KEYS[i], value));
  return s;
}

// Accepts a single table or an array of them, the two forms write_signins produces. One bad
// element fails the whole array, and its detailed error gives way to SHAPE_ERROR for the value as
// a whole. An empty array gives an empty list.
toml::Result<std::vector<SignIn>> read_signins(const toml::Value& value) {
  if (auto one = read_sign_in(value)) return std::vector<SignIn>{std::move(*one)};
  if (value.is_array()) {
    std::vector<SignIn> out;
    bool ok = true;
    for (const auto& el : value.as_array()) {
      auto s = read_sign_in(el);
      if (!s) {
        ok = false;
        break;
      }
      out.push_back(std::move(*s));
    }
    if (ok) return out;
  }
  toml::TomlError e;
  e.message = std::string(SHAPE_ERROR);
  e.span = value.span();
  return std::unexpected(std::move(e));
}

// read_sign_in refuses a table without the first five keys, so they are written even when empty or
// false; realname is left out when unset.
toml::Table sign_in_table(const SignIn& s) {
  toml::Table t;
  t.set("handle", toml::Value(s.handle));
  t.set("nick", toml::Value(s.nick));
  t.set("account", toml::Value(s.account));
  t.set("web", toml::Value(s.web));
  toml::Table server = core::server_table(s.server);
  server.inline_form = true;
  t.set("server", toml::Value(std::move(server)));
  if (s.realname) t.set("realname", toml::Value(*s.realname));
  return t;
}

toml::Value write_signins(const std::vector<SignIn>& signins) {
  // Two or more sign-ins, and none at all, go out as an array.
  if (signins.size() == 1) return toml::Value(sign_in_table(signins.front()));
  toml::Array arr;
  for (const auto& s : signins) arr.emplace_back(sign_in_table(s));
  return toml::Value(std::move(arr));
}

// ---- Operations --------------------------------------------------------------------------

std::string user_name() {
  const char* user = std::getenv("USER");
  // A missing or badly encoded USER falls back to a fixed name, so the result is valid UTF-8.
  if (user == nullptr || !unicode::is_valid_utf8(user)) return "velk";
  return user;
}

// Credentials without organisations give one identity from the top-level fields. Otherwise those
// fields are passed over, except for account_id, which each organisation's identity shares.
std::expected<std::vector<LoginIdentity>, core::LoginError> login_identities(const proto::Credentials& c,
                                                                             std::string_view web) {
  if (c.orgs.empty()) {
    return std::vector<LoginIdentity>{
        LoginIdentity{c.server, c.account, c.nick, c.owner, c.realname, c.account_id, {}, std::nullopt}};
  }
  for (const auto& org : c.orgs) {
    const std::string& n = org.name;
    // Names such as .. or a/b are refused, so an accepted name can't act as a relative path. One
    // bad name refuses the whole login before an identity is built.
    if (n.empty() || n.front() == '.' || n.find_first_of("/\\") != std::string::npos)
      return std::unexpected(core::LoginError{core::LoginError::OrgName{std::string(web), n}});
  }
  std::vector<LoginIdentity> out;
  for (const auto& org : c.orgs)
    out.push_back(LoginIdentity{org.server, org.account, org.nick, org.owner, org.realname, c.account_id, {}, org.name});
  return out;
}

std::expected<SignIn, SignInError> signin_from_identity(const LoginIdentity& identity, std::string_view web,
                                                        core::SecretStore& store) {
  // The handle is the account name, else the nick, else a nick made from the user's name.
  std::string handle;
  if (identity.account) handle = identity.account->name;
  else if (identity.nick) handle = *identity.nick;
  else handle = proto::nick_from_name(user_name());
  if (identity.account) {
    // This has to match label(), which connection_config and forget_passphrase use as the key. It
    // does, because handle is the account name whenever there is an account.
    std::string key = fmt::format("{}@{}", identity.account->name, identity.server.host);
    if (auto stored = store.set(key, identity.account->password); !stored)
      return std::unexpected(SignInError{SignInError::Secrets{stored.error()}});
  }
  SignIn s;
  // Needs handle before the next line moves it away.
  s.nick = identity.nick.value_or(handle);
  s.handle = std::move(handle);
  s.account = identity.account.has_value();
  s.web = std::string(web);
  s.server = identity.server;
  s.realname = identity.realname;
  return s;
}

std::expected<std::vector<SignIn>, SignInError> add_login_signins(const proto::Credentials& credentials,
                                                                  std::string_view web, core::SecretStore& store) {
  auto identities = login_identities(credentials, web);
  if (!identities) return std::unexpected(SignInError{SignInError::Login{identities.error()}});
  std::vector<SignIn> out;
  for (const auto& identity : *identities) {
    auto s = signin_from_identity(identity, web, store);
    if (!s) return std::unexpected(std::move(s).error());
    // Where two identities share an organisation, the later one replaces the earlier and takes its
    // place.
    upsert_sign_in(out, std::move(*s));
  }
  return out;
}

// The pointer leads into list and can go stale once the list grows or shrinks.
const SignIn* find_sign_in(const std::vector<SignIn>& list, std::string_view organisation) {
  for (const auto& s : list)
    if (s.organisation() == organisation) return &s;
  return nullptr;
}

void upsert_sign_in(std::vector<SignIn>& list, SignIn signin) {
  // Worked out before signin is moved. Replacing in place keeps the order, which matters because
  // the first sign-in is the current one.
  std::string org = signin.organisation();
  for (auto& s : list) {
    if (s.organisation() == org) {
      s = std::move(signin);
      return;
    }
  }
  list.push_back(std::move(signin));
}

core::SecretsStatus forget_passphrase(const SignIn& signin, core::SecretStore& store) {
  // Without an account no passphrase was stored, so there is nothing to delete and that counts as
  // success.
  if (!signin.account) return {};
  return store.delete_(signin.label());
}

core::SecretsResult<bool> remove_sign_in(std::vector<SignIn>& list, std::string_view organisation,
                                         core::SecretStore& store) {
  bool removed = false;
  for (auto it = list.begin(); it != list.end();) {
    if (it->organisation() != organisation) {
      ++it;
      continue;
    }
    // The passphrase goes first: if the store fails, this sign-in is still in the list and its
    // label still gives the key.
    if (auto forgot = forget_passphrase(*it, store); !forgot) return std::unexpected(forgot.error());
    // erase gives the next position, so the loop goes on and removes further matches too.
    it = list.erase(it);
    removed = true;
  }
  return removed;
}

std::string to_debug(const SignIn& s) {
  return fmt::format("SignIn {{ handle: {}, nick: {}, account: {}, web: {}, server: {}, realname: {} }}",
                     unicode::quote_debug(s.handle), unicode::quote_debug(s.nick), s.account,
                     unicode::quote_debug(s.web), proto::to_debug(s.server),
                     s.realname ? "Some(" + unicode::quote_debug(*s.realname) + ")" : std::string("None"));
}

void PrintTo(const SignIn& signin, std::ostream* os) { *os << to_debug(signin); }

}  // namespace velk::desktop
