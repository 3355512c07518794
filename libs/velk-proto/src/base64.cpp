/*
 * Turns bytes into base64 text and back, insisting on full padding when reading. The encoder
 * appends to the caller's string, taking three bytes at a time and filling a short tail with "=".
 * The decoder goes over the text twice: the first pass looks up each symbol in a table built at
 * compile time and settles padding and length, the second rebuilds bytes from groups of four. An
 * error in either pass drops what was decoded so far.
 */
#include "velk/proto/base64.hpp"

#include <array>

namespace velk::proto::base64 {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both marks lie above 63, so neither can be mistaken for a symbol's value.
constexpr std::uint8_t BAD = 0xff;
constexpr std::uint8_t PAD = 0xfe;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = BAD;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(ALPHABET[i])] = i;
  t['='] = PAD;
  return t;
}

constexpr auto TABLE = make_table();

}  // namespace

std::string_view describe(DecodeError e) {
  switch (e) {
    case DecodeError::InvalidSymbol: return "invalid symbol";
    case DecodeError::InvalidLength: return "invalid length";
    case DecodeError::InvalidLastSymbol: return "invalid last symbol";
    case DecodeError::InvalidPadding: return "invalid padding";
  }
  return "invalid base64";
}

void encode_to(std::string& out, std::string_view bytes) {
  // Each started group of three bytes takes four symbols: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended over its
  // neighbours' bits.
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += ALPHABET[n >> 18 & 63];
    out += ALPHABET[n >> 12 & 63];
    out += ALPHABET[n >> 6 & 63];
    out += ALPHABET[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t n = byte(i) << 16;
    out += ALPHABET[n >> 18 & 63];
    out += ALPHABET[n >> 12 & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8;
    out += ALPHABET[n >> 18 & 63];
    out += ALPHABET[n >> 12 & 63];
    out += ALPHABET[n >> 6 & 63];
    out += '=';
  }
}

std::string encode(std::string_view bytes) {
  std::string out;
  encode_to(out, bytes);
  return out;
}

std::expected<std::string, DecodeError> decode(std::string_view text) {
  // Symbols are checked before the length, so "-" or a blank is reported as
  // a symbol whatever the length.
  std::size_t pads = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t v = TABLE[static_cast<unsigned char>(text[i])];
    if (v == BAD) return std::unexpected(DecodeError::InvalidSymbol);
    if (v == PAD) {
      ++pads;
    } else if (pads > 0) {
      // "=" followed by a symbol: padding in the middle.
      return std::unexpected(DecodeError::InvalidSymbol);
    }
  }
  if (pads > 2) return std::unexpected(DecodeError::InvalidPadding);
  // One symbol left over carries six bits, too few for a byte, so no padding could complete it.
  if (text.size() % 4 == 1) return std::unexpected(DecodeError::InvalidLength);
  // A final group of two or three symbols: missing or partial padding.
  if (text.size() % 4 != 0) return std::unexpected(DecodeError::InvalidPadding);

  std::string out;
  out.reserve(text.size() / 4 * 3);
  // The length is a multiple of four here, so the reads up to i + 3 stay inside the text.
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint8_t a = TABLE[static_cast<unsigned char>(text[i])];
    std::uint8_t b = TABLE[static_cast<unsigned char>(text[i + 1])];
    std::uint8_t c = TABLE[static_cast<unsigned char>(text[i + 2])];
    std::uint8_t d = TABLE[static_cast<unsigned char>(text[i + 3])];
    if (a == PAD || b == PAD) return std::unexpected(DecodeError::InvalidPadding);
    if (c == PAD) {
      if (d != PAD) return std::unexpected(DecodeError::InvalidSymbol);
      // The bits of b that don't reach the byte must be zero, so each byte has one spelling:
      // "TQ==" gives 19 << 2 | 16 >> 4 = 77, "M", while "TR==" (R is 17) is refused.
      if ((b & 0x0f) != 0) return std::unexpected(DecodeError::InvalidLastSymbol);
      out += static_cast<char>(a << 2 | b >> 4);
    } else if (d == PAD) {
      if ((c & 0x03) != 0) return std::unexpected(DecodeError::InvalidLastSymbol);
      out += static_cast<char>(a << 2 | b >> 4);
      out += static_cast<char>((b & 0x0f) << 4 | c >> 2);
    } else {
      out += static_cast<char>(a << 2 | b >> 4);
      out += static_cast<char>((b & 0x0f) << 4 | c >> 2);
      out += static_cast<char>((c & 0x03) << 6 | d);
    }
  }
  return out;
}

}  // namespace velk::proto::base64
