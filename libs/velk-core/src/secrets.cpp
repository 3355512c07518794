#include "velk/core/secrets.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "velk/core/logging.hpp"
#include "velk/core/paths.hpp"
#include "velk/proto/product.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LOG_TARGET = "velk_core::secrets";

bool valid_key(std::string_view key) {
  for (char ch : key) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool valid_value(std::string_view value) { return value.find('\0') == std::string_view::npos; }

// Why a key and value can't be kept, if they can't.
std::optional<SecretsError> refused(std::string_view key, std::string_view value) {
  if (!valid_key(key) || !valid_value(value)) return SecretsError{SecretsError::Invalid{}};
  if (!proto::unicode::is_valid_utf8(key) || !proto::unicode::is_valid_utf8(value))
    return SecretsError{SecretsError::NotText{proto::unicode::to_valid_utf8(key)}};
  return std::nullopt;
}

// The text without its lines that are not UTF-8 (an entry there is lost,
// the others stay), with their numbers.
std::string without_bad_lines(std::string_view text, std::vector<std::size_t>& dropped) {
  std::string out;
  std::size_t line = 1;
  for (std::size_t at = 0; at < text.size(); ++line) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view l = text.substr(at, end - at);
    if (proto::unicode::is_valid_utf8(l))
      out += l;
    else
      dropped.push_back(line);
    at = end;
  }
  return out;
}

std::string display_path(const fs::path& path) { return proto::unicode::to_valid_utf8(path.string()); }

SecretsError file_error(const fs::path& path, const proto::Error& error) {
  std::error_code code = error.root().code();
  if (!code) code = std::make_error_code(std::errc::io_error);
  return SecretsError{SecretsError::File{path, code}};
}

SecretsError unreadable(const fs::path& path, toml::TomlError error) {
  error.show_source = false;  // never show a line of secrets
  return SecretsError{SecretsError::Unreadable{path, std::move(error)}};
}

// Path elements without the empty ones a doubled or trailing separator gives.
std::vector<fs::path> elements(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path)
    if (!part.empty()) out.push_back(part);
  return out;
}

}  // namespace

// ---- SecretsError ---------------------------------------------------------------

std::string SecretsError::text() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Keyring>) {
          return "the system's secret store: " + v.message;
        } else if constexpr (std::is_same_v<T, File>) {
          return fmt::format("{}: {}", display_path(v.path), proto::Error(v.source).message());
        } else if constexpr (std::is_same_v<T, Unreadable>) {
          return fmt::format("{} isn't readable, so velk leaves it alone: {}", display_path(v.path),
                             v.source.display());
        } else if constexpr (std::is_same_v<T, Invalid>) {
          return "a key or passphrase that holds a control character can't be kept";
        } else {
          return fmt::format("the passphrase of {} isn't UTF-8 text, so it can't be kept",
                             proto::unicode::quote_debug(v.key));
        }
      },
      value);
}

std::string SecretsError::debug() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Keyring>) {
          return "Keyring(" + proto::unicode::quote_debug(v.message) + ")";
        } else if constexpr (std::is_same_v<T, File>) {
          return fmt::format("File {{ path: {}, source: {} }}", proto::unicode::quote_debug(display_path(v.path)),
                             proto::unicode::quote_debug(proto::Error(v.source).message()));
        } else if constexpr (std::is_same_v<T, Unreadable>) {
          return fmt::format("Unreadable {{ path: {}, source: {} }}",
                             proto::unicode::quote_debug(display_path(v.path)), v.source.debug());
        } else if constexpr (std::is_same_v<T, Invalid>) {
          return "Invalid";
        } else {
          return "NotText { key: " + proto::unicode::quote_debug(v.key) + " }";
        }
      },
      value);
}

// ---- secrets.toml -----------------------------------------------------------------

SecretsResult<SecretsMap> read_secrets_file(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(file_error(path, bytes.error()));
  if (!*bytes) return SecretsMap{};
  std::string text = std::move(**bytes);
  if (!proto::unicode::is_valid_utf8(text)) {
    std::vector<std::size_t> dropped;
    text = without_bad_lines(text, dropped);
    for (std::size_t line : dropped)
      logger(LOG_TARGET)->warn("{}: line {} isn't UTF-8 text, so its entry is left out", display_path(path), line);
  }
  auto doc = toml::parse(text);
  if (!doc) return std::unexpected(unreadable(path, std::move(doc).error()));
  SecretsMap out;
  for (const auto& e : doc->entries()) {
    if (!e.value.is_string()) {
      return std::unexpected(
          unreadable(path, toml::wrong_type(e.value, "a string").in_key(e.key, e.value.span()).with_source(text)));
    }
    out.emplace(e.key, e.value.as_string());
  }
  return out;
}

SecretsStatus write_secrets_file(const fs::path& path, const SecretsMap& secrets) {
  toml::Table table;
  for (const auto& [k, v] : secrets) table.set(k, toml::Value(v));
  auto written = write_file_atomically(path, toml::write(table, toml::WriteStyle{.quote_all_keys = true}));
  if (!written) return std::unexpected(file_error(path, written.error()));
  return {};
}

// ---- FileSecrets --------------------------------------------------------------------

FileSecrets::FileSecrets(fs::path file, std::optional<std::string> keyring_failure)
    : file_(std::move(file)), keyring_failure_(std::move(keyring_failure)) {}

std::optional<std::string> FileSecrets::get(std::string_view key) const {
  auto found = lookup(key);
  return found ? std::move(*found) : std::nullopt;
}

SecretsResult<std::optional<std::string>> FileSecrets::lookup(std::string_view key) const {
  if (!valid_key(key)) return std::optional<std::string>();
  auto map = read_secrets_file(file_);
  if (!map) return std::unexpected(std::move(map).error());
  auto it = map->find(std::string(key));
  if (it != map->end()) return std::optional<std::string>(it->second);
  if (keyring_failure_) return std::unexpected(SecretsError{SecretsError::Keyring{*keyring_failure_}});
  return std::optional<std::string>();
}

SecretsStatus FileSecrets::set(std::string_view key, std::string_view value) {
  if (auto why = refused(key, value)) return std::unexpected(std::move(*why));
  auto map = read_secrets_file(file_);
  if (!map) return std::unexpected(std::move(map).error());
  (*map)[std::string(key)] = std::string(value);
  return write_secrets_file(file_, *map);
}

SecretsStatus FileSecrets::delete_(std::string_view key) {
  if (!valid_key(key)) return {};
  auto map = read_secrets_file(file_);
  if (!map) return std::unexpected(std::move(map).error());
  if (map->erase(std::string(key)) == 0) return {};
  return write_secrets_file(file_, *map);
}

// ---- KeyringSecrets -----------------------------------------------------------------

KeyringSecrets::KeyringSecrets(std::shared_ptr<KeyringBackend> backend, std::string service, fs::path file)
    : backend_(std::move(backend)), service_(std::move(service)), file_(std::move(file)) {}

std::optional<std::string> KeyringSecrets::get(std::string_view key) const {
  if (!valid_key(key)) return std::nullopt;
  auto k = backend_->lookup(service_, key);
  if (k && *k) return std::move(*k);
  return file_.get(key);
}

SecretsResult<std::optional<std::string>> KeyringSecrets::lookup(std::string_view key) const {
  if (!valid_key(key)) return std::optional<std::string>();
  auto k = backend_->lookup(service_, key);
  if (k && *k) return std::move(*k);
  auto f = file_.lookup(key);
  if (!f || *f) return f;
  if (!k) return std::unexpected(SecretsError{SecretsError::Keyring{k.error()}});
  return std::optional<std::string>();
}

SecretsStatus KeyringSecrets::set(std::string_view key, std::string_view value) {
  if (auto why = refused(key, value)) return std::unexpected(std::move(*why));
  auto k = backend_->store(service_, key, value);
  if (k) {
    if (auto removed = file_.delete_(key); !removed) {
      logger(LOG_TARGET)->warn("couldn't remove the copy of {} from {}: {}", key, display_path(file_.file()),
                               removed.error().text());
    }
    return {};
  }
  auto f = file_.set(key, value);
  if (f) {
    logger(LOG_TARGET)->warn("the system's secret store didn't take {}, so it is kept in {}: {}", key,
                             display_path(file_.file()), k.error());
  }
  return f;
}

SecretsStatus KeyringSecrets::delete_(std::string_view key) {
  if (!valid_key(key)) return {};
  auto k = backend_->clear(service_, key);
  auto f = file_.delete_(key);
  if (!f) return f;
  if (!k) {
    // Gone all the same only when the keyring says there is no entry.
    auto again = backend_->lookup(service_, key);
    if (again && !*again) return {};
    return std::unexpected(SecretsError{SecretsError::Keyring{k.error()}});
  }
  return {};
}

// ---- The store of a home ------------------------------------------------------------

std::string keyring_service_name(const fs::path& home) {
  std::string id(proto::product::APP_ID);
  if (const char* h = std::getenv("HOME")) {
    if (elements(home) == elements(fs::path(h) / ".velk")) return id;
  }
  return id + " " + display_path(home);
}

std::unique_ptr<SecretStore> secret_store_for_home(const fs::path& home) {
  fs::path file = home / "secrets.toml";
  auto keyring = system_keyring();
  if (keyring) return std::make_unique<KeyringSecrets>(*keyring, keyring_service_name(home), std::move(file));
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) {
    logger(LOG_TARGET)->warn("the system's secret store isn't available, so passphrases are kept in {}",
                             display_path(file));
  }
  return std::make_unique<FileSecrets>(std::move(file), keyring.error());
}

}  // namespace velk::core
