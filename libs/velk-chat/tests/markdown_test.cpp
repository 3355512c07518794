/*
 * Checks how message bodies written in Markdown, with IRC formatting codes mixed in, become a tree
 * of rich text blocks. Most tests render a body, dump the tree as a string and compare it with the
 * expected dump. Others walk the tree itself to check the limits on nesting and length, or feed in
 * random bytes just to see that rendering returns. The last test holds render_markdown against the
 * full parser, since both must agree on any text.
 */
#include <gtest/gtest.h>

#include <random>

#include "velk/chat/rich/rich_text.hpp"

using namespace velk::chat;

namespace {

// In a dump, P, Quote, List and Code are blocks, the signs after "+" are a span's styles, and "->"
// leads to the target of a link, mention or channel.
std::string dump(std::string_view body) { return debug_string(render_markdown(body)); }

}  // namespace

// Elements the model has no block for, such as headings, rules, indented code and HTML, must come
// out as literal text with their markers. Inside a container the whole source line is kept, so ">
// # Title" is a Quote whose paragraph reads "> # Title" again. Nothing within a literal element is
// styled or linked, as the "# **x.com**" row shows.
TEST(Markdown, Blocks) {
  struct Case { const char* body; const char* want; };
  // Bold from an IRC code toggles against Markdown's, so in "**a \x02b**" the "b" is plain, while
  // \x0F resets only the IRC styles. A colour code takes at most two digits: "123" loses "12" and
  // keeps "3". Its comma is taken only when a digit follows. Some literals are split in two
  // because a C++ hex escape would otherwise swallow the following letters or digits, as in "\x0F"
  // "b".
  const Case cases[] = {
      {"", ""},
      {"a", R"(P(text:"a"))"},
      // Emphasis and the counters.
      {"**bold *both*** plain", R"(P(text+b:"bold " text+b+i:"both" text:" plain"))"},
      {"~~gone~~ ~kept~", R"(P(text+s:"gone" text:" " text+s:"kept"))"},
      {"*a **b** c*", R"(P(text+i:"a " text+b+i:"b" text+i:" c"))"},
      // IRC formatting codes.
      {"\x02x\x02 y", R"(P(text+b:"x" text:" y"))"},
      {"**a \x02" "b**", R"(P(text+b:"a " text:"b"))"},
      {"\x1Di\x1D\x1Es\x0F" "n", R"(P(text+i:"i" text+s:"s" text:"n"))"},
      {"*a\x0F" "b*", R"(P(text+i:"ab"))"},
      {"\x03" "04,12red", R"(P(text:"red"))"},
      {"\x03" "123", R"(P(text:"3"))"},
      {"\x03,5x", R"(P(text:"x"))"},
      {"\x03,x", R"(P(text:",x"))"},
      {"\x03" "1,", R"(P(text:","))"},
      {"\x04" "FF00AAtext", R"(P(text:"text"))"},
      {"\x04" "ff00aa,0000FFx", R"(P(text:"x"))"},
      {"\x04" "a,g", R"(P(text:",g"))"},
      {"a\x1F" "b\x16" "c\x11", R"(P(text:"abc"))"},
      {"exa\x11mple.com", R"(P(text:"exa" link:"mple.com"->"https://mple.com"))"},
      // Words.
      {"see (example.com), @bob and #ops.",
       R"(P(text:"see (" link:"example.com"->"https://example.com" text:"), " mention:"@bob"->"bob" text:" and " channel:"#ops"->"#ops" text:"."))"},
      {"ask @cc-ab12cd now", R"(P(text:"ask " handle:"@cc-ab12cd"->"cc-ab12cd" text:" now"))"},
      {"**x.com**", R"(P(link+b:"x.com"->"https://x.com"))"},
      {"a_b.com and a\\_b.com", R"(P(text:"a_b.com and a_b.com"))"},
      {"\u00a0@al\u3000x", "P(text:\"\u00a0\" mention:\"@al\"->\"al\" text:\"\u3000x\")"},
      // Inline code.
      {"`a` and `b`", R"(P(code:"a" text:" and " code:"b"))"},
      {"**`x.com`**", R"(P(code+b:"x.com"))"},
      {"[go `x.com` now](https://e.com)",
       R"(P(link:"go "->"https://e.com" code:"x.com" link:" now"->"https://e.com"))"},
      // Fences.
      {"```JSON data\n{}\n```", R"(Code[JSON]("{}"))"},
      {"```\nx\n```", R"(Code("x"))"},
      {"```\nx\n\n```", R"(Code("x\n"))"},
      {"```py\n\x02not irc\x02 x.com\n```", "Code[py](\"\x02not irc\x02 x.com\")"},
      {"para\n```\nx\n```", R"(P(text:"para") Code("x"))"},
      // Literal elements.
      {"    indented", R"(P(text:"    indented"))"},
      {"# Title", R"(P(text:"# Title"))"},
      {"# **x.com**", R"(P(text:"# **x.com**"))"},
      {"Title\n===\nnext", R"(P(text:"Title\n===") P(text:"next"))"},
      {"> Title\n> ===\n> next", R"(Quote{P(text:"> Title\n> ===") P(text:"next")})"},
      {"---", R"(P(text:"---"))"},
      {"a\n\n---\n\nb", R"(P(text:"a") P(text:"---") P(text:"b"))"},
      {"> # Title", R"(Quote{P(text:"> # Title")})"},
      {"> # T\n\nafter", R"(Quote{P(text:"> # T")} P(text:"after"))"},
      {"- # A\n- b", R"(List{Item{P(text:"- # A")} Item{P(text:"b")}})"},
      {"<div>\nhi\n</div>", R"(P(text:"<div>\nhi\n</div>"))"},
      {"a <b>x</b>", R"(P(text:"a <b>x</b>"))"},
      {"    a\r\n    b\r\n\r\nc", "P(text:\"    a\r\\n    b\r\") P(text:\"c\")"},
      // Lists and quotes.
      {"- a\n- b", R"(List{Item{P(text:"a")} Item{P(text:"b")}})"},
      {"3. x", R"(List(3){Item{P(text:"x")}})"},
      {"0. x", R"(List(0){Item{P(text:"x")}})"},
      {"- a\n  - b", R"(List{Item{P(text:"a") List{Item{P(text:"b")}}}})"},
      {"- text\n  ```\n  code\n  ```", R"(List{Item{P(text:"text") Code("code")}})"},
      {"-", R"(List{Item{}})"},
      {"> q", R"(Quote{P(text:"q")})"},
      {">", R"(Quote{})"},
      {"> a\n> > b\n\nc", R"(Quote{P(text:"a") Quote{P(text:"b")}} P(text:"c"))"},
      // Links and images.
      {"[see https://example.org](https://example.com)",
       R"(P(link:"see https://example.org"->"https://example.com"))"},
      {"[**a** b](https://e.com)", R"(P(link+b:"a"->"https://e.com" link:" b"->"https://e.com"))"},
      {"![cat](https://example.com/cat.jpg)", R"(P(link:"cat"->"https://example.com/cat.jpg"))"},
      {"![](https://example.com/cat.jpg)", ""},
      {"[a ![i](https://i.png) b](https://l.com)",
       R"(P(link:"a "->"https://l.com" link:"i"->"https://i.png" text:" b"))"},
      {"<https://e.com>", R"(P(link:"https://e.com"->"https://e.com"))"},
      {"[x](javascript:alert(1))", R"x(P(link:"x"->"javascript:alert(1)"))x"},
      // Line breaks.
      {"line one\nline two", R"(P(text:"line one\nline two"))"},
      {"hard  \nbreak", R"(P(text:"hard\nbreak"))"},
  };
  // The body is printed on failure, since the table's rows carry no names.
  for (const auto& c : cases) EXPECT_EQ(dump(c.body), c.want) << c.body;
  // NUL and invalid UTF-8 are replaced before parsing.
  EXPECT_EQ(dump(std::string_view("a\0b\xff #x", 7)), "P(text:\"a\uFFFDb\uFFFD \" channel:\"#x\"->\"#x\")");
}

// HTML is shown as typed, every byte of it, whichever of its seven block
// kinds opens it and wherever it ends.
TEST(Markdown, HtmlKeptAsTyped) {
  // Both fields point to string literals, so a body here cannot hold a NUL byte: the conversion to
  // string_view would stop at it.
  struct Case { const char* body; const char* want; };
  // What ends a block depends on its kind. A blank line stays inside <style> or a comment, which
  // run on to the line with their closer, including any text after it on that line. For <table> or
  // a custom tag the blank line is the end. Addresses inside a block are not linked, so "x.com"
  // stays text. Inline tags are literal as well, but emphasis around them still applies, as in the
  // last row.
  const Case cases[] = {
      // 1: script, pre and style, up to their closing tag's line.
      {"<script>\nx < 1\n</script>", R"(P(text:"<script>\nx < 1\n</script>"))"},
      {"<pre>\n  a\n</pre> tail\nafter", R"(P(text:"<pre>\n  a\n</pre> tail") P(text:"after"))"},
      {"<style>p{}</style>", R"(P(text:"<style>p{}</style>"))"},
      {"<style>\n\np{}\n</style>", R"(P(text:"<style>\n\np{}\n</style>"))"},
      // 2: comments.
      {"<!-- c -->", R"(P(text:"<!-- c -->"))"},
      {"<!-- a\nb -->", R"(P(text:"<!-- a\nb -->"))"},
      {"<!-- a\n\nb --> c\nd", R"(P(text:"<!-- a\n\nb --> c") P(text:"d"))"},
      // 3: processing instructions; 4: declarations; 5: CDATA.
      {"<?php echo 1; ?>", R"(P(text:"<?php echo 1; ?>"))"},
      {"<?x\ny ?>", R"(P(text:"<?x\ny ?>"))"},
      {"<!DOCTYPE html>", R"(P(text:"<!DOCTYPE html>"))"},
      {"<![CDATA[ a\nb ]]>", R"(P(text:"<![CDATA[ a\nb ]]>"))"},
      // 6: block tags, up to a blank line; 7: any other whole tag alone on its line.
      {"<div>\nhi\n</div>", R"(P(text:"<div>\nhi\n</div>"))"},
      {"  <table><tr>\n\nnext", R"(P(text:"  <table><tr>") P(text:"next"))"},
      {"<custom-tag a=\"1\">\nx.com\n\nnext", R"(P(text:"<custom-tag a=\"1\">\nx.com") P(text:"next"))"},
      // Inside containers the markers of each line stay.
      {"> <!-- a\n> b -->\n\nc", R"(Quote{P(text:"> <!-- a\n> b -->")} P(text:"c"))"},
      {"- <?a\n  b ?>\n- c", R"(List{Item{P(text:"- <?a\n  b ?>")} Item{P(text:"c")}})"},
      {"para\n<!-- c -->", R"(P(text:"para") P(text:"<!-- c -->"))"},
      // Inline HTML.
      {"a <b>x</b>", R"(P(text:"a <b>x</b>"))"},
      {"a <!-- c --> b", R"(P(text:"a <!-- c --> b"))"},
      {"a <span\nclass=\"x\">b</span>", R"(P(text:"a <span\nclass=\"x\">b</span>"))"},
      {"a <?pi?> <![CDATA[x]]> <!X y> b", R"(P(text:"a <?pi?> <![CDATA[x]]> <!X y> b"))"},
      {"*a <i>b</i>*", R"(P(text+i:"a <i>b</i>"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(c.body), c.want) << c.body;
}

TEST(Markdown, NestingIsBounded) {
  // Quotes and list items are different alternatives of RichBlock, so the limit is checked for
  // each of them.
  for (const char* marker : {"> ", "- "}) {
    std::string body;
    // Far more markers than levels allowed, so without a bound both the parser and the tree would
    // go 40000 deep.
    for (int i = 0; i < 40000; ++i) body += marker;
    body += "x";
    RichText text = render_markdown(body);
    // Walk down the 32 levels; the 33rd is one literal paragraph of its line.
    const RichBlocks* level = &text;
    for (std::size_t depth = 0; depth < MAX_RICH_NESTING; ++depth) {
      ASSERT_EQ(level->size(), 1u) << marker << depth;
      const RichBlock& b = level->front();
      // Each level must hold exactly one block, either a quote or a list with a single item, and
      // the walk goes on into its contents.
      if (auto* q = std::get_if<RichBlock::Quote>(&b.value)) {
        level = &q->blocks;
      } else {
        auto* l = std::get_if<RichBlock::List>(&b.value);
        ASSERT_TRUE(l) << depth;
        ASSERT_EQ(l->items.size(), 1u);
        level = &l->items.front();
      }
    }
    ASSERT_EQ(level->size(), 1u);
    auto* p = std::get_if<RichBlock::Paragraph>(&level->front().value);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->spans.size(), 1u);
    // The literal paragraph repeats the whole line, including the markers that already opened the
    // levels above it. For 40000 markers of two bytes and the "x" that is 80001 bytes.
    EXPECT_EQ(p->spans[0].text, body);
    // Copying and comparing also go through all the levels, so the tree has to be usable as a
    // plain value at full depth.
    RichText copy = text;
    EXPECT_EQ(copy, text);
  }
}

TEST(Markdown, LongBodyEndsInPlainText) {
  std::string body;
  while (body.size() < 150 * 1024) body += "**b** see example.com\n";
  RichText text = render_markdown(body);
  // This repeats the rule for the cut: just after the last line feed within the first
  // MAX_MARKDOWN_BYTES. A cut in mid-line could split a "**b**" or an address and change how the
  // head is rendered.
  std::size_t cut = body.substr(0, MAX_MARKDOWN_BYTES).rfind('\n') + 1;
  RichText head = render_markdown(body.substr(0, cut));
  // The part before the cut renders as it would alone, and the remainder adds exactly one block.
  ASSERT_EQ(text.size(), head.size() + 1);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), text.begin()));
  // The span has its default style and no target, so "**b**" keeps its asterisks in the tail and
  // example.com is not linked there.
  RichSpan rest;
  rest.text = body.substr(cut);
  EXPECT_EQ(text.back(), RichBlock(RichBlock::Paragraph{{rest}}));

  // Without a line feed the cut falls on a character boundary.
  std::string wide;
  while (wide.size() < 110 * 1024) wide += "\u00e9";
  // The leading "x" moves each two-byte character to an odd offset, so whole characters end after
  // 1, 3, 5 and so on bytes. The limit itself would fall in the middle of one, and the cut has to
  // step back by a byte.
  RichText w = render_markdown("x" + wide);
  ASSERT_EQ(w.size(), 2u);
  auto& first = std::get<RichBlock::Paragraph>(w.front().value).spans.front().text;
  auto& tail = std::get<RichBlock::Paragraph>(w.back().value).spans.front().text;
  EXPECT_EQ(first.size(), MAX_MARKDOWN_BYTES - 1);
  // Joined again, the two parts give the whole input, so nothing is lost or doubled at the cut.
  EXPECT_EQ(first + tail, "x" + wide);
}

TEST(Markdown, HostileBodiesNeverCrash) {
  // A fixed seed gives the same bodies on each run, so a crash can be repeated.
  std::mt19937 rng(7);
  // Markdown markers, IRC codes, digits for colours and lists, and bytes that are invalid UTF-8
  // alone. The two bytes of "é" are drawn separately, so they mostly turn up apart.
  const std::string_view alphabet = "*_~`[]()!<>#-+=\\|:. \n\r\t\x02\x03\x04\x0f,0123456789abc@\xc3\xa9\xff";
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 399, so an empty body can occur too.
    std::string body(rng() % 400, ' ');
    // Odd rounds draw from all byte values, even rounds from the alphabet, where markers meet far
    // more often than among random bytes.
    for (char& c : body) c = round % 2 ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    (void)render_markdown(body);
  }
  // Each repeat opens an image that is never closed and holds an empty link. At six bytes a piece
  // this makes 3334 of them, a test of how the parser copes with many open brackets.
  std::string images;
  while (images.size() < 20000) images += "![[]()";
  (void)render_markdown(images);
}

// Plain one-line texts skip the parser; whatever a text is, the rendering
// is the parser's.
TEST(Markdown, PlainTextsRenderAsParsed) {
  // Several of these look plain but are not: a trailing space, "1. a" and "- a" as lists, and a
  // line feed. A shortcut that took them for plain text would differ from the parser here.
  const char* bodies[] = {"message number 12 of the benchmark",
                          "see example.com/a?b=c, @bob and #ops.",
                          "a  b",
                          "a -- b: (c) 'd' \"e\" $5 50% x^2 {y} 1+1=2 / z;",
                          "http://example.org/x",
                          "bob: hi",
                          "x #1",
                          "a ",
                          "1. a",
                          "- a",
                          "a\nb"};
  for (const char* body : bodies) {
    // Comparing dumps instead of trees makes a failure print both results in readable form.
    EXPECT_EQ(debug_string(render_markdown(body)), debug_string(detail::render_markdown_parsed(body))) << body;
  }
  std::mt19937 rng(11);
  // There are no asterisks, backticks, square brackets, angle brackets or line feeds, so the texts
  // stay close to plain. Space, colon, slash and full stop are listed more than once, which raises
  // the odds of double spaces and of pieces that look like addresses.
  const std::string_view alphabet = "abcXYZ019 ,.?:;'\"()-/+=@#%$^{}  :/.";
  for (int round = 0; round < 2000; ++round) {
    // At least one character long, so that front() below is valid.
    std::string body(1 + rng() % 40, ' ');
    for (char& c : body) c = alphabet[rng() % alphabet.size()];
    // A letter in front keeps the text from opening with a heading, a list marker or an indent, so
    // the rounds test what happens within a line.
    body.front() = 'a';
    EXPECT_EQ(debug_string(render_markdown(body)), debug_string(detail::render_markdown_parsed(body))) << body;
  }
}
