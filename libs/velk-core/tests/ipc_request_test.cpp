/*
 * Pins the exact JSON text that write_request produces for each kind of request, and how it
 * refuses paths that aren't UTF-8. A table of requests goes through one helper, which wraps each
 * in a RequestEnvelope and writes it into a fresh string for comparison with the expected line.
 * Whole strings are compared, so key order, spacing and left-out keys all count as part of the
 * wire format. Smaller tests cover the envelope's ownership of the organisation and the text shown
 * for each query mode.
 */
#include <gtest/gtest.h>

#include "velk/core/ipc/request.hpp"

namespace velk::core::ipc {
namespace {

namespace json = proto::json;
using R = Request;

// Both views in a row point at storage the row doesn't own. The table fills them from string
// literals, which last for the whole program; a view of a temporary string would dangle by the
// time the loop reads it.
struct Row {
  Request request;
  std::optional<std::string_view> organisation;
  std::string_view line;
};

// A failed write is recorded without stopping the test, and whatever the buffer holds is returned,
// so the caller's comparison still runs. The streamed error is evaluated only when the check
// fails, which is why error() isn't reached on success.
std::string written(const Request& request, std::optional<std::string_view> organisation = std::nullopt) {
  std::string out;
  auto status = write_request(RequestEnvelope(request, organisation), out);
  EXPECT_TRUE(status.has_value()) << status.error().display();
  return out;
}

// The expected lines show which values are left out and which are written though empty. An empty
// branches or "for" list has no key, yet an empty paths list is written as []. Unset optionals
// vanish, while org false, remove false and seconds 0 stay. For emit, a default json::Value drops
// "data", but false, 0, [] and {} are kept as real data.
TEST(IpcRequest, WritesEveryOperation) {
  const Scope topic{Scope::Topic{"t", true}};
  const std::vector<Row> rows = {
      {{R::Status{}}, {}, R"({"v":1,"op":"status"})"},
      {{R::Status{}}, "acme", R"({"v":1,"organisation":"acme","op":"status"})"},
      {{R::RepoAdd{"/r", "s", {"main", "dev"}}}, {}, R"({"v":1,"op":"repo-add","path":"/r","session":"s","branches":["main","dev"]})"},
      {{R::RepoAdd{"/r", {}, {}}}, {}, R"({"v":1,"op":"repo-add","path":"/r"})"},
      {{R::RepoRemove{"/r"}}, {}, R"({"v":1,"op":"repo-remove","path":"/r"})"},
      {{R::RepoList{}}, {}, R"({"v":1,"op":"repo-list"})"},
      {{R::Post{"/r", "s", "hi", topic, "app"}}, {},
       R"({"v":1,"op":"post","repo":"/r","session":"s","text":"hi","to":{"kind":"topic","name":"t","org":true},"app":"app"})"},
      {{R::Post{"/r", "s", "hi", {Scope::Branch{}}, {}}}, {},
       R"({"v":1,"op":"post","repo":"/r","session":"s","text":"hi","to":{"kind":"branch"}})"},
      {{R::Dm{"s", "hi", "bob"}}, {}, R"({"v":1,"op":"dm","session":"s","text":"hi","to":"bob"})"},
      {{R::Ask{"s", "bob", "q?"}}, {}, R"({"v":1,"op":"ask","session":"s","to":"bob","text":"q?"})"},
      {{R::Decide{"/r", "s", "qu", "ab", "l", {"a", "b"}}}, {},
       R"({"v":1,"op":"decide","repo":"/r","session":"s","quote":"qu","about":"ab","link":"l","for":["a","b"]})"},
      {{R::Decide{"/r", {}, "qu", "ab", {}, {}}}, {}, R"({"v":1,"op":"decide","repo":"/r","quote":"qu","about":"ab"})"},
      {{R::Reply{"s", "q1", "yes"}}, {}, R"({"v":1,"op":"reply","session":"s","query":"q1","text":"yes"})"},
      {{R::Queries{}}, {}, R"({"v":1,"op":"queries"})"},
      {{R::Queries{QueryMode::Off}}, {}, R"({"v":1,"op":"queries","set":"off"})"},
      {{R::Queries{QueryMode::Mine}}, {}, R"({"v":1,"op":"queries","set":"mine"})"},
      {{R::Queries{QueryMode::Anyone}}, {}, R"({"v":1,"op":"queries","set":"anyone"})"},
      {{R::Emit{"/r", "s", "k", json::Value(), "t", {Scope::Repo{}}, {}}}, {},
       R"({"v":1,"op":"emit","repo":"/r","session":"s","kind":"k","text":"t","to":{"kind":"repo"}})"},
      {{R::Emit{"/r", "s", "k", json::Value(false), "t", {Scope::Org{}}, "a"}}, {},
       R"({"v":1,"op":"emit","repo":"/r","session":"s","kind":"k","data":false,"text":"t","to":{"kind":"org"},"app":"a"})"},
      {{R::Emit{"/r", "s", "k", json::Value(std::uint64_t{0}), "t", {Scope::Repo{}}, {}}}, {},
       R"({"v":1,"op":"emit","repo":"/r","session":"s","kind":"k","data":0,"text":"t","to":{"kind":"repo"}})"},
      {{R::Emit{"/r", "s", "k", json::Value(""), "t", {Scope::Repo{}}, {}}}, {},
       R"({"v":1,"op":"emit","repo":"/r","session":"s","kind":"k","data":"","text":"t","to":{"kind":"repo"}})"},
      {{R::Emit{"/r", "s", "k", json::Value(json::Array{}), "t", {Scope::Repo{}}, {}}}, {},
       R"({"v":1,"op":"emit","repo":"/r","session":"s","kind":"k","data":[],"text":"t","to":{"kind":"repo"}})"},
      {{R::Emit{"/r", "s", "k", json::Value(json::Object{{"b", 1u}, {"a", 2u}}), "t", {Scope::Repo{}}, {}}}, {},
       R"({"v":1,"op":"emit","repo":"/r","session":"s","kind":"k","data":{"b":1,"a":2},"text":"t","to":{"kind":"repo"}})"},
      {{R::Emit{"/r", "s", "k", json::Value(json::Object{}), "t", {Scope::Repo{}}, {}}}, {},
       R"({"v":1,"op":"emit","repo":"/r","session":"s","kind":"k","data":{},"text":"t","to":{"kind":"repo"}})"},
      {{R::Intend{"/r", "s", "sum", {}, 60}}, {}, R"({"v":1,"op":"intend","repo":"/r","session":"s","summary":"sum","paths":[],"seconds":60})"},
      {{R::Intend{"/r", "s", "sum", {"a", "b"}, 0}}, {},
       R"({"v":1,"op":"intend","repo":"/r","session":"s","summary":"sum","paths":["a","b"],"seconds":0})"},
      {{R::React{"/r", "s", "m1", "l", "bob", "👍", true}}, {},
       R"({"v":1,"op":"react","repo":"/r","session":"s","message":"m1","last":"l","to":"bob","emoji":"👍","remove":true})"},
      {{R::React{"/r", "s", {}, {}, {}, "x", false}}, {}, R"({"v":1,"op":"react","repo":"/r","session":"s","emoji":"x","remove":false})"},
      {{R::Typing{"/r", "s", "#c", 5}}, {}, R"({"v":1,"op":"typing","repo":"/r","session":"s","to":"#c","seconds":5})"},
      {{R::Join{"/r", "t", false, "s"}}, {}, R"({"v":1,"op":"join","repo":"/r","topic":"t","org":false,"session":"s"})"},
      {{R::Name{"s", "n", "tl"}}, {}, R"({"v":1,"op":"name","session":"s","name":"n","tool":"tl"})"},
      {{R::Name{"s", {}, {}}}, {}, R"({"v":1,"op":"name","session":"s"})"},
      {{R::Leave{"/r", "t", true, {}}}, {}, R"({"v":1,"op":"leave","repo":"/r","topic":"t","org":true})"},
      {{R::Who{}}, {}, R"({"v":1,"op":"who"})"},
      {{R::Read{"#c", 18446744073709551615u}}, {}, R"({"v":1,"op":"read","target":"#c","limit":18446744073709551615})"},
      {{R::Conversations{3600}}, {}, R"({"v":1,"op":"conversations","seconds":3600})"},
      {{R::Trim{"#c", "i", "spam"}}, {}, R"({"v":1,"op":"trim","target":"#c","id":"i","reason":"spam"})"},
      {{R::Watch{}}, {}, R"({"v":1,"op":"watch"})"},
      {{R::Watch{"s"}}, {}, R"({"v":1,"op":"watch","session":"s"})"},
      {{R::Stop{}}, {}, R"({"v":1,"op":"stop"})"},
      {{R::Restart{}}, {}, R"({"v":1,"op":"restart"})"},
      {{R::Lease{"n", "s", 30}}, {}, R"({"v":1,"op":"lease","name":"n","session":"s","seconds":30})"},
      {{R::Lease{"n", "s", {}}}, {}, R"({"v":1,"op":"lease","name":"n","session":"s"})"},
      {{R::LeaseRelease{"n", "s"}}, {}, R"({"v":1,"op":"lease-release","name":"n","session":"s"})"},
      {{R::Leases{}}, {}, R"({"v":1,"op":"leases"})"},
      {{R::Dm{"s", "a\"b\\c\nd\te\x01", {}}}, {}, R"({"v":1,"op":"dm","session":"s","text":"a\"b\\c\nd\te\u0001"})"},
  };
  // One flag for each operation name, indexed by the variant's alternative number. This relies on
  // OPERATION_NAMES having an entry for each alternative, in the same order as the variant;
  // otherwise a wrong name is reported or the index runs past the end.
  std::vector<bool> seen(OPERATION_NAMES.size(), false);
  for (const Row& row : rows) {
    seen[row.request.value.index()] = true;
    EXPECT_EQ(written(row.request, row.organisation), row.line);
  }
  // An operation added to the name table without a row above fails here, and the message gives its
  // name.
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << OPERATION_NAMES[i];
}

// Each request is malformed in a different way: 0xff never occurs in UTF-8, 0xc3 at the end is a
// lead byte with no continuation, and 0x80 is a continuation with no lead. The second request puts
// the bad path after a good one, so checking just the first element of the list wouldn't be
// enough.
TEST(IpcRequest, RefusesPathsThatAreNotUtf8AndLeavesTheBuffer) {
  const std::vector<Request> requests = {
      {R::RepoAdd{"/r\xff", {}, {}}},
      {R::Intend{"/r", "s", "sum", {"ok", "bad\xc3"}, 1}},
      {R::Join{"\x80", "t", false, {}}},
  };
  for (const Request& request : requests) {
    // Starting with text in the buffer makes a partial write visible: a refusal must leave earlier
    // content as it was, with no half-written JSON appended.
    std::string out = "kept";
    auto status = write_request(RequestEnvelope(request), out);
    // This has to stop the test, since the next line reads error(), which needs a failed status.
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().display(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(out, "kept");
  }
}

TEST(IpcRequest, EnvelopeOwnsTheOrganisation) {
  const Request request{R::Status{}};
  std::string org = "acme";
  RequestEnvelope envelope(request, org);
  // Changing the source after construction tells a copy from a view. A stored view would refer to
  // a buffer that this assignment rewrites or replaces, and the envelope would no longer read
  // "acme".
  org = "changed";
  EXPECT_EQ(envelope.v, IPC_PROTOCOL);
  EXPECT_EQ(envelope.organisation, "acme");
}

TEST(IpcRequest, DescribesQueryModes) {
  EXPECT_EQ(describe(QueryMode::Off), "queries to this machine's agents: off");
  EXPECT_EQ(describe(QueryMode::Mine), "queries to this machine's agents: mine");
  // Only the start and end of the warning are pinned, so its middle can be reworded without
  // touching the test.
  const std::string anyone = describe(QueryMode::Anyone);
  EXPECT_TRUE(anyone.starts_with("queries to this machine's agents: anyone\nwarning: Anyone in any organisation"));
  EXPECT_TRUE(anyone.ends_with("Choose \"mine\" unless you trust everyone in those organisations."));
  // Exactly one newline means two lines: the state, then the whole warning. As the text ends with
  // the advice sentence, there is no trailing newline for a caller to strip.
  EXPECT_EQ(std::count(anyone.begin(), anyone.end(), '\n'), 1);
}

}  // namespace
}  // namespace velk::core::ipc
