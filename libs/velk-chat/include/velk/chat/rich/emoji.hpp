#pragma once

// The emoji table, lookup by text, and the emoji picker's sections and rows.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velk::chat {

struct EmojiVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  auto operator<=>(const EmojiVersion&) const = default;
};

// The nine groups, in table order.
inline constexpr std::uint8_t EMOJI_GROUPS = 9;

struct EmojiEntry {
  std::string_view text;
  std::string_view name;
  EmojiVersion version;
  std::span<const std::string_view> shortcodes;
  // None: no skin-tone variants; 0: the plain form of a family with
  // variants; 1 to 5 one skin tone; 6 and up two skin tones.
  std::optional<std::uint8_t> tone;
  std::uint8_t group = 0;  // 0 Smileys & Emotion ... 8 Flags
  // The name lower-cased and cut at " ", "-" and ":" (empty pieces kept),
  // and the shortcodes cut at "_": what a query word may begin.
  std::span<const std::string_view> name_words;
  std::span<const std::string_view> shortcode_words;

  [[nodiscard]] bool is_tone_variant() const { return tone && *tone != 0; }
};

// Every row in table order; the rows of a group follow one another and a
// tone family is its plain row followed by its variants.
std::span<const EmojiEntry> emoji_table();
// The row of an emoji, also when its text has more or fewer U+FE0F
// selectors than the table's.
const EmojiEntry* find_emoji(std::string_view text);
std::optional<std::string_view> emoji_name(std::string_view text);

class EmojiSection {
 public:
  struct RecentlyUsed {
    bool operator==(const RecentlyUsed&) const = default;
  };
  struct Results {
    bool operator==(const Results&) const = default;
  };
  struct Group {
    std::uint8_t group = 0;
    bool operator==(const Group&) const = default;
  };
  std::variant<RecentlyUsed, Results, Group> value;

  EmojiSection(RecentlyUsed v) : value(v) {}
  EmojiSection(Results v) : value(v) {}
  EmojiSection(Group v) : value(v) {}
  // 0 to 8 a group, 9 the recently used emoji, 10 the results of a search.
  [[nodiscard]] std::uint8_t id() const;
  bool operator==(const EmojiSection&) const = default;
};

struct EmojiRow {
  struct Header {
    EmojiSection section;
    bool operator==(const Header&) const = default;
  };
  struct Cells {
    std::vector<std::string_view> emoji;
    bool operator==(const Cells&) const = default;
  };
  std::variant<Header, Cells> value;

  EmojiRow(Header h) : value(std::move(h)) {}
  EmojiRow(Cells c) : value(std::move(c)) {}
  bool operator==(const EmojiRow&) const = default;
};

struct SectionEmoji {
  EmojiSection section;
  std::vector<std::string_view> emoji;  // the table's texts
  bool operator==(const SectionEmoji&) const = default;
};

// The query cut at white space, each word lower-cased.
std::vector<std::string> emoji_query_words(std::string_view query);
// True when every word begins one of the entry's name or shortcode pieces.
bool emoji_matches(const EmojiEntry& entry, std::span<const std::string> words);
// Rows other than tone variants, up to the version, matching the words.
std::vector<std::string_view> emojis_matching(std::span<const std::string> words, EmojiVersion version);
// The known texts up to the version, in the table's form, in list order.
std::vector<std::string_view> emojis_up_to_version(std::span<const std::string> texts, EmojiVersion version);
// A group's rows other than tone variants, up to the version.
std::vector<std::string_view> emoji_group_rows(std::uint8_t group, EmojiVersion version);
// A header per section followed by its emoji in rows of `columns` (0 counts as 1).
std::vector<EmojiRow> emoji_rows(std::vector<SectionEmoji> sections, unsigned columns);

std::vector<SectionEmoji> emoji_sections(std::string_view query, std::span<const std::string> recent,
                                         EmojiVersion version);
std::vector<EmojiRow> search_emoji(std::string_view query, std::span<const std::string> recent,
                                   EmojiVersion version, unsigned columns);
std::optional<std::size_t> emoji_section_row(std::span<const EmojiRow> rows, const EmojiSection& section);

}  // namespace velk::chat
