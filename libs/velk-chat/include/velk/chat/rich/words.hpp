#pragma once

// Word rules of plain message text (bare links, handles, mentions, channels)
// and the short labels of links.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "velk/chat/rich/rich_text.hpp"

namespace velk::chat {

// Top-level domains a bare domain may end in; sorted bytewise.
inline constexpr std::array<std::string_view, 96> KNOWN_TLDS = {
    "ae",   "ai",  "app",  "ar",     "at",   "au",   "be",   "bg",   "biz",   "blog", "br",    "by",
    "ca",   "cc",  "ch",   "cl",     "cloud", "cn",  "co",   "com",  "cz",    "de",   "design", "dev",
    "dk",   "edu", "ee",   "es",     "eu",   "fi",   "fm",   "fr",   "gg",    "gov",  "gr",    "hk",
    "hr",   "hu",  "id",   "ie",     "il",   "in",   "info", "int",  "io",    "is",   "it",    "jp",
    "kr",   "li",  "live", "lt",     "lu",   "lv",   "ly",   "md",   "me",    "mil",  "mx",    "my",
    "net",  "news", "nl",  "no",     "nz",   "online", "org", "page", "ph",   "pl",   "pt",    "py",
    "ro",   "rs",  "ru",   "se",     "sg",   "sh",   "si",   "site", "sk",    "so",   "store", "tech",
    "th",   "to",  "tr",   "tv",     "tw",   "ua",   "uk",   "us",   "vn",    "ws",   "xyz",   "za",
};

// File extensions that keep a bare word without a path from linking; sorted.
inline constexpr std::array<std::string_view, 25> FILE_EXTENSIONS = {
    "bzl", "c",  "cc",   "cpp", "go", "h",  "js",    "json", "kt",  "lock", "md",   "mov", "py",
    "rb",  "rs", "sh",   "so",  "swift", "toml", "ts", "tsx", "txt", "yaml", "yml", "zip",
};

static_assert(std::ranges::is_sorted(KNOWN_TLDS));
static_assert(std::ranges::is_sorted(FILE_EXTENSIONS));

struct WordClass {
  SpanKind kind;
  std::string target;
  bool operator==(const WordClass&) const = default;
};

// The kind and target of a word of plain text with its lead and trail
// already cut; had_lead tells whether opening characters were cut.
std::optional<WordClass> classify_word(std::string_view candidate, bool had_lead);
// Letters, digits and -/[\]^_`{|} only; false for the empty text.
bool is_name_chars(std::string_view text);
bool is_known_tld(std::string_view label);
bool is_file_extension(std::string_view label);
// The short form of an address shown for a link whose text is the address.
std::string link_label(std::string_view address);

// Whether a link from a message may go to the desktop's opener: http(s)
// only, with a host, without white space or control characters.
bool openable_address(std::string_view address);

}  // namespace velk::chat
