/*
 * Tests how one line of the daemon's JSON protocol is read into a reply. Each row pairs a line
 * with its whole outcome, the debug form or the error text with its position, and `check` compares
 * the two as strings, so a changed default, field order or wording fails a row. The tables start
 * with a line of every kind and go on to faults, limits, the rules for records, provenance and
 * escaping. Stems shared by several rows are unfinished lines that each row completes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/core/ipc/response.hpp"

namespace velk::core::ipc {
namespace {

struct Row {
  // Mostly raw literals, so a backslash in them belongs to the JSON and is decoded by the reader,
  // not by C++.
  std::string line;
  std::string expected;  // the debug form, or "error: " and the error text
};

// A reply of kind `error` was read successfully and shows as `Error { message: ... }`; only a line
// that couldn't be read gives text starting with `error: `.
std::string outcome(std::string_view line) {
  auto r = read_response(line);
  if (!r) return "error: " + r.error().display();
  return debug_form(*r);
}

// "END" stands for the position of the reply's closing brace, where every
// fault of a payload is reported.
void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    std::string expected = row.expected;
    // Rows whose fault lies elsewhere, such as at the tag or in text after the object, spell out
    // their own column and skip this step.
    if (expected.ends_with(" at END")) {
      // Swaps just the three letters and keeps the ` at ` before them. Columns count bytes from 1,
      // so the line's size is the column of its last byte: `{"kind":"error"}` has 16 bytes and
      // gives column 16. This works only for lines that end in the closing brace, with no blank or
      // newline after it.
      expected.replace(expected.size() - 3, 3, "line 1 column " + std::to_string(row.line.size()));
    }
    EXPECT_EQ(outcome(row.line), expected) << row.line;
  }
}

// Shared by the rows that use an unknown tag. The order of the names is part of the message, so a
// new kind has to be added here in the place where the reader lists it.
const std::string kKinds =
    "expected one of `status`, `repos`, `done`, `channel`, `who`, `messages`, `conversations`, `delivery`, "
    "`direct`, `decided`, `asked`, `queries`, `overlap`, `local-overlap`, `conflict`, `leases`, `error`";
// The same for the values of `why`, which are spelled in lower case on the wire and shown
// capitalised in the debug form, as with `intent` and `Some(Intent)`.
const std::string kWhys =
    "expected one of `overlap`, `direct`, `mention`, `paths`, `intent`, `conflict`, `topic`, `landing`, `channel`, "
    "`decision`";

// Keys left out of a line show what the reader puts in their place: `None` for an optional value,
// an empty list for `watching` and `orgs`, 0 for `protocol`, and an empty map for the `same_lines`
// of a local overlap.
TEST(IpcReply, ReadsOneLineOfEveryKind) {
  // The last rows loosen the layout of the line. With `message` ahead of `kind`, a field met
  // before the tag must still reach the record. An unknown key may hold nested arrays and objects
  // without disturbing the rest. Blanks, tabs and a carriage return may follow the object, while a
  // second object there is refused in the next test.
  check({
      {R"({"kind":"status","connected":true,"server":"s","channels":[]})",
       R"(Status(Status { connected: true, server: "s", nick: None, channels: [], problem: None, watching: [], protocol: 0, version: None, orgs: [] }))"},
      {R"({"kind":"repos","repos":[]})", "Repos { repos: [] }"},
      {R"({"kind":"done"})", "Done"},
      {R"({"kind":"channel","channel":"#c"})", R"(Channel { channel: "#c" })"},
      {R"({"kind":"who","channels":[]})", "Who { channels: [] }"},
      {R"({"kind":"messages","messages":[]})", "Messages { messages: [] }"},
      {R"({"kind":"conversations","targets":["#a"]})", R"(Conversations { targets: ["#a"] })"},
      {R"({"kind":"delivery","channel":"#c","from":"bob","message":{"v":1,"session":"s","event":{"type":"text","body":"hi"}}})",
       R"(Delivery(Delivery { channel: "#c", from: "bob", message: Message { v: 1, session: "s", event: Text { body: "hi" }, app: None, name: None, tool: None }, id: None, time: None, why: None, reply: None, org: None, account: None, decided: None }))"},
      {R"({"kind":"direct","from":"bob","text":"hi"})",
       R"(Direct(Direct { from: "bob", from_session: None, session: None, text: "hi", query: None, answer: None, id: None, why: None, org: None }))"},
      {R"({"kind":"decided","channels":["#c"]})", R"(Decided { channels: ["#c"] })"},
      {R"({"kind":"asked","id":"q1","to":["a","b"]})", R"(Asked { id: "q1", to: ["a", "b"] })"},
      {R"({"kind":"queries","queries":"anyone"})", "Queries { queries: Anyone }"},
      {R"({"kind":"overlap","channel":"#c","nick":"n","paths":["a"]})",
       R"(Overlap(Overlap { channel: "#c", nick: "n", paths: ["a"], why: None }))"},
      {R"({"kind":"local-overlap","channel":"#c","worktrees":[{"path":"/a"},{"path":"/b","branch":"x"}],"paths":[]})",
       R"(LocalOverlap(LocalOverlap { channel: "#c", worktrees: [Worktree { path: "/a", branch: None }, Worktree { path: "/b", branch: Some("x") }], paths: [], same_lines: {}, apart: [], why: None }))"},
      {R"({"kind":"conflict","channel":"#c","nick":"n","branch":"main","worktree":{"path":"/w"},"same_lines":{}})",
       R"(Conflict(Conflict { channel: "#c", nick: "n", branch: "main", worktree: Worktree { path: "/w", branch: None }, same_lines: {}, why: None }))"},
      {R"({"kind":"leases","leases":[]})", "Leases { leases: [] }"},
      {R"({"kind":"error","message":"x"})", R"(Error { message: "x" })"},
      // The tag anywhere; further keys ignored; blanks after the object.
      {R"({"message":"x","kind":"error"})", R"(Error { message: "x" })"},
      {R"({"kind":"done","x":[1,{"a":null}],"y":"z"})", "Done"},
      {R"({"kind":"channel","extra":{"a":[1]},"channel":"#c"})", R"(Channel { channel: "#c" })"},
      {"{\"kind\":\"done\"}\r\n", "Done"},
      {"{\"kind\":\"done\"}  \t \n", "Done"},
  });
}

// Three kinds of position appear here. A tag fault points at the end of the tag's value, a
// duplicate tag at the end of the second key, and a fault of the payload at the closing brace.
TEST(IpcReply, ReportsFaultsWithTheirPosition) {
  // For `{"kind":"Status"}`, 8 bytes lead up to the value and the quoted word takes 8 more, so the
  // fault is at column 16, one before the brace; names are matched with their case. The repeated
  // `kind` ends at column 21: 14 bytes for the first pair, a comma, and 6 for the key. The number
  // 1e400 is refused where it ends, at column 33, since it fails while the JSON is being parsed
  // and not when the field is filled.
  check({
      {R"({"kind":"Status"})", "error: unknown variant \"Status\", " + kKinds + " at line 1 column 16"},
      {R"({"a":1})", "error: missing field `kind` at line 1 column 7"},
      {R"({"kind":"done","kind":"done"})", "error: duplicate field `kind` at line 1 column 21"},
      {R"({"kind":"error"})", "error: missing field `message` at line 1 column 16"},
      {R"({"kind":"repos","repos":null})", "error: invalid type: null, expected a sequence at line 1 column 29"},
      {R"({"kind":"done"} {"kind":"done"})", "error: trailing characters at line 1 column 17"},
      // The tag is judged before the rest of the line is read.
      {R"({"kind":"nope",]]]})", "error: unknown variant \"nope\", " + kKinds + " at line 1 column 14"},
      {R"({"x":[],"kind":7,"y":1})", "error: invalid type: integer `7`, expected variant identifier at line 1 column 16"},
      // A payload fault wins over junk after the object.
      {R"({"kind":"error"} junk)", "error: missing field `message` at line 1 column 16"},
      {R"("x")", "error: invalid type: string, expected internally tagged enum Response at line 1 column 3"},
      {"12 ", "error: invalid type: integer `12`, expected internally tagged enum Response at line 1 column 2"},
      {"[1,2]", "error: invalid type: sequence, expected internally tagged enum Response at line 1 column 5"},
      {R"({"kind":"asked","id":"q"})", "error: missing field `to` at line 1 column 25"},
      {R"({"kind":"queries","queries":"Anyone"})",
       "error: unknown variant \"Anyone\", expected one of `off`, `mine`, `anyone` at line 1 column 37"},
      {R"({"kind":"queries","queries":1})",
       "error: invalid type: integer `1`, expected string or map at line 1 column 30"},
      {R"({"kind":"queries","queries":{"off":null}})",
       "error: invalid type: map, expected a string at line 1 column 41"},
      {"", "error: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at "
           "line 1 column 1"},
      {R"({"kind":"queries","queries":1e400})", "error: number out of range: \"1e400\" at line 1 column 33"},
  });
}

TEST(IpcReply, SyntaxFaultsUseTheLayersText) {
  // An empty line, a blank one, one cut off before its brace, and one with a comma too many. In
  // the last two the tag is already known and valid, yet the broken syntax still decides the
  // outcome.
  for (std::string_view line : {"", "  \n", "{\"kind\":\"done\"", "{\"kind\":\"done\",}"}) {
    auto r = read_response(line);
    ASSERT_FALSE(r.has_value()) << line;
    // Only the start is compared, because the rest of the wording belongs to the JSON layer.
    EXPECT_TRUE(r.error().display().starts_with("syntax error")) << r.error().display();
    // The position must be there all the same, in the form the other faults use.
    EXPECT_NE(r.error().display().find(" at line 1 column "), std::string::npos) << r.error().display();
  }
}

TEST(IpcReply, GivesUpBeyondTheNestingLimit) {
  // The brackets sit under an unknown key, so the limit has to hold for values that are skipped as
  // well. They are never closed: a reader without a limit would go 100,000 levels deep and could
  // run out of stack, and one that reached the end would report a syntax error instead.
  const std::string line = R"({"kind":"done","x":)" + std::string(100'000, '[');
  auto r = read_response(line);
  ASSERT_FALSE(r.has_value());
  // The column is left open, so the test doesn't depend on the exact depth that is allowed.
  EXPECT_TRUE(r.error().display().starts_with("recursion limit exceeded at line 1 column ")) << r.error().display();
}

// Record rules, shown through the records of several replies.
TEST(IpcReply, ReadsRecordsByTheRecordRules) {
  // Holds the tag and a trailing comma, so a row starts with its first key. All of `channel`,
  // `nick` and `paths` are required, while `why` may be missing or null with the same result.
  const std::string ov = R"({"kind":"overlap",)";
  // Stops just before the holder's value, with the lease, the list and the reply still open; after
  // the holder's own brace a row must add `}]}`. It serves to test `until`, which goes up to
  // 18446744073709551615 (2^64 - 1), and `mine`, which takes a boolean and not 1.
  const std::string holder = R"({"kind":"leases","leases":[{"name":"l","holder":)";
  // Has the required fields of a status but no closing brace, so rows begin with a comma. Null and
  // missing differ by field: `nick`, `problem` and `version` accept both, whereas `watching` and
  // `orgs` may be missing but not null. `protocol` takes 4294967295 (2^32 - 1) and refuses one
  // more.
  const std::string status = R"({"kind":"status","connected":true,"server":"s","channels":[])";
  // Numbers are judged by how they are written as well as by value: 1.0 and 1e0 are whole, yet
  // both are refused as floating point. Repeated keys depend on where they stand: a known field of
  // a record given twice is an error even with equal values, while in the `same_lines` map the
  // last value wins, so `src/b` ends as [[4, 5]]. Map keys come out sorted by byte, which puts
  // `Src` before `src/a`. A line range needs exactly two numbers, and a local overlap exactly two
  // worktrees.
  check({
      // Keys in reverse order.
      {R"({"why":"intent","paths":["p"],"nick":"n","channel":"#c","kind":"overlap"})",
       R"(Overlap(Overlap { channel: "#c", nick: "n", paths: ["p"], why: Some(Intent) }))"},
      // Unknown keys with object or array values, twice: skipped.
      {ov + R"("x":{"a":[1]},"channel":"#c","x":[{}],"nick":"n","paths":[]})",
       R"(Overlap(Overlap { channel: "#c", nick: "n", paths: [], why: None }))"},
      // A known key twice, with equal values.
      {ov + R"("channel":"#c","nick":"n","nick":"n","paths":[]})", "error: duplicate field `nick` at END"},
      // A key differing in case is unknown; then the field is missing.
      {ov + R"("channel":"#c","Nick":"n","paths":[]})", "error: missing field `nick` at END"},
      // Two required fields missing: the first declared is named.
      {ov + R"("paths":[]})", "error: missing field `channel` at END"},
      // Null against missing: optional, defaulted, required.
      {ov + R"("channel":"#c","nick":"n","paths":[],"why":null})",
       R"(Overlap(Overlap { channel: "#c", nick: "n", paths: [], why: None }))"},
      {ov + R"("channel":null,"nick":"n","paths":[]})",
       "error: invalid type: null, expected a string at END"},
      {status + R"(,"watching":null})", "error: invalid type: null, expected a sequence at END"},
      {status + R"(,"orgs":null})", "error: invalid type: null, expected a sequence at END"},
      {status + R"(,"nick":null,"problem":null,"version":null,"protocol":7})",
       R"(Status(Status { connected: true, server: "s", nick: None, channels: [], problem: None, watching: [], protocol: 7, version: None, orgs: [] }))"},
      {R"({"kind":"who","channels":[{"channel":"#c","members":[],"claims":null}]})",
       "error: invalid type: null, expected a sequence at END"},
      {R"({"kind":"leases","leases":[{"name":"l","waiting":null}]})",
       "error: invalid type: null, expected a sequence at END"},
      {R"({"kind":"local-overlap","channel":"#c","worktrees":[{"path":"/a"},{"path":"/b"}],"paths":[],"same_lines":null})",
       "error: invalid type: null, expected a map at END"},
      // u32 and u64 ranges.
      {status + R"(,"protocol":4294967295})",
       R"(Status(Status { connected: true, server: "s", nick: None, channels: [], problem: None, watching: [], protocol: 4294967295, version: None, orgs: [] }))"},
      {status + R"(,"protocol":4294967296})",
       "error: invalid value: integer `4294967296`, expected u32 at END"},
      {status + R"(,"protocol":-1})", "error: invalid value: integer `-1`, expected u32 at END"},
      {status + R"(,"protocol":18446744073709551616})",
       "error: invalid value: integer `18446744073709551616`, expected u32 at END"},
      {status + R"(,"protocol":1.0})", "error: invalid type: floating point `1.0`, expected u32 at END"},
      {status + R"(,"protocol":1e0})", "error: invalid type: floating point `1e0`, expected u32 at END"},
      {status + R"(,"protocol":"5"})", "error: invalid type: string, expected u32 at END"},
      {holder + R"({"nick":"n","session":"s","until":18446744073709551615}}]})",
       R"(Leases { leases: [Lease { name: "l", holder: Some(Holder { nick: "n", session: "s", until: 18446744073709551615, mine: false }), waiting: [] }] })"},
      {holder + R"({"nick":"n","session":"s","until":1.5}}]})",
       "error: invalid type: floating point `1.5`, expected u64 at END"},
      {holder + R"({"nick":"n","session":"s","until":1,"mine":1}}]})",
       "error: invalid type: integer `1`, expected a boolean at END"},
      // Pairs and the two worktrees.
      {R"({"kind":"conflict","channel":"#c","nick":"n","branch":"b","worktree":{"path":"/w"},"same_lines":{"a":[[1]]}})",
       "error: invalid length 1, expected a tuple of size 2 at END"},
      {R"({"kind":"conflict","channel":"#c","nick":"n","branch":"b","worktree":{"path":"/w"},"same_lines":{"a":[[1,2,3]]}})",
       "error: invalid length 3, expected a tuple of size 2 at END"},
      {R"({"kind":"conflict","channel":"#c","nick":"n","branch":"b","worktree":{"path":"/w"},"same_lines":{"a":[[-1,2]]}})",
       "error: invalid value: integer `-1`, expected u32 at END"},
      {R"({"kind":"local-overlap","channel":"#c","worktrees":[{"path":"/a"}],"paths":[]})",
       "error: invalid length 1, expected an array of length 2 at END"},
      {R"({"kind":"local-overlap","channel":"#c","worktrees":[{"path":"/a"},{"path":"/b"},{"path":"/c"}],"paths":[]})",
       "error: invalid length 3, expected an array of length 2 at END"},
      // same_lines in byte order, a repeated key keeping its last value.
      {R"({"kind":"conflict","channel":"#c","nick":"n","branch":"b","worktree":{"path":"/w"},"same_lines":{"src/b":[[1,1]],"src/a":[[2,3]],"src/b":[[4,5]],"Src":[]}})",
       R"(Conflict(Conflict { channel: "#c", nick: "n", branch: "b", worktree: Worktree { path: "/w", branch: None }, same_lines: {"Src": [], "src/a": [[2, 3]], "src/b": [[4, 5]]}, why: None }))"},
      // Null entries: allowed in watching only.
      {status + R"(,"watching":["a",null]})",
       R"(Status(Status { connected: true, server: "s", nick: None, channels: [], problem: None, watching: [Some("a"), None], protocol: 0, version: None, orgs: [] }))"},
      {R"({"kind":"status","connected":true,"server":"s","channels":["a",null]})",
       "error: invalid type: null, expected a string at END"},
      // Named expectations of paths and records.
      {R"({"kind":"repos","repos":[{"path":5,"channel":"#c"}]})",
       "error: invalid type: integer `5`, expected path string at END"},
      {status + R"(,"orgs":["acme"]})", "error: invalid type: string, expected struct OrgStatus at END"},
      {R"({"kind":"repos","repos":[{"path":"","channel":"#c","sessions":[{"session":"s"}]}]})",
       R"(Repos { repos: [Repo { path: "", channel: "#c", session: None, sessions: [RepoSession { session: "s", branches: [] }], org: None }] })"},
      // Why.
      {ov + R"("channel":"#c","nick":"n","paths":[],"why":"Mention"})",
       "error: unknown variant \"Mention\", " + kWhys + " at END"},
      {ov + R"("channel":"#c","nick":"n","paths":[],"why":3})",
       "error: invalid type: integer `3`, expected string or map at END"},
  });
}

// The `decided` field is tagged by its own `kind`, inside a record that sits inside a reply tagged
// the same way. Its faults are nevertheless reported at the end of the whole line, as for any
// other field of the payload.
TEST(IpcReply, ReadsDeliveriesAndProvenance) {
  // A complete message inside a delivery that is still open, so a row adds further fields after a
  // comma and then the last brace.
  const std::string d = R"({"kind":"delivery","channel":"#c","from":"b","message":{"v":1,"session":"s","event":{"type":"text","body":"x"}})";
  // The fields between the message and `decided` when none of them is given. It ends right after
  // `decided: `, so a row adds the value and the closing ` })`.
  const std::string tail =
      R"(, id: None, time: None, why: None, reply: None, org: None, account: None, decided: )";
  // Ends with the message, so that the row which sets `time` and `why` can write out the remaining
  // fields itself.
  const std::string head =
      R"(Delivery(Delivery { channel: "#c", from: "b", message: Message { v: 1, session: "s", event: Text { body: "x" }, app: None, name: None, tool: None })";
  // Keys that a provenance doesn't use are ignored, whether plain or nested: `person` on a
  // terminal one, `machine` and `x` on an own one. A relayed one needs its `session` too. `time`
  // is text, so 1700000000 is accepted only in quotes. A message must be an object; an array with
  // the same values in field order is refused. When `direct` lacks both of its required fields,
  // `from` is named, and `text` only once `from` is there.
  check({
      {d + R"(,"decided":{"machine":"m","kind":"terminal","person":"p"}})", head + tail + R"(Some(Terminal { machine: "m" }) }))"},
      {d + R"(,"decided":{"kind":"own","machine":"m","x":[1]}})", head + tail + "Some(Own) })"},
      {d + R"(,"decided":{"kind":"unverified"}})", head + tail + "Some(Unverified) })"},
      {d + R"(,"decided":null})", head + tail + "None })"},
      {d + R"(,"decided":{"kind":"relayed","machine":"m"}})", "error: missing field `session` at END"},
      {d + R"(,"decided":"own"})",
       "error: invalid type: string, expected internally tagged enum Provenance at END"},
      {d + R"(,"decided":{"kind":"Own"}})",
       "error: unknown variant \"Own\", expected one of `own`, `terminal`, `relayed`, `unverified` at END"},
      {d + R"(,"time":1700000000})", "error: invalid type: integer `1700000000`, expected a string at END"},
      {d + R"(,"time":"1700000000","id":null,"why":"mention"})",
       head + R"(, id: None, time: Some("1700000000"), why: Some(Mention), reply: None, org: None, account: None, decided: None }))"},
      {R"({"kind":"delivery","channel":"#c","from":"b","message":{"session":"s","event":{"type":"text","body":"x"}}})",
       "error: missing field `v` at END"},
      {R"({"kind":"delivery","channel":"#c","from":"b","message":null})",
       "error: invalid type: null, expected struct Message at END"},
      {R"({"kind":"delivery","channel":"#c","from":"b","message":[1,"s",{"type":"text","body":"x"}]})",
       "error: invalid type: sequence, expected struct Message at END"},
      {R"({"kind":"delivery","channel":"#c","from":"b","message":{"v":1,"session":"s","event":{"type":"nope"}}})",
       "error: unknown variant \"nope\", expected one of `intent`, `working`, `commit`, `push`, `text`, `query`, "
       "`answer`, `file`, `custom` at END"},
      {R"({"kind":"direct","from":"a","from":"a","text":"t"})", "error: duplicate field `from` at END"},
      {R"({"kind":"direct"})", "error: missing field `from` at END"},
      {R"({"kind":"direct","from":"a"})", "error: missing field `text` at END"},
      {R"({"kind":"messages","messages":[{"channel":"#c","from":"b"}]})",
       "error: missing field `message` at END"},
  });
}

// A reply shows the records it carries in their one debug form: zero-width
// and C1 characters, line separators and free JSON escaped alike.
TEST(IpcReply, ShowsItsRecordsInTheirOneDebugForm) {
  // The escapes are six plain characters each in this raw literal and become real characters only
  // when the JSON is read. Each one sits in a different place: the channel, the session, the free
  // data and the event's text.
  const std::string line =
      R"({"kind":"delivery","channel":"#c\u200b","from":"b","message":{"v":1,"session":"s\u0085",)"
      R"("event":{"type":"custom","kind":"k","data":{"x":"\u2028\u001b"},"text":"t\u202e"}}})";
  auto r = read_response(line);
  ASSERT_TRUE(r) << r.error().display();
  const auto* d = r->get<Response::Delivery>();
  // `get` gives null for a reply of another kind, and the pointer is followed just below.
  ASSERT_NE(d, nullptr);
  // Formatted on its own, apart from the reply, so that the two results can be compared.
  const std::string message = velk::proto::to_debug(d->delivery.message);
  EXPECT_EQ(message,
            R"(Message { v: 1, session: "s\u{85}", event: Custom { kind: "k", data: {"x":"\u{2028}\u001b"}, )"
            R"(text: "t\u{202e}" }, app: None, name: None, tool: None })");
  const std::string shown = debug_form(*r);
  // The message must appear unchanged inside the reply's form, which fails if the reply formats
  // its records by different rules.
  EXPECT_NE(shown.find(message), std::string::npos) << shown;
  // The channel belongs to the delivery and not to the message, so the search above doesn't cover
  // it.
  EXPECT_NE(shown.find(R"(channel: "#c\u{200b}")"), std::string::npos) << shown;
}

// The same field follows two rules. A conflict without `same_lines` is refused, while a local
// overlap without it gets an empty map, though an explicit null is refused there too, as the
// record rules show.
TEST(IpcReply, SameLinesAreRequiredOnlyInConflicts) {
  // The middle row has the map but a worktree without its `path`, and the missing field is named
  // without saying which record it belongs to. In the last row a null `branch` reads the same as
  // the absent one beside it.
  check({
      {R"({"kind":"conflict","channel":"#c","nick":"n","branch":"b","worktree":{"path":"/w"}})",
       "error: missing field `same_lines` at END"},
      {R"({"kind":"conflict","channel":"#c","nick":"n","branch":"b","worktree":{"branch":"x"},"same_lines":{}})",
       "error: missing field `path` at END"},
      {R"({"kind":"local-overlap","channel":"#c","worktrees":[{"path":"/a"},{"path":"/b","branch":null}],"paths":["p"]})",
       R"(LocalOverlap(LocalOverlap { channel: "#c", worktrees: [Worktree { path: "/a", branch: None }, Worktree { path: "/b", branch: None }], paths: ["p"], same_lines: {}, apart: [], why: None }))"},
  });
}

// Longer lines with nested lists and optional fields filled in, compared in full, so that the
// spacing, the brackets and the order of fields are pinned down for the records inside a reply as
// well.
TEST(IpcReply, GoldenDebugForms) {
  check({
      {R"({"kind":"local-overlap","channel":"#c","worktrees":[{"path":"/a","branch":"main"},{"path":"/b"}],"paths":["x","y"],"same_lines":{"x":[[1,2]]},"apart":["y"],"why":"overlap"})",
       R"(LocalOverlap(LocalOverlap { channel: "#c", worktrees: [Worktree { path: "/a", branch: Some("main") }, Worktree { path: "/b", branch: None }], paths: ["x", "y"], same_lines: {"x": [[1, 2]]}, apart: ["y"], why: Some(Overlap) }))"},
      {R"({"kind":"conflict","channel":"#c","nick":"n","branch":"b","worktree":{"path":"/w","branch":"f"},"same_lines":{"a":[[3,3],[7,9]]},"why":"conflict"})",
       R"(Conflict(Conflict { channel: "#c", nick: "n", branch: "b", worktree: Worktree { path: "/w", branch: Some("f") }, same_lines: {"a": [[3, 3], [7, 9]]}, why: Some(Conflict) }))"},
      {R"({"kind":"leases","leases":[{"name":"l","holder":{"nick":"a","session":"s","until":9,"mine":true},"waiting":[{"nick":"b","session":"t","until":10}]}]})",
       R"(Leases { leases: [Lease { name: "l", holder: Some(Holder { nick: "a", session: "s", until: 9, mine: true }), waiting: [Holder { nick: "b", session: "t", until: 10, mine: false }] }] })"},
      {R"({"kind":"who","channels":[{"channel":"#c","org":"o","members":[{"nick":"a","worktree":{"path":"/w"},"session":"s","paths":["p"]}],"claims":[{"nick":"a","session":"s","task":"t","since":5}],"intents":[{"nick":"a","session":"s","summary":"q\"b\\c\nd\u001b","paths":[],"expires":7}],"landings":[{"nick":"a","session":"s","branch":"main","at":8}]}]})",
       R"(Who { channels: [ChannelPresence { channel: "#c", org: Some("o"), members: [Member { nick: "a", worktree: Some(Worktree { path: "/w", branch: None }), name: None, branch: None, session: Some("s"), session_name: None, session_tool: None, paths: ["p"] }], claims: [Claim { nick: "a", session: "s", session_name: None, session_tool: None, task: "t", since: 5 }], intents: [Intent { nick: "a", session: "s", session_name: None, session_tool: None, summary: "q\"b\\c\nd\u{1b}", paths: [], expires: Some(7) }], landings: [Landing { nick: "a", session: "s", branch: "main", subjects: [], paths: [], at: 8 }] }] })"},
      {R"({"kind":"delivery","channel":"#c","from":"b","message":{"v":1,"session":"s","event":{"type":"push","branch":"main","head":"abc","forced":false,"lines":{"f":[[1,4]]}}},"decided":{"kind":"relayed","machine":"m","session":"t"}})",
       R"(Delivery(Delivery { channel: "#c", from: "b", message: Message { v: 1, session: "s", event: Push { branch: "main", head: "abc", forced: false, subjects: [], paths: [], base: None, lines: {"f": [[1, 4]]} }, app: None, name: None, tool: None }, id: None, time: None, why: None, reply: None, org: None, account: None, decided: Some(Relayed { machine: "m", session: "t" }) }))"},
      {R"({"kind":"delivery","channel":"#c","from":"b","message":{"v":1,"session":"s","event":{"type":"file","url":"u","name":"n","mime":"m","size":1,"width":2},"app":"a"}})",
       R"(Delivery(Delivery { channel: "#c", from: "b", message: Message { v: 1, session: "s", event: File(File { url: "u", name: "n", mime: "m", size: 1, width: Some(2), height: None, duration_ms: None }), app: Some("a"), name: None, tool: None }, id: None, time: None, why: None, reply: None, org: None, account: None, decided: None }))"},
      {R"({"kind":"delivery","channel":"#c","from":"b","message":{"v":1,"session":"s","event":{"type":"custom","kind":"k","data":{"b":[1,"\u0000"],"a":null},"text":"t\t"}}})",
       R"(Delivery(Delivery { channel: "#c", from: "b", message: Message { v: 1, session: "s", event: Custom { kind: "k", data: {"b":[1,"\u0000"],"a":null}, text: "t\t" }, app: None, name: None, tool: None }, id: None, time: None, why: None, reply: None, org: None, account: None, decided: None }))"},
  });
}

}  // namespace
}  // namespace velk::core::ipc
