#include "chat/code/rewrite.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace velk::chat::code::detail {

namespace {

constexpr std::size_t MAX_FLAT_ALTERNATIVES = 4096;
// How far an unbounded repeat (*, +, {n,}) in a look-behind is spread: the
// rewritten look-behind sees runs up to this long.
constexpr std::size_t UNBOUNDED_REPEATS = 16;

std::size_t skip_class(std::string_view s, std::size_t i) {
  ++i;
  if (i < s.size() && s[i] == '^') ++i;
  if (i < s.size() && s[i] == ']') ++i;
  while (i < s.size()) {
    if (s[i] == '\\') {
      i += 2;
    } else if (s[i] == '[') {
      i = skip_class(s, i);
    } else if (s[i] == ']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return s.size();
}

std::size_t skip_group(std::string_view s, std::size_t i) {
  int depth = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '[') {
      i = skip_class(s, i);
      continue;
    }
    ++i;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return i;
  }
  return s.size();
}

bool is_lookaround(std::string_view s) {
  return s.starts_with("(?=") || s.starts_with("(?!") || s.starts_with("(?<=") || s.starts_with("(?<!");
}

using Options = std::vector<std::string>;

// Every concatenation of one of a's with one of b's, none past the cap.
std::optional<Options> product(const Options& a, const Options& b) {
  if (a.size() * b.size() > MAX_FLAT_ALTERNATIVES) return std::nullopt;
  Options out;
  for (const auto& x : a)
    for (const auto& y : b) out.push_back(x + y);
  return out;
}

// The quantifier at i, as counts, moving i past it and past a lazy or
// possessive mark; none when there is no quantifier there.
struct Repeat {
  std::size_t min = 1, max = 1;
};

std::optional<Repeat> quantifier(std::string_view s, std::size_t& i) {
  if (i >= s.size()) return std::nullopt;
  Repeat r;
  std::size_t j = i;
  if (s[j] == '?' || s[j] == '*' || s[j] == '+') {
    r.min = s[j] == '+' ? 1 : 0;
    r.max = s[j] == '?' ? 1 : UNBOUNDED_REPEATS;
    ++j;
  } else if (s[j] == '{') {
    auto close = s.find('}', j);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view body = s.substr(j + 1, close - j - 1);
    auto comma = body.find(',');
    auto number = [](std::string_view d, std::size_t fallback) -> std::optional<std::size_t> {
      if (d.empty()) return fallback;
      std::size_t n = 0;
      for (char c : d) {
        if (c < '0' || c > '9' || n > 1000) return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
      }
      return n;
    };
    auto lo = number(body.substr(0, comma), 0);
    auto hi = comma == std::string_view::npos ? lo : number(body.substr(comma + 1), lo.value_or(0) + UNBOUNDED_REPEATS);
    // Not a quantifier: a literal brace.
    if (!lo || !hi || (comma == std::string_view::npos && body.empty())) return std::nullopt;
    r.min = *lo;
    r.max = std::max(*hi, *lo);
    j = close + 1;
  } else {
    return std::nullopt;
  }
  if (j < s.size() && (s[j] == '?' || s[j] == '+')) ++j;
  i = j;
  return r;
}

// An atom's options repeated as its quantifier says.
std::optional<Options> repeated(const Options& atom, Repeat r) {
  if (r.max > MAX_FLAT_ALTERNATIVES) return std::nullopt;
  Options out;
  Options power{""};
  for (std::size_t k = 0; k <= r.max; ++k) {
    if (k >= r.min) out.insert(out.end(), power.begin(), power.end());
    if (out.size() > MAX_FLAT_ALTERNATIVES) return std::nullopt;
    if (k == r.max) break;
    auto next = product(power, atom);
    if (!next) return std::nullopt;
    power = std::move(*next);
  }
  return out;
}

// The alternatives of s from i up to an unmatched ")" (where i stops), with
// groups and quantified atoms spread out; `captures` counts the capture
// groups dropped.
std::optional<Options> flatten(std::string_view s, std::size_t& i, std::size_t& captures) {
  Options alts;
  Options current{""};
  while (i < s.size() && s[i] != ')') {
    if (s[i] == '|') {
      alts.insert(alts.end(), current.begin(), current.end());
      current = {""};
      ++i;
      continue;
    }
    std::size_t start = i;
    Options atom;
    bool group = s.substr(i).starts_with("(?:") || (s[i] == '(' && (i + 1 >= s.size() || s[i + 1] != '?'));
    if (group) {
      if (s[i + 1] == '?') {
        i += 3;
      } else {
        ++captures;
        ++i;
      }
      auto inner = flatten(s, i, captures);
      if (!inner || i >= s.size()) return std::nullopt;
      ++i;
      atom = std::move(*inner);
    } else {
      if (s[i] == '(') {
        if (!is_lookaround(s.substr(i))) return std::nullopt;
        i = skip_group(s, i);
      } else if (s[i] == '[') {
        i = skip_class(s, i);
      } else if (s[i] == '\\') {
        i = std::min(i + 2, s.size());
      } else {
        ++i;
      }
      atom = {std::string(s.substr(start, i - start))};
    }
    if (auto q = quantifier(s, i)) {
      auto spread = repeated(atom, *q);
      if (!spread) return std::nullopt;
      atom = std::move(*spread);
    }
    auto next = product(current, atom);
    if (!next) return std::nullopt;
    current = std::move(*next);
  }
  alts.insert(alts.end(), current.begin(), current.end());
  if (alts.size() > MAX_FLAT_ALTERNATIVES) return std::nullopt;
  return alts;
}

bool has_backrefs(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') continue;
    if ((s[i + 1] >= '1' && s[i + 1] <= '9') || s[i + 1] == 'k') return true;
    ++i;
  }
  return false;
}

}  // namespace

std::string flatten_lookbehinds(std::string_view s) {
  const bool backrefs = has_backrefs(s);
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\\') {
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (s[i] == '[') {
      std::size_t end = skip_class(s, i);
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    if (s.substr(i).starts_with("(?<=") || s.substr(i).starts_with("(?<!")) {
      std::size_t j = i + 4;
      std::size_t captures = 0;
      auto alts = flatten(s, j, captures);
      // Dropped capture groups stay as empty ones just before, keeping the
      // numbers of the groups after; nothing may refer back to them.
      if (alts && j < s.size() && s[j] == ')' && (captures == 0 || !backrefs)) {
        for (std::size_t k = 0; k < captures; ++k) out += "()";
        out.append(s.substr(i, 4));
        for (std::size_t k = 0; k < alts->size(); ++k) {
          if (k) out += '|';
          out += (*alts)[k];
        }
        out += ')';
        i = j + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

}  // namespace velk::chat::code::detail
