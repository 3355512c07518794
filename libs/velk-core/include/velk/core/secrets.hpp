#pragma once

// The secret store of one home directory: the desktop keyring through the
// Secret Service, with secrets.toml beside it as fallback, or secrets.toml
// alone when the keyring cannot be set up in this process. Values are never
// logged; the file is 0600 and a directory the store creates 0700.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "velk/core/toml.hpp"
#include "velk/proto/error.hpp"

namespace velk::core {

struct SecretsError {
  // Opening, writing or deleting a keyring entry failed.
  struct Keyring {
    std::string message;
  };
  // Reading or writing secrets.toml failed.
  struct File {
    std::filesystem::path path;
    std::error_code source;
  };
  // secrets.toml is not a TOML document that maps texts to texts.
  struct Unreadable {
    std::filesystem::path path;
    toml::TomlError source;
  };
  // A key holding a control character, or a value holding NUL.
  struct Invalid {};
  // A key or value that is not UTF-8; names the key, never the value.
  struct NotText {
    std::string key;
  };

  std::variant<Keyring, File, Unreadable, Invalid, NotText> value;

  // "the system's secret store: …", "{path}: {os error}",
  // "{path} isn't readable, so velk leaves it alone: {toml error}",
  // "a key or passphrase that holds a control character can't be kept",
  // "the passphrase of \"{key}\" isn't UTF-8 text, so it can't be kept".
  [[nodiscard]] std::string text() const;
  // Names the variant and, for File and Unreadable, `path` and `source`.
  [[nodiscard]] std::string debug() const;
  [[nodiscard]] proto::Error to_error() const { return proto::Error(text()); }
};

template <class T>
using SecretsResult = std::expected<T, SecretsError>;
using SecretsStatus = std::expected<void, SecretsError>;

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The value, or nothing; never fails.
  [[nodiscard]] virtual std::optional<std::string> get(std::string_view key) const = 0;
  // The value, nothing when no backing holds the key, or an error when the
  // key was found nowhere and a backing could not be read.
  [[nodiscard]] virtual SecretsResult<std::optional<std::string>> lookup(std::string_view key) const = 0;
  virtual SecretsStatus set(std::string_view key, std::string_view value) = 0;
  // Deleting a key that is not stored succeeds.
  virtual SecretsStatus delete_(std::string_view key) = 0;
};

// The seam between the store's logic and the Secret Service. Failures are the
// service's own message.
class KeyringBackend {
 public:
  virtual ~KeyringBackend() = default;
  // The value, none for no entry, or a failure.
  virtual std::expected<std::optional<std::string>, std::string> lookup(std::string_view service,
                                                                        std::string_view key) = 0;
  virtual std::expected<void, std::string> store(std::string_view service, std::string_view key,
                                                 std::string_view value) = 0;
  // A missing entry counts as success.
  virtual std::expected<void, std::string> clear(std::string_view service, std::string_view key) = 0;
};

using SecretsMap = std::map<std::string, std::string>;

SecretsResult<SecretsMap> read_secrets_file(const std::filesystem::path& path);
SecretsStatus write_secrets_file(const std::filesystem::path& path, const SecretsMap& secrets);

class FileSecrets final : public SecretStore {
 public:
  // `keyring_failure`: why the keyring could not be set up in this process;
  // a lookup that finds nothing then reports it.
  explicit FileSecrets(std::filesystem::path file, std::optional<std::string> keyring_failure = std::nullopt);

  [[nodiscard]] std::optional<std::string> get(std::string_view key) const override;
  [[nodiscard]] SecretsResult<std::optional<std::string>> lookup(std::string_view key) const override;
  SecretsStatus set(std::string_view key, std::string_view value) override;
  SecretsStatus delete_(std::string_view key) override;

  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::optional<std::string> keyring_failure_;
};

class KeyringSecrets final : public SecretStore {
 public:
  KeyringSecrets(std::shared_ptr<KeyringBackend> backend, std::string service, std::filesystem::path file);

  [[nodiscard]] std::optional<std::string> get(std::string_view key) const override;
  [[nodiscard]] SecretsResult<std::optional<std::string>> lookup(std::string_view key) const override;
  SecretsStatus set(std::string_view key, std::string_view value) override;
  SecretsStatus delete_(std::string_view key) override;

  [[nodiscard]] const std::string& service() const { return service_; }

 private:
  std::shared_ptr<KeyringBackend> backend_;
  std::string service_;
  FileSecrets file_;
};

// The application identifier for $HOME/.velk, else "{identifier} {home}".
std::string keyring_service_name(const std::filesystem::path& home);

// The first call sets the keyring up for the life of the process (it may take
// seconds while D-Bus starts the keyring daemon); thread-safe.
std::unique_ptr<SecretStore> secret_store_for_home(const std::filesystem::path& home);

// The Secret Service through libsecret; set up once per process. None, with
// the reason, when the service cannot be reached.
std::expected<std::shared_ptr<KeyringBackend>, std::string> system_keyring();

}  // namespace velk::core
