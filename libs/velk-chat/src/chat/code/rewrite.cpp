#include "chat/code/rewrite.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace velk::chat::code::detail {

namespace {

constexpr std::size_t MAX_FLAT_ALTERNATIVES = 4096;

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

// The alternatives of s from i up to an unmatched ")" (where i stops).
std::optional<std::vector<std::string>> flatten(std::string_view s, std::size_t& i) {
  std::vector<std::string> alts;
  std::vector<std::string> current{""};
  auto append_each = [&](const std::vector<std::string>& options) {
    std::vector<std::string> next;
    for (const auto& a : current)
      for (const auto& b : options) next.push_back(a + b);
    current = std::move(next);
    return current.size() <= MAX_FLAT_ALTERNATIVES;
  };
  while (i < s.size() && s[i] != ')') {
    if (s[i] == '|') {
      alts.insert(alts.end(), current.begin(), current.end());
      current = {""};
      ++i;
      continue;
    }
    std::size_t start = i;
    if (s.substr(i).starts_with("(?:")) {
      i += 3;
      auto inner = flatten(s, i);
      if (!inner || i >= s.size()) return std::nullopt;
      ++i;
      if (i < s.size() && std::string_view("*+?{").find(s[i]) != std::string_view::npos) return std::nullopt;
      if (!append_each(*inner)) return std::nullopt;
      continue;
    }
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
    // A quantifier stays with its atom.
    if (i < s.size() && s[i] == '{') {
      auto close = s.find('}', i);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 1;
    } else if (i < s.size() && std::string_view("*+?").find(s[i]) != std::string_view::npos) {
      ++i;
    }
    if (i < s.size() && (s[i] == '?' || s[i] == '+')) ++i;
    std::string atom(s.substr(start, i - start));
    for (auto& c : current) c += atom;
  }
  alts.insert(alts.end(), current.begin(), current.end());
  if (alts.size() > MAX_FLAT_ALTERNATIVES) return std::nullopt;
  return alts;
}

}  // namespace

std::string flatten_lookbehinds(std::string_view s) {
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
      auto alts = flatten(s, j);
      if (alts && j < s.size() && s[j] == ')') {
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
