/*
 * Checks code highlighting from single scope names up to whole blocks. The first tests cover the
 * mapping from language and scope to style and the splitting into runs; the next give small JSON
 * grammars to a GrammarSet through with_grammar, one grammar feature at a time; the last run the
 * embedded grammars on ordinary, costly and random text. Throughout, a block that cannot be
 * highlighted must still come back as plain lines with its text intact. Long-running cases go
 * through guarded, which ends the program if a call does not return.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <random>
#include <thread>

#include "chat/code/hooks.hpp"
#include "velk/chat/code/grammar.hpp"
#include "velk/chat/code/highlight.hpp"

using namespace velk::chat;
using code::GrammarSet;

namespace velk::chat {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// CodeLine. A failed comparison then shows the style number and text of each run.
void PrintTo(const CodeLine& l, std::ostream* os) {
  *os << "[";
  for (const auto& r : l.runs) *os << static_cast<int>(r.style) << ":\"" << r.text << "\" ";
  *os << "]";
}
}  // namespace velk::chat

namespace {

using S = CodeStyle;
using Lines = std::vector<CodeLine>;

CodeLine line(std::vector<CodeRun> runs) { return CodeLine{std::move(runs)}; }

// Highlights with one fixture grammar given as JSON.
Lines with_grammar(const std::string& json, std::string_view code, bool* failed = nullptr) {
  GrammarSet set;
  // Broken JSON must not keep the grammar out of the set: the next line uses the result of
  // find_by_scope unchecked, and the case with "{" expects its failure from highlight.
  set.add({"source.t", "t", "T", {}}, json);
  auto r = set.find_by_scope("source.t")->highlight(code);
  if (failed) *failed = !r.has_value();
  return r ? *r : Lines{};
}

std::string joined(const CodeLine& l) {
  std::string out;
  for (const auto& r : l.runs) out += r.text;
  return out;
}

// f() on its own thread; a call that has not returned within the guard time
// fails the test and ends the program, which cannot stop the thread.
template <class F>
auto guarded(F f) {
  using R = decltype(f());
  // The thread's lambda shares ownership of the task, so the task outlives this function's own
  // pointer if the wait gives up first.
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
  auto done = task->get_future();
  // Detached because joining would wait for the very call that may hang. The future of a
  // packaged_task, unlike that of std::async, does not block when it is destroyed.
  std::thread([task] { (*task)(); }).detach();
  if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    ADD_FAILURE() << "still highlighting after the guard time";
    // Returning is no option: f may hold references to the caller's locals while the thread still
    // runs. _Exit also skips the static destructors, which would pull data from under that thread.
    std::_Exit(1);
  }
  // If f threw, get throws the same exception here, in the test's own thread.
  return done.get();
}

}  // namespace

TEST(Highlight, LanguageToken) {
  struct Case { std::optional<std::string> language; const char* want; };
  const Case cases[] = {{"TypeScript", "js"}, {"TSX", "js"}, {"jsx", "js"},  {"ts", "js"},
                        {"Shell", "sh"},      {"zsh", "sh"}, {"console", "sh"}, {"Golang", "go"},
                        {"Makefile", "makefile"}, {"C++", "c++"}, {std::nullopt, ""}};
  // Names are matched without regard to case. The TypeScript and JSX names all become js and the
  // shell names sh; a name without an alias, such as C++, is just lower-cased, and no language
  // gives an empty token.
  for (const auto& c : cases) EXPECT_EQ(language_token(c.language), c.want) << c.language.value_or("none");
}

TEST(Highlight, CodeStyle) {
  struct Case { const char* scope; std::optional<S> want; };
  const Case cases[] = {
      {"storage.type.function", S::Keyword},   {"support.type.builtin", S::Type},
      {"constant.numeric.integer", S::Number}, {"constant.numericx", std::nullopt},
      {"variable.function", S::Function},      {"variable.other", std::nullopt},
      {"markup.inserted.diff", S::Inserted},   {"markup.deleted.diff", S::Deleted},
      {"keyword.operator", S::Keyword},        {"keyword", S::Keyword},
      {"keywords", std::nullopt},              {"entity.name.struct.x", S::Type},
      {"constant.language", S::Number},        {"comment.line.double-slash", S::Comment},
  };
  // A scope matches by whole dotted parts from its start. So constant.numeric.integer is a number,
  // while constant.numericx and keywords, which merely begin with the same letters, have no style.
  for (const auto& c : cases) EXPECT_EQ(scope_style(c.scope), c.want) << c.scope;
  std::vector<std::string> stack = {"source.js", "string.quoted.double.js", "punctuation.definition.string.begin.js"};
  // The innermost scope that has a style decides. The punctuation scope has none here, so the
  // string around it gives the style; below, the keyword wins over the comment that holds it.
  EXPECT_EQ(code_style(stack), S::String);
  std::vector<std::string> none = {"source.js", "variable.other"};
  EXPECT_EQ(code_style(none), S::Plain);
  std::vector<std::string> inner = {"comment.block", "keyword.todo"};
  EXPECT_EQ(code_style(inner), S::Keyword);
}

TEST(Highlight, PushCodeRunAndPlainLines) {
  CodeLine l;
  push_code_run(l, "a", S::Keyword);
  push_code_run(l, "b\r\n", S::Keyword);
  push_code_run(l, "\n", S::String);
  push_code_run(l, "c", S::String);
  // Line ends are cut off and neighbours of one style are joined: "a" and "b\r\n" become "ab". The
  // lone "\n" is empty after the cut and adds no run.
  EXPECT_EQ(l, line({{"ab", S::Keyword}, {"c", S::String}}));

  // An empty line between others is kept as one empty plain run. A final line end starts no
  // further line, a lone \r stays in the text, and empty code gives no lines at all.
  EXPECT_EQ(plain_code_lines("a\n\nb"), (Lines{line({{"a", S::Plain}}), line({{"", S::Plain}}), line({{"b", S::Plain}})}));
  EXPECT_EQ(plain_code_lines("a\r\nb\r\n"), (Lines{line({{"a", S::Plain}}), line({{"b", S::Plain}})}));
  EXPECT_EQ(plain_code_lines("a\rb"), (Lines{line({{"a\rb", S::Plain}})}));
  EXPECT_EQ(plain_code_lines("\n"), (Lines{line({{"", S::Plain}})}));
  EXPECT_TRUE(plain_code_lines("").empty());
  EXPECT_TRUE(highlight_code("", "js").empty());
}

TEST(Highlight, MatchWithCaptures) {
  auto lines = with_grammar(R"j({"patterns":[
      {"match":"(int)\\s+(\\w+)","name":"meta.decl","captures":{"1":{"name":"storage.type"},"2":{"name":"entity.name.function"}}},
      {"match":"\\d+","name":"constant.numeric"}]})j",
                            "int main 42 int\nx");
  // The name meta.decl has no style, so the space between the two captures is plain. The last int
  // stays plain because patterns see one line at a time: the x it would need as the second word is
  // on the next line.
  EXPECT_EQ(lines, (Lines{line({{"int", S::Keyword}, {" ", S::Plain}, {"main", S::Function}, {" ", S::Plain},
                                {"42", S::Number}, {" int", S::Plain}}),
                          line({{"x", S::Plain}})}));
}

TEST(Highlight, BeginEndWithBackReference) {
  auto lines = with_grammar(R"j({"patterns":[
      {"begin":"<<(\\w+)","end":"^\\1$","name":"string.heredoc","beginCaptures":{"0":{"name":"keyword.operator"}}}]})j",
                            "x <<EOF\nEOFX a.b\nEOF\ny\n");
  // The \1 in the end pattern stands for what begin captured, so the block ends at a line that is
  // exactly EOF and EOFX runs on as string. The begin capture styles <<EOF as keyword, while the
  // end text takes the block's own name.
  EXPECT_EQ(lines, (Lines{line({{"x ", S::Plain}, {"<<EOF", S::Keyword}}), line({{"EOFX a.b", S::String}}),
                          line({{"EOF", S::String}}), line({{"y", S::Plain}})}));
}

TEST(Highlight, BeginWhile) {
  auto lines = with_grammar(R"j({"patterns":[
      {"begin":"^>","while":"^>","name":"comment.quote","patterns":[{"match":"!","name":"keyword"}]}]})j",
                            "> a!\n> b\nc\n> d");
  // The while pattern is tried at the start of each following line. It fails on c, which closes
  // the block, and "> d" opens a new one.
  EXPECT_EQ(lines, (Lines{line({{"> a", S::Comment}, {"!", S::Keyword}}), line({{"> b", S::Comment}}),
                          line({{"c", S::Plain}}), line({{"> d", S::Comment}})}));
}

TEST(Highlight, IncludesSelfAndRepository) {
  auto lines = with_grammar(R"j({"patterns":[{"include":"#kw"},
      {"begin":"\\(","end":"\\)","contentName":"string.inner","patterns":[{"include":"$self"}]}],
      "repository":{"kw":{"match":"\\bif\\b","name":"keyword.control"}}})j",
                            "(if (x)) if");
  // The inner parenthesis is in the outer one's content; its own end takes
  // the style around it.
  EXPECT_EQ(lines, (Lines{line({{"(", S::Plain}, {"if", S::Keyword}, {" (x)", S::String}, {") ", S::Plain},
                                {"if", S::Keyword}})}));
}

TEST(Highlight, GAnchor) {
  const std::string grammar = R"j({"patterns":[
      {"begin":"#","end":"$","patterns":[{"match":"\\G\\w+","name":"keyword.directive"}]}]})j";
  // \G matches just where the begin match ended, right after the #. In "# include" a space stands
  // there, so the word is not a directive.
  EXPECT_EQ(with_grammar(grammar, "#include x"), (Lines{line({{"#", S::Plain}, {"include", S::Keyword}, {" x", S::Plain}})}));
  EXPECT_EQ(with_grammar(grammar, "# include"), (Lines{line({{"# include", S::Plain}})}));
}

TEST(Highlight, NestedLookBehindAlternatives) {
  // Oniguruma 6.9.8 takes this look-behind only as a flat alternation.
  std::size_t uncompiled = code::uncompiled_patterns();
  auto lines = with_grammar(R"j({"patterns":[{"begin":"//","end":"(?<!\\\\)(?:(?=\\n)|(?<=(?:^|[^\\\\])\\n)(?=$))",
      "name":"comment.line"},{"match":"(?<!(?:\\W|^)(?:ab|c))\\d","name":"constant.numeric"}]})j",
                            "x // c\n1 ab2 c3 d4");
  // The 2 follows ab and the 3 follows c, each after a non-word character, so the look-behind
  // rules them out; 1 and 4 pass. The comment must end with its line, or the second line would be
  // styled as comment.
  EXPECT_EQ(lines, (Lines{line({{"x ", S::Plain}, {"// c", S::Comment}}),
                          line({{"1", S::Number}, {" ab2 c3 d", S::Plain}, {"4", S::Number}})}));
  EXPECT_EQ(code::uncompiled_patterns(), uncompiled);
}

TEST(Highlight, LookBehindsRewritten) {
  // Optional and repeated atoms, groups and captures inside look-behinds,
  // which this Oniguruma refuses as written.
  auto lines = with_grammar(R"j({"patterns":[
      {"match":"(?<=(?:\\W|^)for ?\\()x","name":"keyword"},
      {"match":"(?<!\\.\\s*)\\b(await)\\b","captures":{"1":{"name":"keyword"}}},
      {"match":"(?<=(^|\\s))(\\d{2})\\b","captures":{"2":{"name":"constant.numeric"}}}]})j",
                            "for (x for(x fo(x\nawait a. await a.  await\n12 a12 (12");
  // The space in "for (" is optional, so both forms style the x and "fo(" does not. An await after
  // a dot and any spaces stays plain. The digits are capture 2, so a rewritten look-behind must
  // keep the numbering of the groups.
  EXPECT_EQ(lines, (Lines{line({{"for (", S::Plain}, {"x", S::Keyword}, {" for(", S::Plain}, {"x", S::Keyword},
                                {" fo(x", S::Plain}}),
                          line({{"await", S::Keyword}, {" a. await a.  await", S::Plain}}),
                          line({{"12", S::Number}, {" a12 (12", S::Plain}})}));
}

TEST(Highlight, EmbeddedPatternsCompile) {
  // The patterns Oniguruma still refuses, even rewritten: by grammar and a
  // part of the pattern.
  struct Known { const char* grammar; const char* part; const char* reason; };
  const Known known[] = {
      {"markdown", "(?<=_\\1)", "a back-reference of varying length inside a look-behind"},
  };
  auto refused = code::refused_patterns();
  for (const auto& r : refused) {
    bool listed = false;
    for (const auto& k : known) listed = listed || (r.grammar == k.grammar && r.pattern.find(k.part) != std::string::npos);
    // The check runs one way: a refused pattern that is not in the list fails with its reason,
    // while a listed one that starts to compile does not.
    EXPECT_TRUE(listed) << r.grammar << ": " << r.reason << ": " << r.pattern;
  }
  std::cout << refused.size() << " embedded patterns refused\n";
}

TEST(Highlight, CaptureWithPatterns) {
  auto lines = with_grammar(R"j({"patterns":[
      {"match":"\"([^\"]*)\"","name":"string.quoted","captures":{"1":{"patterns":[{"match":"\\\\n","name":"constant.character.escape"}]}}}]})j",
                            R"j(a "x\ny")j");
  // The text of capture 1 is searched again with the capture's own patterns. The raw string holds
  // a backslash and an n, not a line end, so that pair is found as an escape inside the string.
  EXPECT_EQ(lines, (Lines{line({{"a ", S::Plain}, {"\"x", S::String}, {"\\n", S::Number}, {"y\"", S::String}})}));
}

TEST(Highlight, FailureGivesPlainLines) {
  // A backtracking pattern inside the block hits the retry limit on the
  // third line; the whole block comes back plain.
  GrammarSet set;
  set.add({"source.t", "t", "T", {}},
          R"j({"patterns":[{"begin":"START","end":"STOP","patterns":[{"match":"(\\w|\\w)+[^\\w\\s]"}]},
              {"match":"a","name":"keyword"}]})j");
  const auto* syntax = set.find_by_scope("source.t");
  const std::string code = "a\nb\nSTART " + std::string(40, 'c') + "\n";
  // Each c can be taken by either branch of the group, so 40 of them give about 2^40 ways to try
  // before the match can fail for want of a closing character.
  EXPECT_FALSE(syntax->highlight(code).has_value());
  EXPECT_EQ(code::highlight_or_plain(syntax, code), plain_code_lines(code));
  // The same syntax still highlights after a failure; the a that was plain in the failed block is
  // a keyword here.
  EXPECT_EQ(code::highlight_or_plain(syntax, "a\nb"), (Lines{line({{"a", S::Keyword}}), line({{"b", S::Plain}})}));

  // A backtracking pattern on a crafted line hits the retry limit.
  bool failed = false;
  with_grammar(R"j({"patterns":[{"match":"(\\w|\\w)+[^\\w\\s]","name":"string"}]})j", std::string(40, 'a'), &failed);
  EXPECT_TRUE(failed);

  // Bad JSON, and blocks beyond the bounds.
  with_grammar("{", "x", &failed);
  EXPECT_TRUE(failed);
  std::string long_line(MAX_HIGHLIGHT_LINE_BYTES + 1, 'x');
  EXPECT_EQ(highlight_code(long_line, "js"), plain_code_lines(long_line));
  std::string many(MAX_HIGHLIGHT_LINES + 1, '\n');
  // One line end beyond the bound. The comparison tells the two paths apart, since a highlighted
  // empty line has no runs and a plain one has a single empty run.
  EXPECT_EQ(highlight_code(many, "js"), plain_code_lines(many));
}

TEST(Highlight, EmbeddedGrammars) {
  const auto& set = code::builtin_grammars();
  ASSERT_GE(set.syntaxes().size(), 40u);
  // Mixes \n and \r\n, holds an empty line and has no final line end, which makes five lines in
  // whatever language it is read.
  const std::string sample = "x = 1 // y\n\"s\" 'c' # z\r\n  if (a) { b(); }\n\n<a href=\"x\">-- end";
  for (const auto* syntax : set.syntaxes()) {
    auto lines = syntax->highlight(sample);
    ASSERT_TRUE(lines.has_value()) << syntax->info().name << ": " << lines.error().display();
    EXPECT_EQ(lines->size(), 5u) << syntax->info().name;
    for (const auto& l : *lines)
      for (const auto& r : l.runs) {
        EXPECT_FALSE(r.text.empty());
        EXPECT_FALSE(r.text.ends_with('\n') || r.text.ends_with('\r')) << syntax->info().name;
      }
    auto empty = syntax->highlight("\n");
    ASSERT_TRUE(empty.has_value());
    // A highlighted empty line has no runs at all, unlike the one from plain_code_lines.
    EXPECT_EQ(*empty, Lines{line({})}) << syntax->info().name;
  }
}

TEST(Highlight, RealGrammars) {
  // Compares the whole text of a run, so it also checks that neighbouring pieces were joined: "hi"
  // with its quotes must be a single string run.
  auto has_run = [](const Lines& lines, std::string_view text, S style) {
    for (const auto& l : lines)
      for (const auto& r : l.runs)
        if (r.text == text && r.style == style) return true;
    return false;
  };
  EXPECT_TRUE(has_run(highlight_code("let s = \"hi\";", "js"), "\"hi\"", S::String));
  EXPECT_TRUE(has_run(highlight_code("x = 1  # note", "python"), "# note", S::Comment));
  EXPECT_TRUE(has_run(highlight_code("int main() { return 0; }", "cpp"), "int", S::Keyword));
  auto diff = highlight_code("--- a\n+++ b\n@@ -1 +1 @@\n-old\n+new\n", "diff");
  ASSERT_EQ(diff.size(), 5u);
  EXPECT_EQ(diff[3].runs.front().style, S::Deleted);
  EXPECT_EQ(diff[4].runs.front().style, S::Inserted);
  const auto& set = code::builtin_grammars();
  for (const char* token : {"TypeScript", "sh", "Golang", "makefile", "c++", "Python", "rs"}) {
    std::string t = language_token(token);
    // A token may be known by name or as a file extension; one of the two lookups has to find it.
    EXPECT_TRUE(set.find_by_token(t) || set.find_by_extension(t)) << token;
  }
  EXPECT_EQ(highlight_code("a\n\nb", "nosuchlanguage"), plain_code_lines("a\n\nb"));
  EXPECT_EQ(highlight_code("a\n\nb", std::nullopt), plain_code_lines("a\n\nb"));
}

TEST(Highlight, CraftedLongLinesRunOutOfBudget) {
  // Lines that take a search every byte or two, each search able to scan the
  // rest of the line: the lines before keep their styles, the crafted line
  // keeps its text, and the block after it is plain.
  struct Case { const char* language; std::string line; };
  // The lines are exactly as long as allowed, so the length check lets them through and the budget
  // has to stop them.
  const Case cases[] = {{"js", std::string(MAX_HIGHLIGHT_LINE_BYTES, ';')},
                        {"ruby", std::string(MAX_HIGHLIGHT_LINE_BYTES, '-')},
                        {"cpp", std::string(MAX_HIGHLIGHT_LINE_BYTES, '(')}};
  for (const auto& c : cases) {
    const std::string code = "x = \"s\";\n" + c.line + "\nx = \"s\";";
    auto lines = guarded([&] { return highlight_code(code, c.language); });
    ASSERT_EQ(lines.size(), 3u) << c.language;
    EXPECT_GT(lines[0].runs.size(), 1u) << c.language;
    // How far the styles reach depends on where the budget ran out, so just the text is compared.
    EXPECT_EQ(joined(lines[1]), c.line) << c.language;
    // The same code as the first line, which had several runs; a single plain run shows that
    // highlighting had stopped.
    EXPECT_EQ(lines[2], line({{"x = \"s\";", S::Plain}})) << c.language;
  }
}

TEST(Highlight, OrdinaryCodeStaysWithinBudget) {
  // Long ordinary blocks, with a few long lines, are highlighted to the end.
  struct Case { const char* language; std::string line; };
  const Case cases[] = {
      {"js", "const total = items.map((item) => item.price * item.count).reduce((a, b) => a + b, 0); // sum"},
      {"cpp", "for (std::size_t i = 0; i < values.size(); ++i) { total += values[i] * weights.at(i); }  // sum"},
      {"python", "total = sum(item.price * item.count for item in items if item.count > 0)  # sum"}};
  for (const auto& c : cases) {
    std::string code;
    for (int i = 0; i < 300; ++i) code += c.line + "\n";
    for (int i = 0; i < 8; ++i) code += c.line + c.line + c.line + c.line + c.line + "\n";
    auto lines = guarded([&] { return highlight_code(code, c.language); });
    // 300 single lines and 8 lines of five copies each.
    ASSERT_EQ(lines.size(), 308u) << c.language;
    // Several runs on the last line show that the budget lasted to the end of the block.
    EXPECT_GT(lines.back().runs.size(), 5u) << c.language;
  }
}

TEST(Highlight, HostileTextNeverCrashes) {
  // A fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 rng(11);
  const std::string_view alphabet = "\"'`/*#<>{}()[]\\$@ \t\r\n=-+abc019\xc3\xa9\xff\x80";
  for (const char* language : {"cpp", "js", "python", "markdown", "html", "sh", "ruby", "php"}) {
    for (int round = 0; round < 20; ++round) {
      std::string code(rng() % 300, ' ');
      // Odd rounds use arbitrary bytes, even rounds quotes, brackets and comment signs likely to
      // open blocks. Both can produce invalid UTF-8, as the alphabet ends in stray bytes.
      for (char& c : code) c = round % 2 ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
      auto lines = highlight_code(code, language);
      for (const auto& l : lines)
        for (const auto& r : l.runs) EXPECT_FALSE(r.text.ends_with('\n'));
    }
  }
}

TEST(Highlight, FirstCallsFromTwoThreads) {
  const std::string code = "fn main() { let x = 1; }\n";
  Lines a, b;
  const GrammarSet* sa = nullptr;
  const GrammarSet* sb = nullptr;
  std::thread t1([&] { sa = &code::builtin_grammars(); a = highlight_code(code, "rust"); });
  std::thread t2([&] { sb = &code::builtin_grammars(); b = highlight_code(code, "rust"); });
  // Both threads must have finished before their results are read here; the joins also make their
  // writes visible to this thread.
  t1.join();
  t2.join();
  // The same address means that both threads were given one shared set and not a copy each.
  EXPECT_EQ(sa, sb);
  EXPECT_EQ(a, b);
  EXPECT_GT(a.front().runs.size(), 1u);
}

TEST(Highlight, DataNoticesShipWithTheProgram) {
  std::string_view notices = code::data_notices();
  for (const char* part : {"emojibase-data", "tm-grammars", "MIT License", "haskell.json", "BSD-3-Clause"})
    EXPECT_NE(notices.find(part), std::string_view::npos) << part;
}
