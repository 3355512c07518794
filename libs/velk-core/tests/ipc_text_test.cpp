/*
 * Checks the small functions that turn IPC data into readable text or a yes-or-no answer: line
 * ranges per path, the expiry of intents, escaping for logs and error messages. Each is called
 * directly with literal input and needs no connection. The tables favour boundary values, such as
 * the largest integers, reversed ranges and broken UTF-8.
 */
#include <gtest/gtest.h>

#include <limits>

#include "velk/core/ipc/client.hpp"
#include "velk/core/ipc/line_range.hpp"

namespace velk::core::ipc {
namespace {

TEST(IpcLineRange, TellsLinesPerPath) {
  const SameLines map = {
      {"src/app", {{7, 7}}},
      {"src/b", {{12, 15}}},
      {"README", {{3, 3}, {10, 12}}},
      {"lib/x", {}},
      {"two", {{1, 1}, {5, 5}}},
      {"zero", {{0, 0}}},
      {"max", {{4294967295, 4294967295}}},
      {"back", {{9, 2}}},
  };
  const std::vector<std::string> expected = {
      "README lines 3, 10\u201312", "back lines 9\u20132",  "lib/x lines ",   "max line 4294967295",
      "src/app line 7",            "src/b lines 12\u201315", "two lines 1, 5", "zero line 0",
  };
  EXPECT_EQ(same_lines_text(map), expected);
  EXPECT_TRUE(same_lines_text({}).empty());
  // The literal is split because a hex escape takes as many hex digits as follow it; joined,
  // "\x9315" would be read as one escape.
  EXPECT_EQ(line_range_text({12, 15}), "12\xE2\x80\x93" "15");
}

TEST(IpcIntent, ExpiresSaturatingAndLapsesAtItsSecond) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(intent_expiry(100, 30), 130u);
  EXPECT_EQ(intent_expiry(100, max), max);
  EXPECT_EQ(intent_expiry(max, 1), max);

  // An agent's intent: `lasts` from the message's time, else `expires`.
  struct Row {
    std::optional<std::uint64_t> expires, lasts;
    std::uint64_t time;
    std::optional<std::uint64_t> end;
  };
  // Columns are expires, lasts, time and end. With both set, lasts wins: 5 + 10 gives 15, not 7.
  // The sum max - 5 + 5 reaches the maximum exactly, while max - 4 + 5 would wrap to 0 and is held
  // at the maximum.
  for (const Row& r : std::vector<Row>{{{}, {}, 5, {}},
                                       {7, {}, 5, 7},
                                       {7, 10, 5, 15},
                                       {{}, max - 5, 5, max},
                                       {{}, max - 4, 5, max},
                                       {{}, max, max, max}}) {
    EXPECT_EQ(intent_expiry(velk::proto::Event::Intent{"s", {}, r.expires, r.lasts}, r.time), r.end);
  }

  // An intent without an expiry counts at any time. With one, the end is exclusive: 129 still
  // counts and 130 doesn't.
  Intent intent;
  EXPECT_TRUE(intent_counts(intent, max));
  intent.expires = 130;
  EXPECT_TRUE(intent_counts(intent, 129));
  EXPECT_FALSE(intent_counts(intent, 130));
  EXPECT_FALSE(intent_counts(intent, 131));
}

TEST(IpcLogSafe, EscapesControlCharactersWithoutQuoting) {
  // The explicit length keeps the embedded NUL, which would otherwise end the string. Backslashes
  // aren't doubled, so the output can't be turned back into the input. An invalid byte appears as
  // the escaped replacement character.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"plain text", "plain text"},
      {"two\nlines\r", "two\\nlines\\r"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0x", 5), "nul\\0x"},
      {"\x1b[31mred", "\\u{1b}[31mred"},
      {"del\x7f", "del\\u{7f}"},
      {"c1 \xc2\x85 next line", "c1 \\u{85} next line"},
      {"\"quoted\" \\ kept", "\"quoted\" \\ kept"},
      {"é ü 🙂", "é ü 🙂"},
      {"zero\u200bwidth \u202e bidi \u2028", "zero\\u{200b}width \\u{202e} bidi \\u{2028}"},
      {"bad \xff byte", "bad \\u{fffd} byte"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(log_safe(in), out) << in;
}

TEST(IpcError, DisplaysItsFourForms) {
  EXPECT_EQ((IpcError::io(std::make_error_code(std::errc::broken_pipe))).display(), "can't reach vorod: Broken pipe");
  EXPECT_EQ((IpcError{IpcError::Json{"trailing characters at line 1 column 3"}}).display(),
            "unreadable message: trailing characters at line 1 column 3");
  EXPECT_EQ((IpcError{IpcError::Closed{}}).display(), "vorod closed the connection without answering");
  EXPECT_EQ((IpcError{IpcError::Text{"no such session"}}).display(), "no such session");
}

}  // namespace
}  // namespace velk::core::ipc
