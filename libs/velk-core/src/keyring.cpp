// The Secret Service through libsecret.

#include <libsecret/secret.h>

#include <mutex>

#include "velk/core/secrets.hpp"
#include "velk/proto/product.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::core {

namespace {

// Entries are found by their attributes alone, so those the product's other
// programs wrote under another schema name are found too.
const SecretSchema* schema() {
  // Built on the first call and kept, so each libsecret call gets the same pointer.
  static const SecretSchema s = [] {
    // Zeroed on purpose: libsecret reads attributes up to the first one without a name, so the
    // untouched third entry ends the list.
    SecretSchema out{};
    // Static because out.name only borrows the characters; a plain local would be gone when the
    // lambda returns.
    static const std::string name = std::string(proto::product::APP_ID) + ".Secret";
    out.name = name.c_str();
    out.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    out.attributes[0].name = "service";
    out.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    out.attributes[1].name = "username";
    out.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return out;
  }();
  return &s;
}

// Takes over the error and frees it, so the caller must not touch it afterwards. It must not be
// null. The message is copied first because it belongs to the error.
std::string take_message(GError* error) {
  std::string message = error->message != nullptr ? error->message : "unknown failure";
  g_error_free(error);
  return message;
}

class LibsecretBackend final : public KeyringBackend {
 public:
  std::expected<std::optional<std::string>, std::string> lookup(std::string_view service,
                                                                std::string_view key) override {
    // A string_view needn't end in a NUL, and libsecret takes C strings, hence the copies.
    std::string s(service);
    std::string k(key);
    GError* error = nullptr;
    // The last nullptr ends the variable list of attribute pairs.
    gchar* value =
        secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(), "username", k.c_str(), nullptr);
    if (error != nullptr) {
      if (value != nullptr) secret_password_free(value);
      return std::unexpected(take_message(error));
    }
    // No value and no error means there is no such entry: a success with an empty optional, apart
    // from the failures above.
    if (value == nullptr) return std::optional<std::string>();
    std::string out(value);
    secret_password_free(value);
    // Another program may have stored bytes that are no text: they read as nothing.
    if (!proto::unicode::is_valid_utf8(out)) return std::optional<std::string>();
    return std::optional<std::string>(std::move(out));
  }

  std::expected<void, std::string> store(std::string_view service, std::string_view key,
                                         std::string_view value) override {
    std::string s(service);
    std::string k(key);
    std::string v(value);
    // Shown to people in keyring tools. Entries are found by service and username, so the label
    // plays no part in a lookup.
    std::string label = std::string(proto::product::NAME) + ": " + k;
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr,
                                             &error, "service", s.c_str(), "username", k.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_message(error));
    // Covers a refusal that came without an error to explain it.
    if (!ok) return std::unexpected(std::string("the entry was not stored"));
    return {};
  }

  std::expected<void, std::string> clear(std::string_view service, std::string_view key) override {
    std::string s(service);
    std::string k(key);
    GError* error = nullptr;
    // The result is dropped because false without an error means that nothing matched: clearing an
    // absent entry counts as success.
    secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "username", k.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_message(error));
    return {};
  }
};

}  // namespace

// Connects on the first call only. The outcome is kept either way, so after a failure later calls
// return the same message without another try.
std::expected<std::shared_ptr<KeyringBackend>, std::string> system_keyring() {
  static std::once_flag once;
  // A placeholder that both paths through call_once replace before anyone can read it.
  static std::expected<std::shared_ptr<KeyringBackend>, std::string> state =
      std::unexpected(std::string("not set up"));
  std::call_once(once, [] {
    GError* error = nullptr;
    // Kept for the life of the process: libsecret's calls use this instance.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service == nullptr) {
      state = std::unexpected(error != nullptr ? take_message(error) : std::string("no Secret Service"));
      return;
    }
    if (error != nullptr) g_error_free(error);
    state = std::shared_ptr<KeyringBackend>(std::make_shared<LibsecretBackend>());
  });
  return state;
}

}  // namespace velk::core
