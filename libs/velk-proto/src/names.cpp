#include "velk/proto/names.hpp"

#include "velk/proto/unicode.hpp"

namespace velk::proto {
namespace {

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
using unicode::is_ascii_alnum;

std::optional<std::string> trim_dashes(std::string s) {
  std::size_t start = s.find_first_not_of('-');
  if (start == std::string::npos) return std::nullopt;
  std::size_t end = s.find_last_not_of('-');
  return s.substr(start, end - start + 1);
}

// Trims, lower-cases and walks the characters, taking what `take` maps to a
// byte (0 drops the character) until `limit` are taken.
template <class Take>
std::optional<std::string> slug(std::string_view text, std::size_t limit, Take take) {
  std::string lower = unicode::to_lower(unicode::trim(text));
  std::string out;
  std::size_t pos = 0;
  while (pos < lower.size() && out.size() < limit) {
    auto c = unicode::next_scalar(lower, pos);
    if (!c) continue;
    if (char b = take(*c)) out += b;
  }
  return trim_dashes(std::move(out));
}

}  // namespace

std::optional<std::string> slugify(std::string_view text) {
  return slug(text, SLUG_MAX_CHARS, [](char32_t c) -> char {
    if (unicode::is_white_space(c)) return '-';
    if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_') return static_cast<char>(c);
    return 0;
  });
}

std::optional<std::string> slugify_short(std::string_view text) {
  return slug(text, SLUG_SHORT_MAX_CHARS, [](char32_t c) -> char {
    if (is_ascii_alnum(c) || c == '-') return static_cast<char>(c);
    return 0;
  });
}

bool is_guest_name(std::string_view nick, const std::optional<KnownPerson>& known) {
  if (!known) return false;
  std::string_view text = known->account.value_or(nick);
  return text.size() >= 6 && unicode::eq_ignore_ascii_case(text.substr(0, 6), "guest-");
}

std::optional<std::string_view> valid_display_name(std::string_view text) {
  std::string_view name = unicode::trim(text);
  if (name.empty() || name.size() > DISPLAY_NAME_MAX_BYTES) return std::nullopt;
  std::size_t chars = 0;
  std::size_t pos = 0;
  while (pos < name.size()) {
    auto c = unicode::next_scalar(name, pos);
    if (!c || *c < 0x20 || (*c >= 0x7f && *c <= 0x9f) || *c == 0x2028 || *c == 0x2029) return std::nullopt;
    if (++chars > DISPLAY_NAME_MAX_CHARS) return std::nullopt;
  }
  return name;
}

std::optional<SupportTag> SupportTag::parse(std::string_view value) {
  std::size_t colon = value.find(':');
  std::string_view name = value.substr(0, colon);
  std::string_view rest = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
  if (name == "opened" || name == "closed") {
    if (!rest.empty()) return std::nullopt;
    if (name == "opened") return SupportTag(Opened{});
    return SupportTag(Closed{});
  }
  if (rest.empty()) return std::nullopt;
  if (name == "assigned") return SupportTag(Assigned{std::string(rest)});
  if (name == "email") return SupportTag(Email{std::string(rest)});
  if (name == "joined") return SupportTag(Joined{std::string(rest)});
  return std::nullopt;
}

std::string SupportTag::fmt() const {
  struct Visitor {
    std::string operator()(const Opened&) const { return "opened"; }
    std::string operator()(const Closed&) const { return "closed"; }
    std::string operator()(const Assigned& a) const { return "assigned:" + a.nick; }
    std::string operator()(const Email& e) const { return "email:" + e.text; }
    std::string operator()(const Joined& j) const { return "joined:" + j.nick; }
  };
  return std::visit(Visitor{}, v_);
}

DebugLogging debug_logging_notice(std::string_view line) {
  std::string_view text = unicode::trim_end(line);
  if (text.ends_with(DEBUG_LOGGING_CHANNEL_NOTICE)) return DebugLogging::channel;
  if (text.ends_with(DEBUG_LOGGING_EVERYWHERE_NOTICE)) return DebugLogging::everywhere;
  return DebugLogging::none;
}

bool is_valid_nick(std::string_view nick) {
  if (nick.empty() || nick.size() > NICK_MAX_BYTES) return false;
  if (!is_ascii_letter(static_cast<unsigned char>(nick[0]))) return false;
  for (char ch : nick) {
    auto c = static_cast<unsigned char>(ch);
    if (!is_ascii_alnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

std::string nick_from_name(std::string_view name) {
  std::string lower = unicode::to_lower(name);
  std::string out;
  std::size_t pos = 0;
  while (pos < lower.size() && out.size() < NICK_MAX_BYTES) {
    auto c = unicode::next_scalar(lower, pos);
    out += (c && is_ascii_alnum(*c)) ? static_cast<char>(*c) : '-';
  }
  if (out.empty() || !is_ascii_letter(static_cast<unsigned char>(out[0]))) {
    out.insert(out.begin(), 'z');
    if (out.size() > NICK_MAX_BYTES) out.resize(NICK_MAX_BYTES);
  }
  return out;
}

}  // namespace velk::proto
