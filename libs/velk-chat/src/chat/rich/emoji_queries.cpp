/*
 * Emoji queries that take the table as an argument, plus the word splitter for initials. They scan
 * the rows in order, so results keep table order, except where the caller's list of texts sets it.
 * The returned views point into the table's or name's text, which must outlive them.
 */
#include "velk/chat/rich/emoji_queries.hpp"

#include <algorithm>

#include "chat/rich/text.hpp"

namespace velk::chat {

namespace {

constexpr std::string_view VS16 = "\xEF\xB8\x8F";

// Equal once every U+FE0F is left out of both.
bool same_without_vs16(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (a.substr(i).starts_with(VS16)) i += VS16.size();
    while (b.substr(j).starts_with(VS16)) j += VS16.size();
    // Reached with selectors skipped on both sides, so a trailing U+FE0F does not count as a
    // leftover. The texts are equal just when both end together.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i++] != b[j++]) return false;
  }
}

}  // namespace

const EmojiEntry* find_emoji(std::span<const EmojiEntry> table, std::string_view text) {
  for (const auto& row : table)
    if (row.text == text) return &row;
  // A second pass, so that an exact match further down beats an earlier row that differs in
  // U+FE0F.
  for (const auto& row : table)
    if (same_without_vs16(row.text, text)) return &row;
  return nullptr;
}

std::vector<std::string_view> emojis_matching(std::span<const EmojiEntry> table, std::span<const std::string> words,
                                              EmojiVersion version) {
  std::vector<std::string_view> out;
  for (const auto& row : table)
    if (!row.is_tone_variant() && row.version <= version && emoji_matches(row, words)) out.push_back(row.text);
  return out;
}

std::vector<std::string_view> emojis_up_to_version(std::span<const EmojiEntry> table,
                                                   std::span<const std::string> texts, EmojiVersion version) {
  std::vector<std::string_view> out;
  for (const auto& t : texts)
    if (const EmojiEntry* row = find_emoji(table, t); row && row->version <= version) out.push_back(row->text);
  // A text spelled differently from the table comes back in the table's spelling.
  return out;
}

std::vector<std::string_view> emoji_group_rows(std::span<const EmojiEntry> table, std::uint8_t group,
                                               EmojiVersion version) {
  // The groups follow each other in ascending number, so the scan starts at
  // the group's first row and stops at the next group.
  auto first = std::ranges::lower_bound(table, group, {}, &EmojiEntry::group);
  std::vector<std::string_view> out;
  for (auto it = first; it != table.end(); ++it) {
    if (it->is_tone_variant()) continue;
    if (it->group != group) break;
    if (it->version <= version) out.push_back(it->text);
  }
  return out;
}

// Splits at white space and at - . / _ |, dropping empty pieces: "mary-jane__k" gives "mary",
// "jane" and "k".
std::vector<std::string_view> initials_words(std::string_view name) {
  std::vector<std::string_view> words;
  std::size_t pos = 0, start = 0;
  auto cut = [&](std::size_t end) {
    if (end > start) words.push_back(name.substr(start, end - start));
  };
  while (pos < name.size()) {
    std::size_t at = pos;
    char32_t c = text::next(name, pos);
    if (text::is_white_space(c) || c == '-' || c == '.' || c == '/' || c == '_' || c == '|') {
      cut(at);
      start = pos;
    }
  }
  cut(name.size());
  return words;
}

}  // namespace velk::chat
