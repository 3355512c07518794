/*
 * Pins the JSON forms of an upload request, the server's reply to it, and a file preview. Requests
 * are written and compared byte for byte; replies and previews are read, then checked field by
 * field or for a fragment of the error. `upload_started` builds most of the reply bodies, and
 * `error_text` turns a read result into plain text that `HasSubstr` can search.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "velk/proto/media.hpp"
#include "record_test_util.hpp"

// Expected records leave their unset fields out of the designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velk::proto {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Only `url` is wrapped in quotes. `headers` and `expires` are pasted in as raw JSON, so a case
// can put the wrong type there, such as `[]` or `-5`. Nothing is escaped, so `url` must not hold a
// quote or backslash.
std::string upload_started(std::string_view url, std::string_view headers, std::string_view expires = "600") {
  return std::string(R"({"id":"up1","url":")") + std::string(url) + R"(","headers":)" + std::string(headers) +
         R"(,"expires_in":)" + std::string(expires) + "}";
}

TEST(UploadRequest, WritesTheFourKeysAndThePresentOptionalOnes) {
  // A size of 0 is still written, while the unset `channel` and `org` leave no key at all, not
  // even a null.
  UploadRequest empty{.purpose = UploadPurpose::Share, .name = "a \"b\".txt", .mime = "text/plain", .size = 0};
  EXPECT_EQ(empty.to_json(), R"({"purpose":"share","name":"a \"b\".txt","mime":"text/plain","size":0})");
  // The size is 2^64 - 1, the largest 64-bit value. Writing it by way of a double would round it
  // to 18446744073709551616, so the exact digits show that it stays an integer.
  UploadRequest all{.purpose = UploadPurpose::AccountAvatar,
                    .name = "me.png",
                    .mime = "image/png",
                    .size = 18446744073709551615u,
                    .channel = "#dev",
                    .org = "acme"};
  EXPECT_EQ(all.to_json(),
            R"({"purpose":"account_avatar","name":"me.png","mime":"image/png","size":18446744073709551615,)"
            R"("channel":"#dev","org":"acme"})");
  EXPECT_EQ(wire_name(UploadPurpose::Avatar), "avatar");
}

TEST(UploadStarted, ReadsTheHeadersInNameOrderWithTheLaterValueWinning) {
  // `x-amz-acl` comes twice and must end as `public-read`, the later value. The expiry is the
  // largest number that 32 bits hold; the next test refuses the one after it.
  auto r = UploadStarted::from_json(upload_started(
      "https://store.velk.test/up/1?sig=x",
      R"({"x-amz-acl":"private","Content-Type":"image/png","x-amz-acl":"public-read","X-Tab":"a\tb"})",
      "4294967295"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->id, "up1");
  EXPECT_EQ(r->url, "https://store.velk.test/up/1?sig=x");
  EXPECT_EQ(r->expires_in, 4294967295u);
  EXPECT_EQ(r->headers, (std::map<std::string, std::string>{
                            {"Content-Type", "image/png"}, {"X-Tab", "a\tb"}, {"x-amz-acl", "public-read"}}));
  // An empty header object is fine, but leaving the key out is an error, as the first row of the
  // next test shows.
  auto none = UploadStarted::from_json(upload_started("https://s.test/", "{}"));
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_TRUE(none->headers.empty());
}

TEST(UploadStarted, RefusesBadReplies) {
  // The strings are owned because most bodies are temporaries returned by `upload_started`; a view
  // of one would dangle once the table is built.
  struct Case {
    std::string body;
    std::string error;
  };
  // The header rows refuse CR, LF and NUL in a value, since a line break would start another
  // header line. They also refuse names that are empty or hold a space or colon, and names that
  // govern the connection or body length, whether spelled `HOST` or `transfer-encoding`.
  const Case cases[] = {
      {R"({"id":"u","url":"https://s.test/","expires_in":1})", "missing field `headers`"},
      {upload_started("https://s.test/", "{}", "4294967296"), "invalid value"},
      {upload_started("https://s.test/", "{}", "-5"), "invalid value"},
      {upload_started("https://s.test/", "[]"), "invalid type"},
      {upload_started("https://s.test/", R"({"a":1})"), "invalid type"},
      // Where the content goes, and what it carries, is checked.
      {upload_started("http://s.test/", "{}"), "`url`"},
      {upload_started("https:///x", "{}"), "`url`"},
      {upload_started("https://s.test/", R"({"X-A":"v\r\nEvil: 1"})"), "X-A"},
      {upload_started("https://s.test/", R"({"X-A":"v\u0000"})"), "X-A"},
      {upload_started("https://s.test/", R"({"Content-Length":"5"})"), "Content-Length"},
      {upload_started("https://s.test/", R"({"transfer-encoding":"chunked"})"), "transfer-encoding"},
      {upload_started("https://s.test/", R"({"HOST":"evil"})"), "HOST"},
      {upload_started("https://s.test/", R"({"te":"x"})"), "te"},
      {upload_started("https://s.test/", R"({"X A":"v"})"), "X A"},
      {upload_started("https://s.test/", R"({"":"v"})"), "headers"},
      {upload_started("https://s.test/", R"({"X:A":"v"})"), "X:A"},
  };
  for (const Case& c : cases) {
    // A body that is wrongly accepted gives "(read)", which contains none of the expected
    // fragments, so it fails here too.
    EXPECT_THAT(error_text(UploadStarted::from_json(c.body)), HasSubstr(c.error)) << c.body;
  }
  // A header value may be a credential: it never shows in the error.
  EXPECT_THAT(error_text(UploadStarted::from_json(upload_started("https://s.test/", R"({"Auth":"tok-77\n"})"))),
              Not(HasSubstr("tok-77")));
}

TEST(Preview, ReadsBothKindsAndRefusesOthers) {
  auto md = Preview::from_json(R"({"kind":"markdown","language":null,"text":"# a","html":"<h1>a</h1>","truncated":true})");
  ASSERT_TRUE(md) << md.error().display();
  // `language` is left unset in the expected value, so a JSON null must read as no language.
  EXPECT_EQ(*md, (Preview{.kind = PreviewKind::Markdown, .text = "# a", .html = "<h1>a</h1>", .truncated = true}));
  auto text = Preview::from_json(R"({"truncated":false,"html":"","text":"x","kind":"text","language":"rust"})");
  ASSERT_TRUE(text) << text.error().display();
  EXPECT_EQ(text->language, "rust");

  struct Case {
    std::string_view body, error;
  };
  // Kinds match by exact case, so `Text` is unknown. A 0 does not pass for false, and `text` and
  // `truncated` have no default to fall back on.
  const Case cases[] = {
      {R"({"kind":"code","text":"","html":"","truncated":false})",
       "unknown variant \"code\", expected one of `text`, `markdown`"},
      {R"({"kind":"Text","text":"","html":"","truncated":false})", "unknown variant \"Text\""},
      {R"({"kind":"text","text":"","html":"","truncated":0})", "invalid type"},
      {R"({"kind":"text","text":"","html":""})", "missing field `truncated`"},
      {R"({"kind":"text","html":"","truncated":true})", "missing field `text`"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(error_text(Preview::from_json(c.body)), HasSubstr(c.error)) << c.body;
  }
}

}  // namespace
}  // namespace velk::proto
