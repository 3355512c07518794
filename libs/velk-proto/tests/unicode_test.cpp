/*
 * Checks the UTF-8 helpers: trimming, case mapping, scalar counting, validation and debug quoting.
 * The white space test compares the helper with ICU's property data over the whole code point
 * range, while the other tests use small tables of input and expected output. Malformed bytes run
 * through several tests, because each helper has its own rule for them: trimming stops at them,
 * case mapping replaces them, and quoting escapes the replacement character.
 */
#include "velk/proto/unicode.hpp"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

namespace u = velk::proto::unicode;

namespace {
std::string utf8(char32_t c) {
  std::string s;
  u::append_utf8(s, c);
  return s;
}
}  // namespace

TEST(Unicode, TrimsEveryWhiteSpaceCharacter) {
  // These 14 characters and the 11 from U+2000 to U+200A, added below, make 25 in all.
  std::vector<char32_t> ws = {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680,
                              0x2028, 0x2029, 0x202f, 0x205f, 0x3000};
  for (char32_t c = 0x2000; c <= 0x200a; ++c) ws.push_back(c);
  for (char32_t c : ws) {
    // One copy in front, one inside and two behind show that trimming repeats at an end and leaves
    // the middle alone.
    std::string s = utf8(c) + "a" + utf8(c) + "b" + utf8(c) + utf8(c);
    EXPECT_EQ(u::trim(s), "a" + utf8(c) + "b") << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(u::trim_start(s), "a" + utf8(c) + "b" + utf8(c) + utf8(c));
    EXPECT_EQ(u::trim_end(s), utf8(c) + "a" + utf8(c) + "b");
  }
  // The list is exactly the White_Space property.
  for (char32_t c = 0; c < 0x110000; ++c) {
    // ASSERT stops at the first difference; EXPECT could report one for each of more than a
    // million code points.
    ASSERT_EQ(u::is_white_space(c), u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE))
        << std::hex << static_cast<unsigned>(c);
  }
  // Look-alikes that are not White_Space stay.
  EXPECT_EQ(u::trim("\u200bx\ufeff"), "\u200bx\ufeff");
  EXPECT_EQ(u::trim(" \t\n"), "");
  // Invalid bytes at the ends are not trimmed over.
  EXPECT_EQ(u::trim("\xff x \x80"), "\xff x \x80");
}

TEST(Unicode, FullLowerCasing) {
  // Some results differ in length from their input, and sigma depends on its place in the word, so
  // mapping one character at a time to one character would fail here.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\u0130", "i\u0307"},             // İ gives two characters
      {"\u212a", "k"},                   // Kelvin sign
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
      {"\u03a3\u0391", "\u03c3\u03b1"},  // a sigma not at the end
      {"\u00c9MILE", "\u00e9mile"},
      {"ABC xyz", "abc xyz"},
      {"@AZ[`az{ 09", "@az[`az{ 09"},  // ASCII, each side of the letters
  };
  for (auto [in, out] : cases) EXPECT_EQ(u::to_lower(in), out) << in;
  EXPECT_EQ(u::to_upper("stra\u00dfe"), "STRASSE");
  EXPECT_EQ(u::to_upper("@AZ[`az{ 09"), "@AZ[`AZ{ 09");
  EXPECT_EQ(u::to_lower("A\xffZ"), "a\ufffdz");
}

TEST(Unicode, ScalarsAndValidation) {
  EXPECT_EQ(u::count_scalars(""), 0u);
  EXPECT_EQ(u::count_scalars("abc"), 3u);
  EXPECT_EQ(u::count_scalars("\u00e9\u65e5\U0001f600"), 3u);
  EXPECT_EQ(u::count_scalars("i\u0307"), 2u);

  // The refused texts are a lead byte without its continuation, an overlong form, a surrogate, a
  // value above U+10FFFF, a lone continuation byte and a sequence cut short.
  const std::pair<std::string_view, bool> valid[] = {
      {"plain", true},      {"\u00e9\U0010ffff", true}, {"\xc3", false},      {"\xc0\xaf", false},
      {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"\x80", false}, {"a\xe6\x97", false},
  };
  for (auto [text, ok] : valid) EXPECT_EQ(u::is_valid_utf8(text), ok);

  std::string_view mixed = "a\xe6\x97\xa5\xff";
  std::size_t pos = 0;
  EXPECT_EQ(u::next_scalar(mixed, pos), U'a');
  EXPECT_EQ(u::next_scalar(mixed, pos), U'\u65e5');
  EXPECT_EQ(pos, 4u);
  // A malformed byte gives no scalar but still moves pos on by one, from 4 to 5, so a loop over
  // the text makes progress.
  EXPECT_EQ(u::next_scalar(mixed, pos), std::nullopt);
  EXPECT_EQ(pos, 5u);
  // The three bytes of an encoded surrogate are replaced one by one, giving three U+FFFD and not
  // one.
  EXPECT_EQ(u::to_valid_utf8("a\xed\xa0\x80z"), "a\ufffd\ufffd\ufffdz");
}

TEST(Unicode, AsciiCaseFolding) {
  EXPECT_TRUE(u::eq_ignore_ascii_case("NickServ", "nickserv"));
  EXPECT_FALSE(u::eq_ignore_ascii_case("nick", "nicks"));
  EXPECT_FALSE(u::eq_ignore_ascii_case("\u00c9", "\u00e9"));  // only A-Z fold
  EXPECT_EQ(u::ascii_lower("Bob-\u00c9Z"), "bob-\u00c9z");
}

TEST(Unicode, QuoteDebug) {
  // Code points without a short escape are written in lower-case hex without leading zeros, so BEL
  // gives 7. The NUL case passes its length, since a view made from the bare literal would be
  // empty.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string_view("\0", 1), R"("\0")"},
      {"\a", R"("\u{7}")"},
      {"a\u200bb", R"("a\u{200b}b")"},       // Cf
      {"\u00e9", "\"\u00e9\""},              // kept
      {"a b", R"("a b")"},                   // the space is kept
      {"\u00a0\u3000", R"("\u{a0}\u{3000}")"},  // other Zs
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},
      {"\x7f\u0085", R"("\u{7f}\u{85}")"},
      {"\ue000", R"("\u{e000}")"},           // Co
      {"\U000e0001", R"("\u{e0001}")"},      // Cf tag
      {"\U0010fffe", R"("\u{10fffe}")"},     // Cn
      {"\xff", R"("\u{fffd}")"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(u::quote_debug(in), out) << in;
}
