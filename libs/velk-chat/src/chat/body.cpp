/*
 * Sorts raw message text into body kinds and provides the text, media and label helpers that go
 * with them. Incoming text is tried as an agent action, then as a CTCP action, then as plain text,
 * and the human-readable part passes through one cleaner that removes control characters. That
 * cleaner begins with a fast scan for printable ASCII, which also answers the printable test on
 * its own. The remaining helpers are independent of each other and keep no state.
 */
#include "velk/chat/body.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velk/irc/line.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {
namespace {

namespace unicode = proto::unicode;

// The literal is split because `\x01A` would continue the hex escape into the letters A and C.
constexpr std::string_view kActionPrefix = "\x01" "ACTION ";

bool is_format_code(unsigned char c) {
  switch (c) {
    case 0x02: case 0x03: case 0x04: case 0x0F: case 0x11: case 0x16: case 0x1D: case 0x1E: case 0x1F:
      return true;
    default:
      return false;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Skips the parameters of a colour code starting at `i`.
std::size_t skip_colour(std::string_view t, std::size_t i, bool hex) {
  const std::size_t width = hex ? 6 : 2;
  auto accepts = [hex](char c) { return hex ? is_hex(c) : is_digit(c); };
  std::size_t n = 0;
  while (n < width && i < t.size() && accepts(t[i])) ++i, ++n;
  // A comma belongs to the colour code only when a valid digit follows. After the code byte,
  // "3,4x" is skipped up to "x", while "3, hi" keeps ", hi".
  if (n > 0 && i + 1 < t.size() && t[i] == ',' && accepts(t[i + 1])) {
    ++i;
    n = 0;
    while (n < width && i < t.size() && accepts(t[i])) ++i, ++n;
  }
  return i;
}

// Copies the text without control characters; `keep_codes` keeps the
// formatting codes and colour parameters.
std::size_t printable_prefix(std::string_view t) {
  // The result is the index of the first byte outside 0x20 to 0x7E, or the full size if there is
  // none.
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen at a time: shifted by 0x60, the printable bytes are the signed
  // ones from -128 to -34.
  const auto outside = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + at));
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(0x60));
    // The comparison marks printable bytes, so the mask is inverted to leave set bits for the
    // others. 0x7E shifts to -34 and passes; 0x7F shifts to -33 and fails.
    return ~_mm_movemask_epi8(_mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0xDF)))) & 0xFFFF;
  };
  if (t.size() >= 16) {
    for (; i + 16 <= t.size(); i += 16) {
      if (const int out = outside(i)) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(out)));
    }
    if (i == t.size()) return i;
    // The last sixteen, overlapping bytes already found printable.
    const std::size_t last = t.size() - 16;
    // With 20 bytes this reloads from offset 4. Bytes 4 to 15 have already passed, so the lowest
    // set bit can only belong to the unchecked tail.
    const int out = outside(last);
    return out ? last + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(out))) : t.size();
  }
#endif
  for (; i + 8 <= t.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + i, sizeof w);
    // Borrows and carries can spill into neighbouring bytes, but only from a byte that is itself
    // out of range. The test for zero is therefore exact while single bits are not, so the byte
    // loop below finds the position.
    const std::uint64_t below = (w - ones * 0x20) & ~w & highs;
    const std::uint64_t above = ((w + ones) | w) & highs;
    if ((below | above) != 0) break;
  }
  while (i < t.size() && static_cast<unsigned char>(t[i]) - 0x20u < 0x5Fu) ++i;
  return i;
}

std::string clean(std::string_view t, bool keep_codes) {
  // Printable ASCII stays as it is: that part is copied whole.
  std::size_t i = printable_prefix(t);
  if (i == t.size()) return std::string(t);
  std::string out;
  out.reserve(t.size());
  out.append(t.substr(0, i));
  while (i < t.size()) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
      ++i;
      // With `keep_codes` the colour byte is kept further down, and its digits then pass through
      // as ordinary text.
      if ((c == 0x03 || c == 0x04) && !keep_codes) {
        i = skip_colour(t, i, c == 0x04);
      } else if (c == '\t') {
        out += ' ';
      } else if (c == '\n' || (keep_codes && is_format_code(c))) {
        out += static_cast<char>(c);
      } else if (c >= 0x20 && c != 0x7F) {
        out += static_cast<char>(c);
      }
      continue;
    }
    const std::size_t start = i;
    // This call must move `i` forward even when decoding fails, or the loop would not end.
    const std::optional<char32_t> s = unicode::next_scalar(t, i);
    if (!s) {
      out += "\uFFFD";
    } else if (*s < 0x80 || *s > 0x9F) {
      out.append(t.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace

Body Body::from_line(std::string_view text) {
  if (proto::ActionRead read = proto::Message::from_action(text)) {
    // An action that is recognised but holds no value falls through to `Undecoded`, which shows
    // whatever follows the first " :", or nothing.
    if (*read) return Agent{std::move(**read)};
    std::size_t at = text.find(" :");
    std::string_view rest = at == text.npos ? std::string_view() : text.substr(at + 2);
    while (rest.ends_with('\x01')) rest.remove_suffix(1);
    return Undecoded{strip_formatting(rest)};
  }
  if (text.size() > 7 && text.starts_with(kActionPrefix)) {
    std::string_view rest = text.substr(kActionPrefix.size());
    while (rest.ends_with('\x01')) rest.remove_suffix(1);
    return Action{strip_formatting(rest)};
  }
  // This has to come before `front()`, which is undefined on an empty view.
  if (text.empty()) return Text{};
  // Reached only after both action forms have been ruled out, so other text opening with 0x01 is
  // not displayed.
  if (text.front() == '\x01') return Ignored{};
  return Text{strip_formatting(text)};
}

std::string strip_formatting(std::string_view text) { return clean(text, false); }

bool is_printable_ascii(std::string_view text) { return printable_prefix(text) == text.size(); }

std::optional<std::string> formatted_text(std::string_view text) {
  // Every formatting code is a control character.
  if (std::ranges::none_of(text, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && is_format_code(u);
      })) {
    // No value means there is no formatting to render; tabs or newlines alone do not count.
    return std::nullopt;
  }
  return clean(text, true);
}

std::vector<std::string> chunk_text(std::string_view text, std::size_t limit) {
  // A UTF-8 character takes up to four bytes, so a smaller limit could leave no place to cut.
  limit = std::max<std::size_t>(limit, 4);
  std::vector<std::string> out;
  if (text.size() <= limit) {
    out.emplace_back(text);
    return out;
  }
  std::string_view rest = text;
  while (rest.size() > limit) {
    // `rest[b]` is the first byte of the next chunk, so stepping back over continuation bytes
    // keeps characters whole. The loop condition guarantees that index exists.
    std::size_t b = limit;
    while (b > 0 && irc::is_continuation(rest[b])) --b;
    if (b == 0) {
      // A character longer than the limit cannot happen with limit >= 4.
      b = limit;
    }
    std::size_t cut = b;
    if (rest[b] != ' ') {
      const std::size_t space = rest.substr(0, b).rfind(' ');
      // A space at index 0 is refused because it would give an empty chunk. With limit 8, "hello
      // world" has 'r' at index 8, so it is cut at the space at 5 into "hello" and "world".
      if (space != rest.npos && space >= 1) cut = space;
    }
    out.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
    // Only the one space at the break is dropped; further spaces begin the next chunk.
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  if (!rest.empty()) out.emplace_back(rest);
  return out;
}

std::optional<std::string> agent_command_text(std::string_view text, std::string_view session) {
  if (!text.starts_with("/agent")) return std::nullopt;
  std::string_view rest = unicode::trim_start(text.substr(6));
  if (!rest.starts_with(session)) return std::nullopt;
  rest.remove_prefix(session.size());
  if (!rest.empty()) {
    std::size_t pos = 0;
    const std::optional<char32_t> c = unicode::next_scalar(rest, pos);
    // White space or the end must follow the session, so "ab" does not match "abc". A match with
    // nothing after it returns an empty string, not an empty optional.
    if (!c || !unicode::is_white_space(*c)) return std::nullopt;
  }
  return std::string(unicode::trim_start(rest));
}

std::string file_name_from_url(const proto::File& file) {
  std::string_view url = file.url;
  // The query and fragment go first, so a slash inside them is not taken for the last path
  // separator: "/a.png?x=/b" gives "a.png".
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t slash = url.rfind('/');
  return std::string(slash == url.npos ? url : url.substr(slash + 1));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> fit_size(std::optional<std::uint32_t> width,
                                                                std::optional<std::uint32_t> height,
                                                                std::uint32_t box_width, std::uint32_t box_height) {
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
  // The 1.0 stops small media from being enlarged. 1000x500 in a 400x400 box scales by 0.4 to
  // 400x200.
  const double scale = std::min({static_cast<double>(box_width) / *width,
                                 static_cast<double>(box_height) / *height, 1.0});
  auto side = [scale](std::uint32_t v) {
    const double r = std::round(v * scale);
    // A very thin side may round to zero, so it is held at one pixel: 1000x1 in 100x100 becomes
    // 100x1.
    return static_cast<std::uint32_t>(std::clamp(r, 1.0, 4294967295.0));
  };
  return std::pair(side(*width), side(*height));
}

MediaKind mime_kind(const proto::File& file) {
  // Without a slash, `find` returns npos and the whole type is compared.
  const std::string_view top = std::string_view(file.mime).substr(0, file.mime.find('/'));
  if (top == "image") return MediaKind::Image;
  if (top == "video") return MediaKind::Video;
  if (top == "text") return MediaKind::Text;
  return MediaKind::Other;
}

std::uint32_t thumbnail_bucket(std::uint32_t size) {
  // Rounds up to the next bucket, so 65 gives 256; anything over 1280 gives 2048.
  for (std::uint32_t b : {64u, 256u, 640u, 1280u}) {
    if (b >= size) return b;
  }
  return 2048;
}

std::string thumbnail_url(const proto::File& file, std::uint32_t size) {
  return fmt::format("{}?w={}", file.url, thumbnail_bucket(size));
}

std::string human_size(std::uint64_t bytes) {
  if (bytes < 1000) return fmt::format("{} B", bytes);
  constexpr std::string_view kUnits[] = {"KB", "MB", "GB", "TB"};
  double x = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  while (x >= 999.95 && unit + 1 < std::size(kUnits)) {
    x /= 1000.0;
    ++unit;
  }
  // One decimal is shown only below ten: 1500 gives "1.5 KB", 12345 gives "12 KB".
  if (x < 10) return fmt::format("{:.1f} {}", std::round(x * 10) / 10, kUnits[unit]);
  return fmt::format("{} {}", static_cast<std::uint64_t>(std::round(x)), kUnits[unit]);
}

std::optional<std::string> agent_of_line(const std::optional<std::pair<std::string, std::string>>& agent) {
  if (!agent) return std::nullopt;
  return fmt::format("Agent of {}, on {}", agent->first, agent->second);
}

std::optional<std::string> append_detail(std::optional<std::string> detail, std::string_view text) {
  // An absent detail stays absent, and `text` is then discarded.
  if (detail && !text.empty()) {
    *detail += " \u00B7 ";
    *detail += text;
  }
  return detail;
}

std::string age_label(std::int64_t seconds, std::int32_t nanoseconds) {
  if (seconds < 0 && nanoseconds > 0) ++seconds;
  // Times in the future show as "0s".
  if (seconds < 0) seconds = 0;
  if (seconds < 60) return fmt::format("{}s", seconds);
  // Division truncates, so 119 seconds is "1m".
  if (seconds < 3600) return fmt::format("{}m", seconds / 60);
  if (seconds < 86400) return fmt::format("{}h", seconds / 3600);
  return fmt::format("{}d", seconds / 86400);
}

}  // namespace velk::chat
