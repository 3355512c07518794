/*
 * Checks the base64 coder in both directions against fixed pairs of plain and coded text, then
 * round-trips raw bytes and finally feeds the decoder malformed input. A decode yields either the
 * bytes or a DecodeError, which describe turns into a non-empty text. Decoding is strict: missing
 * padding, foreign symbols and stray unused bits are all refused.
 */
#include "velk/proto/base64.hpp"

#include <gtest/gtest.h>

namespace b64 = velk::proto::base64;
using b64::DecodeError;

TEST(Base64, Rfc4648VectorsBothWays) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, coded] : vectors) {
    EXPECT_EQ(b64::encode(plain), coded);
    auto back = b64::decode(coded);
    ASSERT_TRUE(back.has_value()) << coded;
    EXPECT_EQ(*back, plain);
  }
}

TEST(Base64, AllByteValuesRoundTrip) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Dropping 0 to 5 leading bytes gives lengths 256 down to 251, so each remainder modulo 3, and
  // with it each padding form, comes up twice.
  for (std::size_t n = 0; n <= 5; ++n) {
    std::string slice = bytes.substr(n);
    EXPECT_EQ(b64::decode(b64::encode(slice)).value(), slice);
  }
  // encode_to appends to the string it is given, so the x stays in front.
  std::string out = "x";
  b64::encode_to(out, "foo");
  EXPECT_EQ(out, "xZm9v");
}

TEST(Base64, Refusals) {
  // In QR== the R is symbol 17, binary 010001. A single output byte takes only its top two bits,
  // so the low 0001 is left over and gets the text refused.
  const std::pair<std::string_view, DecodeError> cases[] = {
      {"QQ", DecodeError::InvalidPadding},        // missing "="
      {"QQ=", DecodeError::InvalidPadding},       // partial padding
      {"QUI", DecodeError::InvalidPadding},
      {"Q===", DecodeError::InvalidPadding},
      {"ab-d", DecodeError::InvalidSymbol},       // URL-safe alphabet
      {"ab_d", DecodeError::InvalidSymbol},
      {"Zm9v YmFy", DecodeError::InvalidSymbol},  // a blank inside
      {"Zm9v\n", DecodeError::InvalidSymbol},
      {"QQ==QQ==", DecodeError::InvalidSymbol},   // "=" in the middle
      {"Zm=v", DecodeError::InvalidSymbol},
      {"Zm9vY", DecodeError::InvalidLength},      // 4n+1
      {"QR==", DecodeError::InvalidLastSymbol},   // non-zero unused bits
      {"Zm9=", DecodeError::InvalidLastSymbol},
  };
  for (auto [text, err] : cases) {
    auto r = b64::decode(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error(), err) << text;
    EXPECT_FALSE(b64::describe(r.error()).empty());
  }
  EXPECT_EQ(b64::decode("QQ==").value(), "A");
  EXPECT_EQ(b64::decode("Zm8=").value(), "fo");
}
