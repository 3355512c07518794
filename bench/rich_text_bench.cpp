// Rich message text: Markdown rendering against cmark-gfm's own parse and
// HTML rendering, and code highlighting against replaying the Oniguruma
// searches it makes.

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <string>

#include "chat/code/hooks.hpp"
#include "velk/chat/code/grammar.hpp"
#include "velk/chat/code/highlight.hpp"
#include "velk/chat/rich/rich_text.hpp"

namespace {

using namespace velk::chat;

// Repeats whole chunks until the text reaches 100,000 bytes, so it ends less than one chunk above
// that. The blank line closing each chunk keeps its last paragraph from running into the next
// copy.
std::string markdown_message() {
  const std::string chunk =
      "Hey @alice, the **release notes** for #ops are at https://example.com/notes and docs.example.org.\n"
      "We moved *most* of the ~~old~~ build to `tools/build`, see (example.com/a/b).\n"
      "\n"
      "> Quoted from @bob: the _deploy_ went fine on cc-ab12cd\n"
      "> and the second line of the quote with www.example.dev\n"
      "\n"
      "- first item with [a link](https://example.com/x)\n"
      "- second item, **bold *and italic*** text\n"
      "  1. nested ordered\n"
      "  2. with #channel and @carol\n"
      "\n"
      "```cpp\nint main() { return 0; }\n```\n"
      "\n"
      "Plain prose follows, with numbers 1.2.3 and files like notes.md and setup.py, nothing to link.\n\n";
  std::string out;
  while (out.size() < 100 * 1000) out += chunk;
  return out;
}

void BM_render_markdown(benchmark::State& state) {
  const std::string text = markdown_message();
  for (auto _ : state) benchmark::DoNotOptimize(render_markdown(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// cmark-gfm's own parse and HTML rendering of the text, as the baseline.
void run_cmark(benchmark::State& state, const std::string& text) {
  // Registration has to come before the lookup, which would otherwise find no strikethrough
  // extension.
  cmark_gfm_core_extensions_ensure_registered();
  cmark_syntax_extension* strike = cmark_find_syntax_extension("strikethrough");
  for (auto _ : state) {
    // Finishing a parser hands over its document, so each iteration makes a new parser and
    // attaches the extension again.
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
    cmark_parser_attach_syntax_extension(parser, strike);
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(parser);
    // The extension list belongs to the parser, so the parser must live until rendering is done.
    // The returned HTML is allocated for the caller, who frees it.
    char* html = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    benchmark::DoNotOptimize(html);
    std::free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_base_render_markdown(benchmark::State& state) { run_cmark(state, markdown_message()); }

// Each "> " opens a quote inside the one before, so a single line asks for a nesting depth of
// about half the byte limit.
void BM_render_nested_quotes(benchmark::State& state) {
  std::string text;
  while (text.size() < MAX_MARKDOWN_BYTES) text += "> ";
  for (auto _ : state) benchmark::DoNotOptimize(render_markdown(text));
}

// Within each six-byte copy, [] and () form an empty link while the ![ before them stays open, so
// unclosed image brackets pile up along the text. Only whole copies that fit are added: a limit of
// 20 would give three copies, 18 bytes.
std::string image_brackets() {
  std::string text;
  while (text.size() + 6 <= MAX_MARKDOWN_BYTES) text += "![[]()";
  return text;
}

void BM_render_image_brackets(benchmark::State& state) {
  const std::string text = image_brackets();
  for (auto _ : state) benchmark::DoNotOptimize(render_markdown(text));
}

void BM_base_render_image_brackets(benchmark::State& state) { run_cmark(state, image_brackets()); }

// Mixes comments, a template, attributes, character literals, and hex and exponent numbers to
// exercise many grammar rules. In a raw string the \n inside quotes is two characters, not a line
// break. The text must end with a newline, since block_of() counts newlines as lines and joins
// copies directly.
const char* const CPP_SAMPLE = R"(#include <vector>
#include <string>

namespace demo {

// A small class with a few members.
template <typename T>
class Buffer final {
 public:
  explicit Buffer(std::size_t n) : data_(n) {}
  [[nodiscard]] std::size_t size() const noexcept { return data_.size(); }
  T& operator[](std::size_t i) { return data_[i]; }

 private:
  std::vector<T> data_;
};

int count_words(const std::string& text) {
  int words = 0;
  bool in_word = false;
  for (char c : text) {
    if (c == ' ' || c == '\n') { in_word = false; }
    else if (!in_word) { in_word = true; ++words; }
  }
  return words * 2 + 0x10 - 3.5e2;  /* mixed */
}

}  // namespace demo
)";

// Adds forms that are harder to tokenise: a regular expression, a template literal with a string
// nested in it, and a BigInt.
const char* const JS_SAMPLE = R"(import { readFile } from 'node:fs/promises';

// Counts the lines of a file.
export async function countLines(path) {
  const text = await readFile(path, 'utf8');
  let lines = 0;
  for (const ch of text) {
    if (ch === '\n') lines += 1;
  }
  return lines;
}

class Cache extends Map {
  constructor(limit = 100) {
    super();
    this.limit = limit;
  }
  put(key, value) {
    if (this.size >= this.limit) this.delete(this.keys().next().value);
    return this.set(key, value);
  }
}

const re = /^[a-z]+\d*$/i;
const tpl = `value: ${1 + 2} and ${"str"}`;
console.log(re.test('abc123'), tpl, null ?? undefined, 42n);
)";

// 10 000 lines, highlighted as five blocks of 2 000 (a block holds at most
// 5 000 lines).
constexpr int LINES = 10000;
// Must divide LINES exactly, because the loops run LINES / BLOCK_LINES blocks and then report
// LINES items.
constexpr int BLOCK_LINES = 2000;

// Repeats the sample while a whole copy still fits, then fills up with a statement valid in both
// languages. The C++ sample has 28 lines, so 71 copies give 1,988 and 12 filler lines complete the
// 2,000. A sample without a newline would make n zero and the first loop endless.
std::string block_of(const char* sample) {
  std::string s(sample);
  int n = 0;
  for (char c : s) n += c == '\n';
  std::string out;
  for (int lines = 0; lines + n <= BLOCK_LINES; lines += n) out += s;
  while (std::count(out.begin(), out.end(), '\n') < BLOCK_LINES) out += "x = 1;\n";
  return out;
}

void run_highlight(benchmark::State& state, const char* sample, const char* language) {
  const std::string block = block_of(sample);
  benchmark::DoNotOptimize(highlight_code(block, language));  // compile the grammar first
  for (auto _ : state)
    for (int i = 0; i < LINES / BLOCK_LINES; ++i) benchmark::DoNotOptimize(highlight_code(block, language));
  state.SetItemsProcessed(state.iterations() * LINES);
}

// Captures the searches made while highlighting one block and then times those searches alone.
// What BM_highlight takes beyond this is the highlighter's own work around them.
void run_replay(benchmark::State& state, const char* sample, const char* language) {
  const std::string block = block_of(sample);
  // An extra run before recording starts, so that compiling the grammar is over by then.
  benchmark::DoNotOptimize(highlight_code(block, language));
  std::vector<code::SearchRecord> records;
  code::record_searches(&records);
  benchmark::DoNotOptimize(highlight_code(block, language));
  // Recording must stop before the timed loop, and before records goes out of scope, because the
  // recorder was given its address.
  code::record_searches(nullptr);
  for (auto _ : state)
    for (int i = 0; i < LINES / BLOCK_LINES; ++i) benchmark::DoNotOptimize(code::replay_searches(records));
  state.SetItemsProcessed(state.iterations() * LINES);
  // Counts the searches of one block; an iteration replays them five times.
  state.counters["searches"] = static_cast<double>(records.size());
}

// Handles the same block without a grammar, as the lower bound for producing code lines.
void run_plain(benchmark::State& state, const char* sample) {
  const std::string block = block_of(sample);
  for (auto _ : state)
    for (int i = 0; i < LINES / BLOCK_LINES; ++i) benchmark::DoNotOptimize(plain_code_lines(block));
  state.SetItemsProcessed(state.iterations() * LINES);
}

// One crafted line of the longest highlighted length, a search every byte.
std::string long_line(char fill) { return std::string(MAX_HIGHLIGHT_LINE_BYTES, fill); }

// The grammar is compiled with a one-character text, so the long line is not processed before
// timing. Throughput is in bytes because the input is a single line.
void run_highlight_long(benchmark::State& state, char fill, const char* language) {
  const std::string line = long_line(fill);
  benchmark::DoNotOptimize(highlight_code("x", language));  // compile the grammar first
  for (auto _ : state) benchmark::DoNotOptimize(highlight_code(line, language));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

// The matching lower bound for one long line, with no language to choose.
void run_plain_long(benchmark::State& state, char fill) {
  const std::string line = long_line(fill);
  for (auto _ : state) benchmark::DoNotOptimize(plain_code_lines(line));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

}  // namespace

BENCHMARK(BM_render_markdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_base_render_markdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_nested_quotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_image_brackets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_base_render_image_brackets)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  struct Lang {
    const char* name;
    const char* sample;
  };
  // These benchmarks are registered at run time so that one loop can name and bind them per
  // language. The lambdas run after the loop has ended, so they copy the pointers, which refer to
  // static strings.
  for (auto [name, sample] : {Lang{"cpp", CPP_SAMPLE}, Lang{"js", JS_SAMPLE}}) {
    std::string n = name;
    benchmark::RegisterBenchmark(("BM_highlight/" + n).c_str(),
                                 [=](benchmark::State& s) { run_highlight(s, sample, name); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_base_highlight/" + n).c_str(),
                                 [=](benchmark::State& s) { run_replay(s, sample, name); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_plain_lines/" + n).c_str(), [=](benchmark::State& s) { run_plain(s, sample); })
        ->Unit(benchmark::kMillisecond);
  }
  struct Long {
    const char* name;
    char fill;
  };
  // Each language gets its own fill character, repeated over the whole line.
  for (auto [name, fill] : {Long{"js", ';'}, Long{"ruby", '-'}, Long{"cpp", '('}}) {
    std::string n = name;
    benchmark::RegisterBenchmark(("BM_highlight_long/" + n).c_str(),
                                 [=](benchmark::State& s) { run_highlight_long(s, fill, name); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_plain_lines_long/" + n).c_str(),
                                 [=](benchmark::State& s) { run_plain_long(s, fill); })
        ->Unit(benchmark::kMicrosecond);
  }
  // highlight appears twice because it has two baselines, the replayed searches and the plain
  // lines. The nested quotes benchmark has no baseline and is left out.
  benchmark::AddCustomContext("velk_pairs",
                              "render_markdown=base_render_markdown,render_image_brackets=base_render_image_brackets,highlight=base_highlight,highlight=plain_lines,"
                              "highlight_long=plain_lines_long");
  // Registration must be complete before the benchmarks are run below, or the ones added in the
  // loops would be missed.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
