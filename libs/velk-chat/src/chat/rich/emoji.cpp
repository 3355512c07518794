/*
 * Looks up, filters and lays out emoji over one process-wide table. The table is expanded from the
 * generated raw data on first use, and a second structure indexes its rows by text, with and
 * without U+FE0F. Both are function-local statics, so their construction is thread-safe and the
 * row pointers and text views handed out stay valid while the program runs. For a picker,
 * search_emoji splits the query into words, gathers sections and cuts them into rows of cells.
 */
#include "velk/chat/rich/emoji.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "chat/rich/emoji_data.hpp"
#include "velk/chat/rich/emoji_queries.hpp"
#include "chat/rich/text.hpp"

namespace velk::chat {

namespace {

// The rows over the generated raw table, built once.
struct Table {
  // Rows hold spans into lists, and lists holds views copied from pieces, so the three are filled
  // in this order.
  std::vector<std::string_view> pieces;
  std::vector<std::string_view> lists;
  std::vector<EmojiEntry> rows;

  Table() {
    using namespace detail;
    pieces.reserve(EMOJI_PIECE_COUNT);
    for (std::size_t i = 0; i < EMOJI_PIECE_COUNT; ++i)
      pieces.emplace_back(EMOJI_BLOB + EMOJI_PIECES[i].at, EMOJI_PIECES[i].size);
    lists.reserve(EMOJI_LIST_SIZE);
    // The whole list is filled before a row takes a span of it; growing it afterwards could move
    // the storage and leave spans dangling.
    for (std::size_t i = 0; i < EMOJI_LIST_SIZE; ++i) lists.push_back(pieces[EMOJI_LISTS[i]]);
    auto list = [&](std::uint32_t at, std::uint32_t n) { return std::span<const std::string_view>(lists).subspan(at, n); };
    rows.reserve(EMOJI_RAW_COUNT);
    for (std::size_t i = 0; i < EMOJI_RAW_COUNT; ++i) {
      const RawEmoji& r = EMOJI_RAW[i];
      EmojiEntry e;
      e.text = pieces[r.text];
      e.name = pieces[r.name];
      e.version = {r.major, r.minor};
      e.shortcodes = list(r.shortcodes, r.shortcodes_n);
      // A raw tone of -1 leaves the entry's tone unset.
      if (r.tone >= 0) e.tone = static_cast<std::uint8_t>(r.tone);
      e.group = static_cast<std::uint8_t>(r.group);
      e.name_words = list(r.name_words, r.name_words_n);
      e.shortcode_words = list(r.code_words, r.code_words_n);
      rows.push_back(e);
    }
  }
  // A copy's rows would still point into the lists of the original, so copying is ruled out.
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
};

const Table& table() {
  static const Table built;
  return built;
}

constexpr std::string_view VS16 = "\xEF\xB8\x8F";

std::string without_vs16(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0;;) {
    auto at = text.find(VS16, pos);
    // With no match left, the count is npos and substr takes the rest of the text.
    out.append(text.substr(pos, at == std::string_view::npos ? at : at - pos));
    if (at == std::string_view::npos) break;
    pos = at + VS16.size();
  }
  return out;
}

// Built once on first use, in place: the stripped index views its own keys.
struct Index {
  std::unordered_map<std::string_view, const EmojiEntry*> exact;
  std::vector<std::string> stripped_keys;
  std::unordered_map<std::string_view, const EmojiEntry*> stripped;

  Index() {
    auto rows = emoji_table();
    exact.reserve(rows.size());
    stripped_keys.reserve(rows.size());
    for (const auto& row : rows) {
      // emplace keeps the first row when two rows share a key; the stripped map below does the
      // same.
      exact.emplace(row.text, &row);
      stripped_keys.push_back(without_vs16(row.text));
    }
    stripped.reserve(rows.size());
    // Runs after the last push_back, because the map views the strings in stripped_keys and moving
    // a short string would move its characters too.
    for (std::size_t i = 0; i < rows.size(); ++i) stripped.emplace(stripped_keys[i], &rows[i]);
  }
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;
};

const Index& index() {
  static const Index built;
  return built;
}

}  // namespace

std::span<const EmojiEntry> emoji_table() { return table().rows; }

// The exact spelling wins. Otherwise U+FE0F is dropped from the text and compared with the
// stripped keys, so a text that lacks the selector still finds a row that has it, and the reverse.
// Returns null when neither map has it.
const EmojiEntry* find_emoji(std::string_view text) {
  const Index& idx = index();
  if (auto it = idx.exact.find(text); it != idx.exact.end()) return it->second;
  if (auto it = idx.stripped.find(without_vs16(text)); it != idx.stripped.end()) return it->second;
  return nullptr;
}

std::optional<std::string_view> emoji_name(std::string_view text) {
  if (const EmojiEntry* row = find_emoji(text)) return row->name;
  return std::nullopt;
}

// A group's id is its own number, so 9 and 10 are free for the two special sections just as long
// as no group uses them.
std::uint8_t EmojiSection::id() const {
  if (std::holds_alternative<RecentlyUsed>(value)) return 9;
  if (std::holds_alternative<Results>(value)) return 10;
  return std::get<Group>(value).group;
}

std::vector<std::string> emoji_query_words(std::string_view query) {
  std::vector<std::string> words;
  std::size_t pos = 0, start = 0;
  auto cut = [&](std::size_t end) {
    // Runs of white space give empty ranges, which are dropped: "red  heart" yields "red" and
    // "heart".
    if (end > start) words.push_back(text::to_lower(query.substr(start, end - start)));
  };
  while (pos < query.size()) {
    std::size_t at = pos;
    if (text::is_white_space(text::next(query, pos))) {
      cut(at);
      start = pos;
    }
  }
  cut(query.size());
  return words;
}

// Each query word must begin some name or shortcode word, and two query words may match the same
// one. The comparison is by exact bytes, so the words should come lowercased from
// emoji_query_words.
bool emoji_matches(const EmojiEntry& entry, std::span<const std::string> words) {
  if (words.empty()) return true;
  if (entry.name_words.empty() && entry.shortcode_words.empty()) return false;
  auto begins_a_piece = [&](const std::string& word) {
    auto begins = [&](std::string_view piece) { return piece.starts_with(word); };
    return std::ranges::any_of(entry.name_words, begins) || std::ranges::any_of(entry.shortcode_words, begins);
  };
  return std::ranges::all_of(words, begins_a_piece);
}

std::vector<std::string_view> emojis_matching(std::span<const std::string> words, EmojiVersion version) {
  return emojis_matching(emoji_table(), words, version);
}

std::vector<std::string_view> emojis_up_to_version(std::span<const std::string> texts, EmojiVersion version) {
  std::vector<std::string_view> out;
  for (const auto& t : texts)
    if (const EmojiEntry* row = find_emoji(t); row && row->version <= version) out.push_back(row->text);
  // Returns the table's spelling instead of the caller's, so the views do not depend on texts.
  // Order and repeats are kept; unknown or too new emoji are left out.
  return out;
}

std::vector<std::string_view> emoji_group_rows(std::uint8_t group, EmojiVersion version) {
  return emoji_group_rows(emoji_table(), group, version);
}

std::vector<EmojiRow> emoji_rows(std::vector<SectionEmoji> sections, unsigned columns) {
  // Zero columns is treated as one, as a step of 0 would loop forever. Ten emoji in 4 columns give
  // a header and rows of 4, 4 and 2.
  std::size_t n = columns == 0 ? 1 : columns;
  std::vector<EmojiRow> rows;
  for (auto& s : sections) {
    rows.emplace_back(EmojiRow::Header{s.section});
    for (std::size_t i = 0; i < s.emoji.size(); i += n) {
      auto end = std::min(s.emoji.size(), i + n);
      rows.emplace_back(EmojiRow::Cells{{s.emoji.begin() + static_cast<std::ptrdiff_t>(i),
                                         s.emoji.begin() + static_cast<std::ptrdiff_t>(end)}});
    }
  }
  return rows;
}

std::vector<SectionEmoji> emoji_sections(std::string_view query, std::span<const std::string> recent,
                                         EmojiVersion version) {
  std::vector<SectionEmoji> sections;
  auto add = [&](EmojiSection section, std::vector<std::string_view> emoji) {
    // Empty sections are dropped, so a header is followed by at least one row of cells.
    if (!emoji.empty()) sections.push_back({section, std::move(emoji)});
  };
  auto words = emoji_query_words(query);
  // A query with words shows results alone; an empty or blank one falls through to the recent
  // emoji and the groups.
  if (!words.empty()) {
    add(EmojiSection::Results{}, emojis_matching(words, version));
    return sections;
  }
  add(EmojiSection::RecentlyUsed{}, emojis_up_to_version(recent, version));
  for (std::uint8_t g = 0; g < EMOJI_GROUPS; ++g) add(EmojiSection::Group{g}, emoji_group_rows(g, version));
  return sections;
}

std::vector<EmojiRow> search_emoji(std::string_view query, std::span<const std::string> recent,
                                   EmojiVersion version, unsigned columns) {
  return emoji_rows(emoji_sections(query, recent, version), columns);
}

// Finds the header's index among the rows, or nothing when the section was dropped for being
// empty.
std::optional<std::size_t> emoji_section_row(std::span<const EmojiRow> rows, const EmojiSection& section) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (auto* h = std::get_if<EmojiRow::Header>(&rows[i].value); h && h->section == section) return i;
  return std::nullopt;
}

}  // namespace velk::chat
