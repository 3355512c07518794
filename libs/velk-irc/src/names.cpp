/*
 * Decides whether a text mentions a nick, and sorts and splits nicks by their shape. mentions
 * sends ASCII text to mentions_ascii, which searches in place when the nick is ASCII too; other
 * pairs go through lower-cased copies in mentions_lowered. Both searches accept a match only if
 * bounded finds no nick character touching it. The splitting functions return views into the name
 * they were given, so the caller has to keep that string alive.
 */
#include "velk/irc/names.hpp"

#include <unicode/uchar.h>

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velk/irc/line.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::irc {
namespace unicode = proto::unicode;
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Eight bytes, the first in the lowest bits.
std::uint64_t word_at(std::string_view s, std::size_t at) {
  std::uint64_t w;
  std::memcpy(&w, s.data() + at, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The high bit of each zero byte of the word, exact up to the first one.
std::uint64_t zero_bytes(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// Collects all bytes with OR and tests the high bits once at the end, which keeps branches out of
// the loops.
bool is_ascii(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
#if defined(__SSE2__)
  if (n >= 16) {
    // Sixteen at a time, the last sixteen overlapping what came before.
    __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    // Stops short of the block already loaded above: for n = 20 that block covers bytes 4 to 19,
    // and one round here covers 0 to 15.
    for (std::size_t i = 0; i + 16 < n; i += 16)
      any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    return _mm_movemask_epi8(any) == 0;
  }
#endif
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) high |= word_at(s, i);
  // For n = 11 the loop took bytes 0 to 7 and this word takes 3 to 10; the overlap does no harm to
  // an OR. Shorter texts go byte by byte into the lowest byte, whose high bit kHighs also covers.
  if (n >= 8) {
    high |= word_at(s, n - 8);
  } else {
    for (; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
  }
  return (high & kHighs) == 0;
}

// The scalar that ends just before `end`.
std::optional<char32_t> scalar_before(std::string_view s, std::size_t end) {
  // `end` must be above 0, or this wraps; bounded checks that first. The walk back covers at most
  // four bytes, the longest UTF-8 sequence.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_continuation(s[start])) --start;
  std::size_t pos = start;
  auto c = unicode::next_scalar(s, pos);
  // The bytes up to `end` aren't one whole scalar. None counts as no nick character, so broken
  // bytes act as a boundary.
  if (pos != end) return std::nullopt;
  return c;
}

bool nick_char_at(std::optional<char32_t> c) { return c && is_nick_char(*c); }

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string to_ascii_lowercase(std::string_view text) { return unicode::ascii_lower(text); }

bool is_service_nick(std::string_view nick) {
  // The four names are eight bytes long, so other lengths need no comparison.
  if (nick.size() != 8) return false;
  for (std::string_view s : {"ChanServ", "NickServ", "HostServ", "HistServ"})
    if (unicode::eq_ignore_ascii_case(nick, s)) return true;
  return false;
}

// ASCII is answered from fixed ranges and a list of punctuation, without asking ICU. Beyond ASCII,
// alphabetic characters and three kinds of number count, so "²" belongs to a nick while an emoji
// ends one.
bool is_nick_char(char32_t c) {
  if (c < 0x80) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::u32string_view(U"-_[]^{}|\\`").find(c) != std::u32string_view::npos;
  }
  UChar32 u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  int8_t cat = u_charType(u);
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

namespace {

// Tells whether the match from `at` up to `end` stands alone; an edge of the text counts as a
// boundary. "ana" is bounded in "ana: hi" but not in "ana_" or "ana-x", as "_" and "-" are nick
// characters.
bool bounded(std::string_view t, std::size_t at, std::size_t end) {
  bool before = at > 0 && nick_char_at(scalar_before(t, at));
  std::size_t pos = end;
  bool after = end < t.size() && nick_char_at(unicode::next_scalar(t, pos));
  return !before && !after;
}

// Both lower-cased first: full case mapping may move offsets.
bool mentions_lowered(std::string_view text, std::string_view nick) {
  const std::string t = unicode::to_lower(text);
  const std::string n = unicode::to_lower(nick);
  // An empty needle would be found at each place and leave `from` where it is.
  if (n.empty()) return false;
  std::size_t from = 0;
  while (true) {
    std::size_t at = t.find(n, from);
    if (at == std::string::npos) return false;
    if (bounded(t, at, at + n.size())) return true;
    // Overlapping matches aren't tried. One would start right behind a character of this match,
    // which rules it out anyway when the nick consists of nick characters.
    from = at + n.size();
  }
}

}  // namespace

bool mentions(std::string_view text, std::string_view nick) {
  if (nick.empty()) return false;
  if (is_ascii(text)) return mentions_ascii(text, nick);
  return mentions_lowered(text, nick);
}

// The text must be ASCII, which mentions has checked; other callers must see to it themselves. The
// sieve proposes places from the first two characters, then matches_at compares the whole nick and
// bounded looks at its neighbours.
bool mentions_ascii(std::string_view text, std::string_view nick) {
  if (nick.empty()) return false;
  if (is_ascii(nick)) {
    // Compared in place: ASCII case folding keeps every offset.
    if (text.size() < nick.size()) return false;
    auto matches_at = [&](std::size_t at) {
      for (std::size_t k = 0; k < nick.size(); ++k)
        if (ascii_lower_char(text[at + k]) != ascii_lower_char(nick[k])) return false;
      return true;
    };
    // A letter is found in either case by setting the bit that tells them
    // apart; on ASCII only its own two cases land on the lower one.
    auto fold_of = [](char c) -> std::uint64_t { return c >= 'a' && c <= 'z' ? 0x20 : 0; };
    const char first = ascii_lower_char(nick[0]);
    // Zero for anything but a letter: with the bit set "[" would turn into "{" and no longer equal
    // itself.
    const std::uint64_t fold = fold_of(first);
    const std::uint64_t first_word = kOnes * static_cast<unsigned char>(first);
    // The second character sieves too, eight places at a time.
    const char second = nick.size() > 1 ? ascii_lower_char(nick[1]) : '\0';
    const std::uint64_t second_word = kOnes * static_cast<unsigned char>(second);
    const std::uint64_t second_fold = kOnes * fold_of(second);
    // Can't wrap, as texts shorter than the nick have returned above.
    const std::size_t last = text.size() - nick.size();
    // A place at or after `from`, at or before the first that holds the
    // first two characters.
    auto next_candidate = [&](std::size_t from) __attribute__((always_inline)) {
#if defined(__SSE2__)
      // Sixteen places at a time.
      const __m128i fold16 = _mm_set1_epi8(static_cast<char>(fold));
      const __m128i first16 = _mm_set1_epi8(first);
      const __m128i second_fold16 = _mm_set1_epi8(static_cast<char>(fold_of(second)));
      const __m128i second16 = _mm_set1_epi8(second);
      // Both characters sieve every step: a common first letter would
      // otherwise make the second test a branch taken at random.
      for (; from + 17 <= text.size(); from += 16) {
        // Sixteen places need seventeen bytes, because the second character is loaded from one
        // byte further on.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, fold16), first16));
        if (nick.size() > 1) {
          const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from + 1));
          hits &= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(b, second_fold16), second16));
        }
        // Bit k stands for place from + k, so the lowest set bit is the earliest candidate.
        if (hits != 0) return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
      }
      // The rest as the last sixteen places, those before `from` masked off.
      const std::size_t width = nick.size() > 1 ? 17 : 16;
      // Texts shorter than one such block are left to the word and byte loops below.
      if (from < text.size() && text.size() >= width) {
        const std::size_t base = text.size() - width;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + base));
        int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, fold16), first16));
        if (nick.size() > 1) {
          const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + base + 1));
          hits &= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(b, second_fold16), second16));
        }
        // With 40 bytes and a longer nick, the loop stops at from = 32 and base is 23, so the nine
        // lowest bits, places 23 to 31, are cleared. Without this the search could go back to
        // places already tried.
        if (from > base) hits &= ~((1 << (from - base)) - 1);
        return hits != 0 ? base + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)))
                         : text.size();
      }
#endif
      for (; from + 9 <= text.size(); from += 8) {
        // zero_bytes can set wrong bits above its first true one, so the combined mask may name a
        // place too early, but it doesn't pass over a real one. matches_at sorts out the false
        // ones.
        const std::uint64_t z = zero_bytes((word_at(text, from) | kOnes * fold) ^ first_word) &
                                (nick.size() > 1 ? zero_bytes((word_at(text, from + 1) | second_fold) ^ second_word)
                                                 : kHighs);
        if (z != 0) return from + static_cast<std::size_t>(std::countr_zero(z)) / 8;
      }
      while (from < text.size() && static_cast<char>(static_cast<unsigned char>(text[from]) | fold) != first) ++from;
      return from;
    };
    // A result beyond `last` ends the search; up to `last` the whole nick fits, so matches_at
    // stays inside the text.
    for (std::size_t at = next_candidate(0); at <= last; at = next_candidate(at)) {
      if (!matches_at(at)) {
        ++at;
      } else if (bounded(text, at, at + nick.size())) {
        return true;
      } else {
        at += nick.size();
      }
    }
    return false;
  }
  // A nick outside ASCII can still match ASCII text once lower-cased: the Kelvin sign U+212A
  // becomes a plain "k".
  return mentions_lowered(text, nick);
}

// The order of the tests matters: "guest-7" has an inner dash but is a Person because its prefix
// is tested first. "Velk-web" is App and "ana-bot" is Agent. Just the first dash is looked at, and
// it needs text on both sides, so "-ana" and "ana-" are Person.
NickKind nick_kind(std::string_view nick) {
  std::string l = to_ascii_lowercase(nick);
  if (l == "velk" || (l.size() > 4 && l.starts_with("velk-"))) return NickKind::App;
  if (l.starts_with("guest-")) return NickKind::Person;
  std::size_t dash = nick.find('-');
  if (dash != nick.npos && dash > 0 && dash + 1 < nick.size()) return NickKind::Agent;
  return NickKind::Person;
}

// Splits at the first slash, so "ana/x/y" gives "ana" and "x/y"; an empty half gives none. Channel
// names are turned away first, whatever slashes they hold.
std::optional<std::pair<std::string_view, std::string_view>> split_session_name(std::string_view name) {
  if (is_channel_name(name)) return std::nullopt;
  std::size_t slash = name.find('/');
  if (slash == name.npos || slash == 0 || slash + 1 == name.size()) return std::nullopt;
  return std::pair(name.substr(0, slash), name.substr(slash + 1));
}

// With owner " Ana " the nick "ana-bot" gives "ana" and "bot": the owner is trimmed and compared
// without ASCII case, and the first half keeps the spelling of the nick.
std::optional<std::pair<std::string_view, std::string_view>> agent_suffix(std::string_view nick,
                                                                          std::optional<std::string_view> owner) {
  if (!owner) return std::nullopt;
  std::string_view o = unicode::trim(*owner);
  // The length test also guarantees that nick[o.size()] exists for the next line.
  if (o.empty() || nick.size() <= o.size()) return std::nullopt;
  if (nick[o.size()] != '-' || nick.size() == o.size() + 1) return std::nullopt;
  if (!unicode::eq_ignore_ascii_case(nick.substr(0, o.size()), o)) return std::nullopt;
  return std::pair(nick.substr(0, o.size()), nick.substr(o.size() + 1));
}

}  // namespace velk::irc
