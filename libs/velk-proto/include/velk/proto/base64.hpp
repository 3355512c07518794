#pragma once

// Base64 with the standard alphabet and "=" padding (RFC 4648 section 4),
// with a strict decoder.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velk::proto::base64 {

enum class DecodeError {
  InvalidSymbol,      // a byte outside the alphabet, or "=" before the end
  InvalidLength,      // not a multiple of four
  InvalidLastSymbol,  // non-zero unused bits in the last symbol
  InvalidPadding,     // missing or partial padding
};

std::string_view describe(DecodeError e);

std::string encode(std::string_view bytes);
void encode_to(std::string& out, std::string_view bytes);
std::expected<std::string, DecodeError> decode(std::string_view text);

}  // namespace velk::proto::base64
