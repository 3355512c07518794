/*
 * Decides what a single word of a message is (link, handle, mention, channel or plain text) and
 * prepares link addresses for display and opening. classify_word tries its rules in a fixed order
 * and hands words without an "@" to bare_domain, which checks the host's labels and consults the
 * sorted tables. link_label shortens an address to at most 40 scalars, and openable_address is a
 * separate check on a complete address. Nothing here keeps state.
 */
#include "velk/chat/rich/words.hpp"

#include <fmt/format.h>

#include <vector>

#include "chat/rich/text.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {

namespace {

template <std::size_t N>
bool in_table(const std::array<std::string_view, N>& table, std::string_view label) {
  // The search needs the table sorted in byte order; an entry out of place could be missed. The
  // comparison is exact, so callers lower-case the label first.
  return std::ranges::binary_search(table, label);
}

std::string ascii_lower_or_full(std::string_view s) {
  // One non-ASCII byte sends the whole label through the full Unicode mapping; pure ASCII takes
  // the simple fold.
  if (std::ranges::any_of(s, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return text::to_lower(s);
  return proto::unicode::ascii_lower(s);
}

bool is_handle(std::string_view s) {
  if (s.size() != 9 || !s.starts_with("cc-")) return false;
  return std::ranges::all_of(s.substr(3), [](char c) { return proto::unicode::is_ascii_alnum(c); });
}

// The bare-domain rule: a link target, or none to go on with later rules.
std::optional<std::string> bare_domain(std::string_view candidate) {
  // npos here means nothing follows the host, which the file-extension rule below relies on.
  auto host_end = candidate.find_first_of("/?#");
  std::string_view host = candidate.substr(0, host_end);
  if (host.find('.') == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> labels;
  bool non_digit = false;
  for (std::size_t start = 0;;) {
    auto dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Rejects "a..b", a leading or trailing dot, and labels such as "-a" or "a-". The test also
    // makes front() and back() valid, as it checks for an empty label first.
    if (label.empty() || label.front() == '-' || label.back() == '-') return std::nullopt;
    for (std::size_t pos = 0; pos < label.size();) {
      char32_t c = text::next(label, pos);
      if (c != '-' && !text::is_alnum(c)) return std::nullopt;
      // One character other than 0-9 anywhere in the host is enough, so "1.2.3" is refused as a
      // number while "1.2.com" goes on.
      if (c < '0' || c > '9') non_digit = true;
    }
    labels.push_back(label);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (labels.size() < 2 || !non_digit) return std::nullopt;
  // Only "W" lower-cases to "w", so ASCII folding decides "www.".
  bool www = host.size() > 4 && (host[0] | 0x20) == 'w' && (host[1] | 0x20) == 'w' && (host[2] | 0x20) == 'w' &&
             host[3] == '.';
  std::string last = ascii_lower_or_full(labels.back());
  if (host_end == std::string_view::npos && !www && is_file_extension(last)) return std::nullopt;
  if (www || is_known_tld(last)) return fmt::format("https://{}", candidate);
  return std::nullopt;
}

}  // namespace

bool is_known_tld(std::string_view label) { return in_table(KNOWN_TLDS, label); }
bool is_file_extension(std::string_view label) { return in_table(FILE_EXTENSIONS, label); }

bool is_name_chars(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t pos = 0; pos < s.size();) {
    // Letters and digits of any script pass, while ASCII punctuation is limited to the listed
    // characters. A dot or colon therefore ends the match.
    char32_t c = text::next(s, pos);
    if (text::is_alnum(c)) continue;
    if (c < 0x80 && std::string_view("-/[\\]^_`{|}").find(static_cast<char>(c)) != std::string_view::npos)
      continue;
    return false;
  }
  return true;
}

// had_lead blocks mentions and channels only; links and handles are recognised regardless. The
// order matters: a handle must be tested before the mention rule, which would also accept
// "@cc-a1b2c3".
std::optional<WordClass> classify_word(std::string_view candidate, bool had_lead) {
  if (candidate.starts_with("https://") || candidate.starts_with("http://"))
    return WordClass{SpanKind::Link, std::string(candidate)};
  std::string_view unat = candidate.starts_with('@') ? candidate.substr(1) : candidate;
  if (is_handle(unat)) return WordClass{SpanKind::Handle, std::string(unat)};
  if (candidate.find('@') == std::string_view::npos) {
    if (auto target = bare_domain(candidate)) return WordClass{SpanKind::Link, std::move(*target)};
  }
  if (candidate.starts_with('@')) {
    if (is_name_chars(unat) && !had_lead) return WordClass{SpanKind::Mention, std::string(unat)};
    return std::nullopt;
  }
  if (candidate.starts_with('#')) {
    std::string_view name = candidate.substr(1);
    if (name.empty() || had_lead || !is_name_chars(name)) return std::nullopt;
    std::size_t pos = 0;
    // The first character must be a letter, so "#123" stays plain text. A channel keeps its "#",
    // whereas a mention loses its "@".
    if (!text::is_alphabetic(text::next(name, pos))) return std::nullopt;
    return WordClass{SpanKind::Channel, std::string(candidate)};
  }
  return std::nullopt;
}

std::string link_label(std::string_view address) {
  constexpr std::size_t MAX = 40;
  if (auto s = address.find("://"); s != std::string_view::npos) address.remove_prefix(s + 3);
  address = address.substr(0, address.find_first_of("?#"));
  while (address.ends_with('/')) address.remove_suffix(1);
  if (text::count_scalars(address) <= MAX) return std::string(address);

  auto slash = address.find('/');
  std::string_view host = address.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : address.substr(slash + 1);
  std::vector<std::string_view> segments;
  // An empty path still yields one empty segment, so segments.size() - 1 below cannot wrap.
  for (std::size_t start = 0;;) {
    auto end = path.find('/', start);
    segments.push_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  auto label_of = [&](std::size_t first) {
    std::vector<std::string_view> taken(segments.begin() + static_cast<std::ptrdiff_t>(first), segments.end());
    return fmt::format("{}/\u2026/{}", host, fmt::join(taken, "/"));
  };
  // Starts from the last segment and takes earlier ones while the label fits. "example.com" with
  // three ten-letter segments is 44 scalars; the last segment gives 24 and the last two 35, so two
  // are kept behind the ellipsis.
  std::size_t first = segments.size() - 1;
  while (first > 0 && text::count_scalars(label_of(first - 1)) <= MAX) --first;
  std::string label = label_of(first);
  std::size_t count = text::count_scalars(label);
  if (count <= MAX) return label;
  std::string_view v = label;
  // 20 scalars, the ellipsis and the last 19 make exactly 40. Cutting at scalar offsets keeps
  // multi-byte characters whole.
  return fmt::format("{}\u2026{}", v.substr(0, text::scalar_offset(v, 20)),
                     v.substr(text::scalar_offset(v, count - 19)));
}

bool openable_address(std::string_view address) {
  auto lower_prefix = [&](std::size_t n) { return proto::unicode::ascii_lower(address.substr(0, n)); };
  std::size_t scheme = 0;
  // Unlike classify_word, this accepts the scheme in any ASCII case. substr clamps, so a short
  // address just fails to match.
  if (lower_prefix(7) == "http://")
    scheme = 7;
  else if (lower_prefix(8) == "https://")
    scheme = 8;
  if (scheme == 0) return false;
  std::string_view rest = address.substr(scheme);
  auto host_end = rest.find_first_of("/?#");
  if (rest.substr(0, host_end).empty()) return false;
  for (std::size_t pos = 0; pos < address.size();) {
    std::size_t at = pos;
    char32_t c = text::next(address, pos);
    // next returns U+FFFD both for broken bytes and for a real U+FFFD in the text; comparing the
    // consumed bytes tells them apart.
    if (c == U'\uFFFD' && address.substr(at, pos - at) != "\xEF\xBF\xBD") return false;
    if (text::is_white_space(c) || text::is_control(c)) return false;
  }
  return true;
}

}  // namespace velk::chat
