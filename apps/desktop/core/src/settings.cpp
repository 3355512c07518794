/*
 * Loads and saves the desktop's settings. A load reads config.toml, then desktop.toml, and last
 * asks the secret store for passwords the file didn't give; a save goes the other way, passwords
 * first and the file last. The two are tied together by a process-wide record of failed loads,
 * which makes a save refuse to replace a file that couldn't be read. They also share
 * Identity::loaded_passwords, the store keys a load found passwords for, from which a save knows
 * what to delete.
 */
#include "velk/desktop/settings.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <ostream>

#include "velk/core/paths.hpp"
#include "velk/proto/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

namespace fs = std::filesystem;
namespace toml = core::toml;
namespace unicode = proto::unicode;
using proto::Error;

namespace {

// desktop.toml by its canonical path, so that every way of naming the home
// (a trailing "/", a "./", a symbolic link) leads to the same entry. Inode
// numbers are not used: they come back for new files once a file is gone.
fs::path file_key(const fs::path& home) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(desktop_path(home), ec);
  // When the path can't be resolved, the key is normalised as text: "./" still goes, but symbolic
  // links stay as they are.
  return ec ? fs::absolute(desktop_path(home), ec).lexically_normal() : key;
}

// Files of homes whose last load failed, with the load's error.
std::mutex failed_loads_mutex;
// Lives as long as the process; reads and writes hold failed_loads_mutex.
std::map<fs::path, Error> failed_loads;

// A good load erases the entry, so once the file is repaired and loaded again, save_identity works
// for that home. The key is worked out before the lock is taken, which keeps file system calls
// outside it.
void record_load(const fs::path& home, const proto::Result<DesktopSettings>& result) {
  fs::path key = file_key(home);
  std::lock_guard lock(failed_loads_mutex);
  if (result)
    failed_loads.erase(key);
  else
    failed_loads.insert_or_assign(key, result.error());
}

// Returns a copy of the error, since a reference into the map could dangle once the lock is
// released.
std::optional<Error> failed_load(const fs::path& home) {
  fs::path key = file_key(home);
  std::lock_guard lock(failed_loads_mutex);
  auto it = failed_loads.find(key);
  if (it == failed_loads.end()) return std::nullopt;
  return it->second;
}

// Call it only with a result that holds an error. It adds the entry's key and the place of its
// value, so that an error from a nested table names the keys that lead to it.
template <class T>
std::unexpected<toml::TomlError> at_key(toml::Result<T>&& r, const toml::Entry& e) {
  return std::unexpected(std::move(r).error().in_key(e.key, e.value.span()));
}

// A key's position in Prefs::KEYS decides which field it fills, so a change to the order of KEYS
// must be matched here. Keys the table lacks keep the defaults of Prefs, while an unknown key
// fails the whole read.
toml::Result<Prefs> read_prefs(const toml::Value& value) {
  auto table = toml::expect_table(value);
  if (!table) return std::unexpected(std::move(table).error());
  Prefs p;
  for (const auto& e : (*table)->entries()) {
    auto index = toml::key_index(Prefs::KEYS, e.key);
    if (!index) return std::unexpected(toml::unknown_key(e, Prefs::KEYS));
    if (*index == 5 || *index == 6) {
      auto list = toml::expect_strings(e.value);
      if (!list) return at_key(std::move(list), e);
      auto& set = *index == 5 ? p.muted : p.watched;
      // Names listed twice collapse into one, and the file's order is lost.
      set = std::set<std::string>(list->begin(), list->end());
      continue;
    }
    auto b = toml::expect_bool(e.value);
    if (!b) return at_key(std::move(b), e);
    // In the order of Prefs::KEYS: index 7 is asked. The two null places are the lists at 5 and 6,
    // which have already left through continue.
    bool* fields[] = {&p.mentions, &p.direct, &p.overlaps, &p.pushes, &p.messages, nullptr, nullptr, &p.asked};
    *fields[*index] = *b;
  }
  return p;
}

// Writes each field, defaults included; write_identity leaves the whole table out when nothing
// differs from them. The names must match Prefs::KEYS, or read_prefs rejects the file on the next
// load.
toml::Table prefs_table(const Prefs& p) {
  auto strings = [](const std::set<std::string>& set) {
    toml::Array arr;
    for (const auto& s : set) arr.emplace_back(s);
    return toml::Value(std::move(arr));
  };
  toml::Table t;
  t.set("mentions", toml::Value(p.mentions));
  t.set("direct", toml::Value(p.direct));
  t.set("overlaps", toml::Value(p.overlaps));
  t.set("pushes", toml::Value(p.pushes));
  t.set("messages", toml::Value(p.messages));
  t.set("muted", strings(p.muted));
  t.set("watched", strings(p.watched));
  t.set("asked", toml::Value(p.asked));
  return t;
}

// Each password of an identity with its store key: the account's, the
// server's and each sign-in server's.
struct PasswordSlot {
  // password_slots sets exactly one of the two pointers. Both point into the Identity it was
  // given, so a slot is valid only while that object lives and its account, server and sign-ins
  // stay in place.
  std::string key;
  std::optional<std::string>* server_password = nullptr;
  std::string* account_password = nullptr;
};

// Load and save both go through this list, so a new kind of password added here is fetched, stored
// and deleted along with the others.
std::vector<PasswordSlot> password_slots(Identity& identity) {
  std::vector<PasswordSlot> out;
  if (identity.account) out.push_back({account_password_key(*identity.account), nullptr, &identity.account->password});
  if (identity.server) out.push_back({server_password_key(*identity.server), &identity.server->password, nullptr});
  for (auto& s : identity.signin) out.push_back({signin_server_password_key(s), &s.server.password, nullptr});
  return out;
}

std::string opt_text(const std::optional<std::string>& s) {
  return s ? "Some(" + unicode::quote_debug(*s) + ")" : "None";
}

std::string set_debug(const std::set<std::string>& set) {
  std::string out;
  for (const auto& s : set) {
    if (!out.empty()) out += ", ";
    out += unicode::quote_debug(s);
  }
  return "{" + out + "}";
}

}  // namespace

bool Prefs::is_default() const { return *this == Prefs{}; }

// loaded_passwords is left out: it records where passwords were found and isn't a setting, so a
// difference there doesn't make two identities unequal.
bool Identity::operator==(const Identity& o) const {
  return nick == o.nick && account == o.account && server == o.server && signin == o.signin &&
         notifications == o.notifications && telemetry == o.telemetry && compact == o.compact;
}

// A nick in desktop.toml wins; without one it is derived from the user's name.
std::string DesktopSettings::nick() const {
  if (identity.nick) return *identity.nick;
  return proto::nick_from_name(user);
}

// These keys are how a later load finds a password again, so a change to their form loses sight of
// those already stored. The prefixes keep an account and a server of the same name apart. Since
// the name is part of the key, renaming an account "ana" to "bo" moves its password from
// "account:ana" to "account:bo".
std::string account_password_key(const proto::Account& account) { return "account:" + account.name; }
std::string server_password_key(const proto::Server& server) { return "server:" + server.host; }
std::string signin_server_password_key(const SignIn& signin) { return "signin-server:" + signin.label(); }

fs::path desktop_path(const fs::path& home) { return home / "desktop.toml"; }

// Has three outcomes: an error, an empty optional passed on as it came, or text. load keeps its
// defaults for an empty optional. Bytes that aren't valid UTF-8 are an error, so the TOML parser
// is handed only valid text.
proto::Result<std::optional<std::string>> read_text_file(const fs::path& path) {
  auto bytes = core::read_file_bytes(path);
  std::string context = "reading " + path.string();
  if (!bytes) return std::unexpected(std::move(bytes).error().context(context));
  if (*bytes && !unicode::is_valid_utf8(**bytes))
    return std::unexpected(Error(context, std::make_error_code(std::errc::illegal_byte_sequence)));
  return std::move(*bytes);
}

// Changes the parsed document in memory before read_identity sees it. It acts only when signin is
// a single table without a server of its own: the top-level nick and server are copied into it and
// also stay where they were. With no top-level nick, the table's handle serves, so signin = {
// handle = "ana" } gains nick = "ana". A nick already in the table is kept.
void apply_legacy_step(toml::Table& top) {
  std::optional<toml::Value> nick;
  std::optional<toml::Value> server;
  if (const auto* n = top.find("nick")) nick = *n;
  if (const auto* s = top.find("server")) server = *s;
  toml::Value* signin = top.find("signin");
  if (signin == nullptr || !signin->is_table() || signin->as_table().contains("server")) return;
  toml::Table& table = signin->as_table();
  if (!nick) {
    if (const auto* handle = table.find("handle")) nick = *handle;
  }
  if (nick && !table.contains("nick")) table.set("nick", *nick);
  if (server) table.set("server", *server);
}

// The case numbers are positions in Identity::KEYS, and default takes the one after telemetry. An
// unknown key is an error, not skipped. Besides the values, it notes in loaded_passwords which
// passwords stood in the file.
toml::Result<Identity> read_identity(const toml::Table& top) {
  Identity id;
  for (const auto& e : top.entries()) {
    auto index = toml::key_index(Identity::KEYS, e.key);
    if (!index) return std::unexpected(toml::unknown_key(e, Identity::KEYS));
    switch (*index) {
      case 0: {
        auto s = toml::expect_string(e.value);
        if (!s) return at_key(std::move(s), e);
        id.nick = std::move(*s);
        break;
      }
      case 1: {
        auto a = core::read_account(e.value, false);
        if (!a) return at_key(std::move(a), e);
        // The account's password is a plain string with no unset state, so had_password tells
        // whether the file gave one. The key is built before the account is moved from.
        if (a->had_password) id.loaded_passwords.insert(account_password_key(a->account));
        id.account = std::move(a->account);
        break;
      }
      case 2: {
        auto s = core::read_server(e.value);
        if (!s) return at_key(std::move(s), e);
        if (s->password) id.loaded_passwords.insert(server_password_key(*s));
        id.server = std::move(*s);
        break;
      }
      case 3: {
        auto list = read_signins(e.value);
        if (!list) return at_key(std::move(list), e);
        for (const auto& s : *list)
          if (s.server.password) id.loaded_passwords.insert(signin_server_password_key(s));
        id.signin = std::move(*list);
        break;
      }
      case 4: {
        auto p = read_prefs(e.value);
        if (!p) return at_key(std::move(p), e);
        id.notifications = std::move(*p);
        break;
      }
      case 5: {
        auto b = toml::expect_bool(e.value);
        if (!b) return at_key(std::move(b), e);
        id.telemetry = *b;
        break;
      }
      default: {
        auto b = toml::expect_bool(e.value);
        if (!b) return at_key(std::move(b), e);
        id.compact = *b;
        break;
      }
    }
  }
  return id;
}

// Leaves out what is unset, empty or default, so the file holds only what was chosen. Keys must
// match Identity::KEYS to be readable again.
std::string write_identity(const Identity& id) {
  toml::Table t;
  if (id.nick) t.set("nick", toml::Value(*id.nick));
  if (id.account) t.set("account", toml::Value(core::account_table(*id.account)));
  if (id.server) t.set("server", toml::Value(core::server_table(*id.server)));
  if (!id.signin.empty()) t.set("signin", write_signins(id.signin));
  if (!id.notifications.is_default()) t.set("notifications", toml::Value(prefs_table(id.notifications)));
  // Tests whether a choice was made, not what it was: a telemetry of false is written too.
  if (id.telemetry) t.set("telemetry", toml::Value(*id.telemetry));
  if (id.compact) t.set("compact", toml::Value(true));
  return toml::write(t);
}

namespace {

// Stops at the first file that can't be read or parsed, and returns no partial settings.
// load_settings wraps it to record the outcome.
proto::Result<DesktopSettings> load(const fs::path& home, const core::SecretStore& store) {
  DesktopSettings out;
  fs::path config = core::config_path(home);
  auto config_text = read_text_file(config);
  if (!config_text) return std::unexpected(std::move(config_text).error());
  if (*config_text) {
    auto settings = core::parse_settings_toml(**config_text);
    if (!settings) return std::unexpected(settings.error().to_error().context("reading " + config.string()));
    out.settings = std::move(*settings);
  }

  fs::path desktop = desktop_path(home);
  auto desktop_text = read_text_file(desktop);
  if (!desktop_text) return std::unexpected(std::move(desktop_text).error());
  if (*desktop_text) {
    auto doc = toml::parse(**desktop_text);
    if (!doc) return std::unexpected(doc.error().to_error().context("reading " + desktop.string()));
    apply_legacy_step(*doc);
    auto identity = read_identity(*doc);
    if (!identity) {
      // read_identity sees only the parsed table, so the source text is attached here, where it is
      // at hand.
      return std::unexpected(
          std::move(identity).error().with_source(**desktop_text).to_error().context("reading " + desktop.string()));
    }
    out.identity = std::move(*identity);
  }

  // A password in the file wins, and the store is asked only for the rest. When the store yields
  // nothing the slot stays as it is, and the load still succeeds.
  for (auto& slot : password_slots(out.identity)) {
    bool in_file = slot.server_password ? slot.server_password->has_value() : out.identity.loaded_passwords.contains(slot.key);
    if (in_file) continue;
    auto stored = store.get(slot.key);
    if (!stored) continue;
    if (slot.server_password)
      *slot.server_password = std::move(*stored);
    else
      *slot.account_password = std::move(*stored);
    // Noted as loaded, so that a later save deletes the stored password if the user has emptied
    // it.
    out.identity.loaded_passwords.insert(slot.key);
  }

  out.home = home;
  out.user = user_name();
  return out;
}

}  // namespace

// Loads go through record_load whether they succeed or fail, because save_identity relies on it.
// The overload without a store calls this one and is recorded too.
proto::Result<DesktopSettings> load_settings(const fs::path& home, const core::SecretStore& store) {
  auto result = load(home, store);
  record_load(home, result);
  return result;
}

proto::Result<DesktopSettings> load_settings(const fs::path& home) {
  auto store = core::secret_store_for_home(home);
  return load_settings(home, *store);
}

// The file is written last: if the store fails, the function returns with desktop.toml as it was,
// though passwords handled before the failure stay changed in the store.
proto::Status save_identity(const fs::path& home, const Identity& identity, core::SecretStore& store) {
  fs::path file = desktop_path(home);
  // After a failed load the identity in memory lacks what the file held, and writing it would wipe
  // that out. A home that was never loaded has no entry and may be saved.
  if (auto failed = failed_load(home)) {
    return std::unexpected(
        Error(fmt::format("the settings couldn't be read, so velk leaves {} alone", file.string()), *failed));
  }
  if (auto made = core::create_private_dirs(home); !made)
    return std::unexpected(std::move(made).error().context("creating " + home.string()));

  // password_slots hands out mutable pointers, which a const Identity can't give.
  Identity copy = identity;
  std::set<std::string> in_use;
  for (auto& slot : password_slots(copy)) {
    in_use.insert(slot.key);
    std::string password = slot.server_password ? slot.server_password->value_or("") : *slot.account_password;
    core::SecretsStatus done;
    // Three cases: a password is stored; an empty one that the load had found is deleted; an empty
    // one the load never found leaves the store untouched.
    if (!password.empty())
      done = store.set(slot.key, password);
    else if (copy.loaded_passwords.contains(slot.key))
      done = store.delete_(slot.key);
    if (!done) return std::unexpected(done.error().to_error());
  }
  // Passwords the load found under keys no longer in use (a renamed account,
  // a removed sign-in) go too.
  for (const auto& key : copy.loaded_passwords) {
    // For an account renamed from "ana" to "bo", in_use holds "account:bo", so "account:ana" is
    // deleted.
    if (in_use.contains(key)) continue;
    if (auto done = store.delete_(key); !done) return std::unexpected(done.error().to_error());
  }

  auto written = core::write_file_atomically(file, write_identity(copy));
  if (!written) return std::unexpected(std::move(written).error().context("writing " + file.string()));
  return {};
}

proto::Status save_identity(const fs::path& home, const Identity& identity) {
  auto store = core::secret_store_for_home(home);
  return save_identity(home, identity, *store);
}

std::string to_debug(const Identity& id) {
  std::string signins;
  for (const auto& s : id.signin) {
    if (!signins.empty()) signins += ", ";
    signins += to_debug(s);
  }
  const auto& p = id.notifications;
  return fmt::format(
      "Identity {{ nick: {}, account: {}, server: {}, signin: [{}], notifications: Prefs {{ mentions: {}, direct: {}, "
      "overlaps: {}, pushes: {}, messages: {}, muted: {}, watched: {}, asked: {} }}, telemetry: {}, compact: {} }}",
      opt_text(id.nick), id.account ? "Some(" + proto::to_debug(*id.account) + ")" : std::string("None"),
      id.server ? "Some(" + proto::to_debug(*id.server) + ")" : std::string("None"), signins, p.mentions, p.direct,
      p.overlaps, p.pushes, p.messages, set_debug(p.muted), set_debug(p.watched), p.asked,
      id.telemetry ? fmt::format("Some({})", *id.telemetry) : std::string("None"), id.compact);
}

// The passphrase shows only as present or absent, never its text. The home is made valid UTF-8
// first, since a path may hold other bytes.
std::string to_debug(const DesktopSettings& s) {
  return fmt::format("DesktopSettings {{ settings: {}, home: {}, identity: {}, user: {}, passphrase: {} }}",
                     s.settings ? "Some(" + core::to_debug(*s.settings) + ")" : std::string("None"),
                     unicode::quote_debug(unicode::to_valid_utf8(s.home.string())), to_debug(s.identity),
                     unicode::quote_debug(s.user), s.passphrase ? "Some(…)" : "None");
}

// GoogleTest finds PrintTo by the argument's namespace and uses it to print values in failed
// assertions, so these must stay in velk::desktop.
void PrintTo(const Identity& identity, std::ostream* os) { *os << to_debug(identity); }
void PrintTo(const DesktopSettings& settings, std::ostream* os) { *os << to_debug(settings); }

}  // namespace velk::desktop
