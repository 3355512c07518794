#pragma once

// Small shared rules on texts: slugs, the guest rule, display names, the
// support-conversation tag, the server's debug-logging notices and the nick
// rules.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace velk::proto {

inline constexpr std::size_t SLUG_MAX_CHARS = 24;
inline constexpr std::size_t SLUG_SHORT_MAX_CHARS = 12;
inline constexpr std::size_t DISPLAY_NAME_MAX_BYTES = 150;
inline constexpr std::size_t DISPLAY_NAME_MAX_CHARS = 64;
inline constexpr std::size_t NICK_MAX_BYTES = 30;

// A label part made from a free-text name: at most 24 of [a-z0-9._-], white
// space turned into "-", "-" cut at both ends. None when nothing is left.
std::optional<std::string> slugify(std::string_view text);
// The name part of a service nick: at most 12 of [a-z0-9-].
std::optional<std::string> slugify_short(std::string_view text);

// What the chat model knows of the person behind a nick.
struct KnownPerson {
  std::optional<std::string_view> account;
};
// True when the account name (or, without one, the nick) begins with
// "guest-", ASCII case-insensitively. An unknown person is no guest.
bool is_guest_name(std::string_view nick, const std::optional<KnownPerson>& known);

// The name with white space cut at both ends, or none when it is empty, longer
// than 150 bytes or 64 characters, or holds a control character, a line or
// paragraph separator or invalid UTF-8.
std::optional<std::string_view> valid_display_name(std::string_view text);

// The value of the "+velk/support" message tag.
class SupportTag {
 public:
  struct Opened {
    bool operator==(const Opened&) const = default;
  };
  struct Assigned {
    std::string nick;
    bool operator==(const Assigned&) const = default;
  };
  struct Closed {
    bool operator==(const Closed&) const = default;
  };
  struct Email {
    std::string text;
    bool operator==(const Email&) const = default;
  };
  struct Joined {
    std::string nick;
    bool operator==(const Joined&) const = default;
  };
  using Variant = std::variant<Opened, Assigned, Closed, Email, Joined>;

  // Implicit from any of the kinds: SupportTag tag = SupportTag::Opened{};
  template <class T>
    requires std::is_constructible_v<Variant, T>
  SupportTag(T t) : v_(std::move(t)) {}

  static std::optional<SupportTag> parse(std::string_view value);
  // "opened", "closed", or "assigned:", "email:", "joined:" and the text.
  [[nodiscard]] std::string fmt() const;

  [[nodiscard]] const Variant& value() const { return v_; }
  bool operator==(const SupportTag&) const = default;

 private:
  Variant v_;
};

// What the server said about the logging of messages for the owners.
enum class DebugLogging { channel, everywhere, none };

inline constexpr std::string_view DEBUG_LOGGING_CHANNEL_NOTICE =
    "Debug logging is on: channel messages here are logged for the organisation's owners. Direct messages aren't.";
inline constexpr std::string_view DEBUG_LOGGING_EVERYWHERE_NOTICE =
    "Debug logging is on: messages here, direct messages too, are logged for the organisation's owners.";

// Recognises a notice at the end of a line (white space after it ignored).
DebugLogging debug_logging_notice(std::string_view line);

// 1 to 30 bytes of ASCII letters, digits, "-" and "_", beginning with a letter.
bool is_valid_nick(std::string_view nick);
// A nick derived from a name: lower-cased, of the first 30 characters ASCII
// letters and digits kept and all else "-"; "z" put in front when that does
// not begin with a letter (cut back to 30 bytes). Never fails.
std::string nick_from_name(std::string_view name);

}  // namespace velk::proto
