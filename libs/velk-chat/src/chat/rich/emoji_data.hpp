#pragma once

// The generated emoji table's raw form: plain integers into one text blob,
// which compiles quickly; emoji.cpp turns it into EmojiEntry rows once.

#include <cstddef>
#include <cstdint>

namespace velk::chat::detail {

struct RawPiece {
  std::uint32_t at;
  std::uint32_t size;
};

// Piece lists are ranges of EMOJI_LISTS, which holds indices of EMOJI_PIECES.
struct RawEmoji {
  std::uint32_t text, name;
  std::uint32_t major, minor;
  std::uint32_t shortcodes, shortcodes_n;
  std::uint32_t name_words, name_words_n;
  std::uint32_t code_words, code_words_n;
  std::int32_t tone;  // -1: none
  std::uint32_t group;
};

extern const char EMOJI_BLOB[];
extern const RawPiece EMOJI_PIECES[];
extern const std::size_t EMOJI_PIECE_COUNT;
extern const std::uint32_t EMOJI_LISTS[];
extern const std::size_t EMOJI_LIST_SIZE;
extern const RawEmoji EMOJI_RAW[];
extern const std::size_t EMOJI_RAW_COUNT;

}  // namespace velk::chat::detail
