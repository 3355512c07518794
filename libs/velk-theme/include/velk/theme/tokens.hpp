#pragma once

// The built-in design tokens: colours, typography and logo, read once from
// the embedded tokens.json.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velk/proto/error.hpp"

// The colour tokens in document order: field name, document name.
#define VELK_THEME_TOKENS(X)                 \
  X(ground, "ground")                        \
  X(panel, "panel")                          \
  X(text, "text")                            \
  X(body, "body")                            \
  X(muted, "muted")                          \
  X(rule, "rule")                            \
  X(rule_strong, "rule-strong")              \
  X(signal, "signal")                        \
  X(on_signal, "on-signal")                  \
  X(channel, "channel")                      \
  X(ok, "ok")                                \
  X(warning, "warning")                      \
  X(error, "error")                          \
  X(code_ground, "code-ground")              \
  X(mention_ground, "mention-ground")        \
  X(pill_ground, "pill-ground")              \
  X(syntax_keyword, "syntax-keyword")        \
  X(syntax_string, "syntax-string")          \
  X(syntax_comment, "syntax-comment")        \
  X(syntax_number, "syntax-number")          \
  X(syntax_type, "syntax-type")              \
  X(syntax_function, "syntax-function")      \
  X(syntax_added, "syntax-added")            \
  X(syntax_removed, "syntax-removed")

namespace velk::theme {

inline constexpr std::size_t TOKEN_COUNT = 24;

// Document names of the colour tokens, in order.
inline constexpr std::array<std::string_view, TOKEN_COUNT> TOKEN_NAMES = {
#define VELK_THEME_NAME(field, name) name,
    VELK_THEME_TOKENS(VELK_THEME_NAME)
#undef VELK_THEME_NAME
};

// The position of a colour token by its document name ("rule-strong").
constexpr std::size_t token_index(std::string_view name) {
  for (std::size_t i = 0; i < TOKEN_COUNT; ++i) {
    if (TOKEN_NAMES[i] == name) return i;
  }
  return TOKEN_COUNT;
}

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Pair {
  Rgb dark;
  Rgb light;
  bool operator==(const Pair&) const = default;
};

struct Colors {
#define VELK_THEME_FIELD(field, name) Pair field;
  VELK_THEME_TOKENS(VELK_THEME_FIELD)
#undef VELK_THEME_FIELD

  // The fields in token order.
  static constexpr std::array<Pair Colors::*, TOKEN_COUNT> FIELDS = {
#define VELK_THEME_MEMBER(field, name) &Colors::field,
      VELK_THEME_TOKENS(VELK_THEME_MEMBER)
#undef VELK_THEME_MEMBER
  };
  [[nodiscard]] const Pair& operator[](std::size_t i) const { return this->*FIELDS[i]; }
  Pair& operator[](std::size_t i) { return this->*FIELDS[i]; }
};

struct Type {
  std::string family;
  std::string fallback;
  std::string ui;
  std::string ui_fallback;
  std::string label_case;
  float label_tracking_em = 0;
  std::uint8_t radius_px = 0;
  std::string button;
};

struct WordmarkPart {
  std::string text;
  // The colour token the run is drawn in.
  std::string role;
  bool operator==(const WordmarkPart&) const = default;
};

struct Logo {
  std::vector<WordmarkPart> wordmark;
  std::vector<WordmarkPart> icon;
  std::uint16_t wordmark_weight = 0;
  float wordmark_tracking_em = 0;
  float icon_mark_side = 0;
  float favicon_mark_side = 0;
};

struct Tokens {
  Colors colors;
  Type type;
  Logo logo;

  // The text in label case: full Unicode upper-casing ("straße" gives
  // "STRASSE").
  static std::string label(std::string_view text);
  // The button template with every "{}" replaced by the label.
  [[nodiscard]] std::string button(std::string_view label) const;
};

// "#RRGGBB" with hex digits in either case; else "{text} isn't #RRGGBB".
proto::Result<Rgb> parse_rgb(std::string_view text);

// The embedded tokens.json.
std::string_view builtin_document();

// Strict reading of a token document: every declared member exactly once,
// nothing undeclared, nothing after the closing brace. Errors display as
// "tokens.json: ...".
proto::Result<Tokens> parse_tokens(std::string_view text);
// The built-in document.
proto::Result<Tokens> parse_tokens();

// The process-wide tokens, read on first use. A document that fails to read
// stops the program with "tokens.json: " and the reader's error, on this and
// every later call.
const Tokens& tokens();

}  // namespace velk::theme
