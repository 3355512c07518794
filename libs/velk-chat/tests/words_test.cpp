/*
 * Pins the text rules behind rich words in chat: which words become links, mentions, handles or
 * channels, how a link is shortened for display, and which addresses may be opened. Most tests are
 * tables of input and expected result, so a new rule is usually a new row. The rules overlap:
 * endings that are both a domain and a file extension, listed in Tables, explain why some dotted
 * words in ClassifyWord need more evidence before they count as links.
 */
#include <gtest/gtest.h>

#include "velk/chat/rich/words.hpp"

using namespace velk::chat;

TEST(Words, ClassifyWord) {
  // The same word can classify differently by lead: "@alice" is a mention without it and nothing
  // with it, while "example.com" is a link either way. Mention text drops the "@", but channel
  // text keeps its "#".
  struct Case { const char* word; bool lead; std::optional<WordClass> want; };
  auto link = [](const char* t) { return WordClass{SpanKind::Link, t}; };
  const Case cases[] = {
      {"https://example.com/a", false, link("https://example.com/a")},
      {"http://x", false, link("http://x")},
      {"HTTPS://EXAMPLE.COM", false, std::nullopt},
      {"example.com", false, link("https://example.com")},
      {"Example.COM", false, link("https://Example.COM")},
      {"example.com/a?b#c", false, link("https://example.com/a?b#c")},
      {"www.example", false, link("https://www.example")},
      {"WWW.notes.md", false, link("https://WWW.notes.md")},
      {"example.bar", false, std::nullopt},
      {"notes.md", false, std::nullopt},
      {"setup.py", false, std::nullopt},
      {"run.sh", false, std::nullopt},
      {"lib.so", false, std::nullopt},
      {"notes.md/x", false, link("https://notes.md/x")},
      {"notes.md/", false, link("https://notes.md/")},
      {"www.notes.md", false, link("https://www.notes.md")},
      {"caf\u00e9.fr", false, link("https://caf\u00e9.fr")},
      {"1.2.3", false, std::nullopt},
      {"10.0.0.1", false, std::nullopt},
      {"a..com", false, std::nullopt},
      {"-a.com", false, std::nullopt},
      {"a-.com", false, std::nullopt},
      {"a_b.com", false, std::nullopt},
      {"example.com:8080", false, std::nullopt},
      {"1.2b", false, std::nullopt},
      {"example.com", true, link("https://example.com")},
      {"me@example.com", false, std::nullopt},
      {"@alice", false, WordClass{SpanKind::Mention, "alice"}},
      {"@alice", true, std::nullopt},
      {"@alice.b", false, std::nullopt},
      {"@", false, std::nullopt},
      {"@cc-ab12cd", false, WordClass{SpanKind::Handle, "cc-ab12cd"}},
      {"cc-ab12cd", true, WordClass{SpanKind::Handle, "cc-ab12cd"}},
      {"cc-ab12c", false, std::nullopt},
      {"cc-ab12cde", false, std::nullopt},
      {"#general", false, WordClass{SpanKind::Channel, "#general"}},
      {"#team/ops", false, WordClass{SpanKind::Channel, "#team/ops"}},
      {"#\u00e9t\u00e9", false, WordClass{SpanKind::Channel, "#\u00e9t\u00e9"}},
      {"#general", true, std::nullopt},
      {"#1st", false, std::nullopt},
      {"#", false, std::nullopt},
      {"#a.b", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_word(c.word, c.lead), c.want) << c.word << " lead " << c.lead;
}

TEST(Words, NameChars) {
  // Letters beyond ASCII count, and so does "/", which channel names such as "#team/ops" rely on.
  for (const char* yes : {"[bot]_x-1", "\u00fcn\u00efcode", "\u540d\u524d", "a/b\\c^`{|}", "x\u00b2"})
    EXPECT_TRUE(is_name_chars(yes)) << yes;
  for (const char* no : {"", "a.b", "a@b", "a#b", "a:b", "a'b", "a b"}) EXPECT_FALSE(is_name_chars(no)) << no;
}

TEST(Words, Tables) {
  // The counts are exact, so adding or removing a table entry means updating them here.
  EXPECT_EQ(KNOWN_TLDS.size(), 96u);
  EXPECT_EQ(FILE_EXTENSIONS.size(), 25u);
  EXPECT_EQ(KNOWN_TLDS.front(), "ae");
  EXPECT_EQ(KNOWN_TLDS.back(), "za");
  std::vector<std::string_view> shared;
  for (auto e : FILE_EXTENSIONS)
    if (is_known_tld(e)) shared.push_back(e);
  // The comparison is ordered, so it also depends on the order of FILE_EXTENSIONS.
  EXPECT_EQ(shared, (std::vector<std::string_view>{"cc", "md", "py", "rs", "sh", "so"}));
  EXPECT_TRUE(is_known_tld("com"));
  // The lookup is case-sensitive, so any folding is the caller's job.
  EXPECT_FALSE(is_known_tld("COM"));
  EXPECT_FALSE(is_known_tld("bar"));
}

TEST(Words, LinkLabel) {
  std::string xs(60, 'x');
  // With "/…/" added this makes 52 characters; keeping the first 20, an ellipsis and the last 19
  // gives 40, and those 19 are 16 from the host plus "/…/".
  std::string host = std::string(45, 'h') + ".com";  // 49 characters
  // Web labels lose the scheme, query and fragment and hold at most 40 characters. Over that,
  // leading path segments give way to "…" while as many trailing ones as fit remain. The last row
  // is exactly 40 characters but 41 bytes, so it stays whole only if characters are counted.
  struct Case { std::string address, want; };
  const Case cases[] = {
      {"https://example.com/", "example.com"},
      {"https://example.com/a?b=1#c", "example.com/a"},
      {"mailto:someone", "mailto:someone"},
      {"https://example.com/aaaa/bbbb/cccc/dddd/eeee/ffff.html", "example.com/\u2026/cccc/dddd/eeee/ffff.html"},
      {"https://example.com/docs/guide/getting-started/installation/steps", "example.com/\u2026/installation/steps"},
      {"https://example.com/" + xs, "example.com/\u2026/xxxxxx\u2026" + std::string(19, 'x')},
      {"https://" + host, host.substr(0, 20) + "\u2026" + host.substr(host.size() - 16) + "/\u2026/"},
      {"https://\u00e9.com/" + std::string(34, 'e'), "\u00e9.com/" + std::string(34, 'e')},
  };
  for (const auto& c : cases) EXPECT_EQ(link_label(c.address), c.want) << c.address;
}

TEST(Words, OpenableAddress) {
  struct Case { const char* address; bool want; };
  // The scheme matches in any case, but a host must follow it. Spaces, control characters, the
  // U+2028 line separator and bytes that are not valid UTF-8 all refuse the address.
  for (auto [address, want] : {Case{"https://example.com/a?b", true}, {"HTTP://EXAMPLE.COM", true},
                               {"hTtPs://x", true}, {"http://", false}, {"https:///path", false},
                               {"javascript:alert(1)", false}, {"file:///etc/passwd", false},
                               {"mailto:a@b.c", false}, {"smb://host/share", false}, {"https://a b", false},
                               {"https://a\tb", false}, {"https://a\x7f", false}, {"https://a\u2028b", false},
                               {"https://a\xc2\x85", false}, {"https://a\xff", false}, {" https://a", false}})
    EXPECT_EQ(openable_address(address), want) << address;
}
