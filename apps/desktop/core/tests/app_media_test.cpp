/*
 * These tests cover how the main window fetches and keeps pictures, previews and web replies, with
 * fake jobs in place of the web. A request marks its key as asked, a background job fetches, and
 * the answer comes back over the UI queue, where it is kept only if the record it was asked for is
 * still current. settle() takes a request all the way, while join_background() leaves the answer
 * queued so that a reconnect or switch can come in between. MediaState is also tested alone for
 * its limits, and open_address() for what it refuses and logs.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app_tasks_fixture.hpp"
#include "log_capture.hpp"
#include "velk/desktop/app/open_address.hpp"

namespace velk::desktop {
namespace {

using testing::bytes_of;
using testing::FakeImage;
using testing::line_event;
using testing::TaskFixture;

proto::File file_at(std::string url) {
  proto::File f;
  f.url = std::move(url);
  return f;
}

// Signs in to one organisation, because without a sign-in there may be no media client. `v` points
// at the view the fixture owns.
struct Media : TaskFixture {
  AppView* v = nullptr;
  Media() {
    v = &start_tasks(signed_in({"acme"}));
    register_in_dev();
  }
  template <class E>
  const E* entry(std::string_view key) {
    // Null means either that nothing is stored or that the entry is of another kind, so one check
    // covers both.
    const PictureEntry* e = v->picture(key);
    return e ? std::get_if<E>(&e->value) : nullptr;
  }
};

TEST(Pictures, TenRequestsOneFetch) {
  Media f;
  ASSERT_TRUE(f.v->media_client);
  // All ten come before any answer, so it is the mark for an asked key, not a stored picture, that
  // holds back nine of them.
  for (int i = 0; i < 10; ++i) f.v->request_avatar("bob", std::nullopt);
  f.settle();
  EXPECT_EQ(f.jobs->calls(), (std::vector<std::string>{"avatar bob 72"}));
  EXPECT_TRUE(f.entry<PictureEntry::Still>("avatar:bob"));
  // Now the picture is stored, and asking again still starts no job.
  f.v->request_avatar("bob", std::nullopt);
  f.settle();
  EXPECT_EQ(f.jobs->calls().size(), 1u);
  // A failed fetch is stored and never asked again.
  f.jobs->media_bytes = nullptr;
  // The key carries the width in its query, while the job gets the plain address and the width
  // separately.
  f.v->request_attachment_picture("https://web.test/f.png?w=400", file_at("https://web.test/f.png"), 400);
  f.settle();
  EXPECT_TRUE(f.entry<PictureEntry::Failed>("https://web.test/f.png?w=400"));
  EXPECT_EQ(f.jobs->calls().back(), "file https://web.test/f.png 400");
}

TEST(Pictures, AnAnimationRestsAfterItsPlayTime) {
  Media f;
  f.jobs->media_bytes = bytes_of("anim 100");
  // With an address given, the key is built from the address instead of the nick, and the job
  // fetches that address.
  f.v->request_avatar("bob", "https://web.test/a/bob?v=1");
  f.settle();
  EXPECT_EQ(f.jobs->calls(), (std::vector<std::string>{"at https://web.test/a/bob?v=1"}));
  const std::string key = "avatar:https://web.test/a/bob?v=1";
  ASSERT_TRUE(f.entry<PictureEntry::Animated>(key));
  // Kept now, because the entry no longer holds the animation once it rests.
  const SharedImage animation = f.entry<PictureEntry::Animated>(key)->animation;
  // The limit is 6,000 ms: at 5,999 it still plays, and the one millisecond more below brings it
  // to rest and causes a redraw.
  f.ex.advance(std::chrono::milliseconds(5'999));
  EXPECT_TRUE(f.entry<PictureEntry::Animated>(key));
  const std::size_t redraws = f.sink.redraws;
  f.ex.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(f.entry<PictureEntry::Rested>(key));
  EXPECT_GT(f.sink.redraws, redraws);
  // The frames are handed over once for release, so the second call finds nothing.
  EXPECT_EQ(f.v->take_retired(), (std::vector<SharedImage>{animation}));
  EXPECT_TRUE(f.v->take_retired().empty());
}

TEST(Pictures, ASettleOfStillOrFailedChangesNothing) {
  Media f;
  for (PictureEntry e : {PictureEntry{PictureEntry::Failed{}}, PictureEntry{PictureEntry::Still{std::make_shared<FakeImage>(1)}}}) {
    // The current epoch is passed, so the entry is accepted. Settling is for animations, and on
    // the other kinds it must neither redraw nor retire anything.
    f.v->store_picture(f.v->media.epoch(), "k", e);
    const std::size_t redraws = f.sink.redraws;
    f.v->settle_picture(f.v->media.epoch(), "k");
    EXPECT_EQ(f.sink.redraws, redraws);
    EXPECT_EQ(f.v->picture("k")->value.index(), e.value.index());
    EXPECT_TRUE(f.v->take_retired().empty());
  }
}

TEST(Pictures, NoMediaClientNoTask) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.server_settings());
  v.media_client = nullptr;
  v.request_avatar("bob", std::nullopt);
  v.request_preview(file_at("https://web.test/a.txt"));
  f.settle();
  EXPECT_TRUE(f.jobs->calls().empty());
  // The refused request leaves no mark. A mark would block the picture for good, even after a
  // media client appears.
  EXPECT_FALSE(v.media.asked("avatar:bob"));
}

TEST(Pictures, AResultForAReplacedRecordIsDropped) {
  for (bool reconnect : {true, false}) {
    SCOPED_TRACE(reconnect ? "reconnect" : "switch of organisation");
    TaskFixture f;
    AppView& v = f.start_tasks(f.signed_in({"acme", "beta"}));
    v.request_avatar("alice", std::nullopt);
    v.request_preview(file_at("https://web.test/a.txt"));
    f.ex.join_background();  // the answers wait on the UI queue
    if (reconnect) {
      // Either branch replaces the media record while the answers are still queued, so they arrive
      // for a record that is gone.
      v.connect();
    } else {
      v.switch_organisation(v.other_orgs.begin()->first);
    }
    const std::size_t redraws = f.sink.redraws;
    f.ex.run_ready();
    EXPECT_FALSE(v.picture("avatar:alice"));
    EXPECT_FALSE(v.preview("https://web.test/a.txt"));
    // The new record must not inherit the mark either, or the avatar wouldn't be fetched again.
    EXPECT_FALSE(v.media.asked("avatar:alice"));
    (void)redraws;
  }
}

TEST(Pictures, PreviewsAreStored) {
  Media f;
  f.v->request_preview(file_at("https://web.test/a.txt"));
  f.v->request_preview(file_at("https://web.test/a.txt"));
  f.settle();
  ASSERT_TRUE(f.v->preview("https://web.test/a.txt"));
  // There are two levels here: the outer pointer says whether an answer is stored, and the inner
  // one holds the preview, which may be none.
  EXPECT_EQ((*f.v->preview("https://web.test/a.txt"))->text, "preview of https://web.test/a.txt");
  EXPECT_EQ(f.jobs->calls(), (std::vector<std::string>{"preview https://web.test/a.txt"}));
  EXPECT_TRUE(f.v->media.asked("preview:https://web.test/a.txt"));
}

TEST(Pictures, AnAvatarAddressArrivingWithProfilesAsksAgain) {
  Media f;
  f.v->request_avatar("bob", std::nullopt);
  f.settle();
  f.jobs->profiles_reply = proto::Profiles{{"bob", proto::Profile{"Bob", "3"}}};
  // A new person in the channel is what makes the view ask for profiles again, and the reply now
  // has an avatar for bob.
  f.feed(0, line_event(":carol!u@h JOIN #dev"));
  f.settle();
  const std::string* address = f.v->chat.avatar("bob");
  ASSERT_TRUE(address);
  f.v->request_avatar("bob", *address);
  f.settle();
  // The picture already stored under bob's nick doesn't stop this fetch, because the key now comes
  // from the address.
  EXPECT_EQ(f.jobs->calls().back(), "at " + *address);
}

TEST(MediaState, Bounds) {
  MediaState m(1);
  const auto still = [](std::size_t bytes) { return PictureEntry{PictureEntry::Still{std::make_shared<FakeImage>(bytes)}}; };
  // Fills the record exactly to its limit, with nothing evicted yet.
  for (std::size_t i = 0; i < MediaState::MAX_PICTURES; ++i) {
    ASSERT_TRUE(m.ask(fmt::format("k{}", i)));
    m.store_picture(fmt::format("k{}", i), still(10));
  }
  // Drawing k0 makes k1 the least recently used.
  ASSERT_TRUE(m.picture("k0"));
  m.ask("k256");
  m.store_picture("k256", still(10));
  EXPECT_EQ(m.picture_count(), MediaState::MAX_PICTURES);
  EXPECT_FALSE(m.picture("k1"));
  // Eviction must clear the mark along with the picture. Otherwise the key would count as asked
  // with nothing to show for it.
  EXPECT_FALSE(m.asked("k1"));
  EXPECT_TRUE(m.ask("k1")) << "asked again when drawn";
  EXPECT_TRUE(m.picture("k0"));

  // An evicted animation's frames go to be released.
  MediaState a(2);
  auto anim = std::make_shared<FakeImage>(10);
  a.store_picture("anim", PictureEntry{PictureEntry::Animated{anim, std::make_shared<FakeImage>(10)}});
  // As many new pictures as the limit allows push out the animation, which is the oldest entry.
  for (std::size_t i = 0; i < MediaState::MAX_PICTURES; ++i) a.store_picture(fmt::format("k{}", i), still(1));
  EXPECT_FALSE(a.picture("anim"));
  EXPECT_EQ(a.take_retired(), (std::vector<SharedImage>{anim}));

  // Large frames: the byte bound evicts first.
  MediaState b(3);
  // Four pictures of a quarter each fit within the byte bound. The fifth would exceed it, so b0
  // goes, long before the count limit matters.
  const std::size_t big = MediaState::MAX_PICTURE_BYTES / 4;
  for (int i = 0; i < 5; ++i) b.store_picture(fmt::format("b{}", i), still(big));
  EXPECT_EQ(b.picture_count(), 4u);
  EXPECT_LE(b.picture_bytes(), MediaState::MAX_PICTURE_BYTES);
  EXPECT_FALSE(b.picture("b0"));

  MediaState p(4);
  // Runs one past the limit, so exactly one preview, u0, is evicted.
  for (std::size_t i = 0; i <= MediaState::MAX_PREVIEWS; ++i) {
    p.ask(preview_request(fmt::format("u{}", i)));
    p.store_preview(fmt::format("u{}", i), nullptr);
  }
  EXPECT_EQ(p.preview_count(), MediaState::MAX_PREVIEWS);
  EXPECT_FALSE(p.preview("u0"));
  EXPECT_FALSE(p.asked("preview:u0"));
  ASSERT_TRUE(p.preview("u1"));
  EXPECT_FALSE(*p.preview("u1")) << "stored as none";
}

TEST(WebReplies, ProfilesFollowTheirConnection) {
  TaskFixture f;
  f.jobs->profiles_reply = proto::Profiles{{"bob", proto::Profile{"Bob B", std::nullopt}}};
  AppView& v = f.start_tasks(f.signed_in({"acme", "beta"}));
  const std::string first = *v.current_key;
  f.register_in_dev(f.net.threads.size() - 1);
  // The reply has been fetched but not applied when the organisation changes. It must find its own
  // organisation among the others, not land in the one now shown.
  f.ex.join_background();
  ASSERT_FALSE(f.jobs->profiles_asked.empty());
  v.switch_organisation(v.other_orgs.begin()->first);
  f.ex.run_ready();
  EXPECT_EQ(v.other_orgs.at(first).chat.display_name("bob"), "Bob B");
  EXPECT_NE(v.chat.display_name("bob"), "Bob B");
}

TEST(WebReplies, AReconnectDropsTheProfiles) {
  TaskFixture f;
  f.jobs->profiles_reply = proto::Profiles{{"bob", proto::Profile{"Bob B", std::nullopt}}};
  AppView& v = f.start_tasks(f.signed_in({"acme"}));
  f.register_in_dev();
  f.ex.join_background();
  // The key stays the same but the connection is new, so the queued reply belongs to an earlier
  // generation and is dropped.
  v.connect();
  f.ex.run_ready();
  EXPECT_NE(v.chat.display_name("bob"), "Bob B");
}

TEST(WebReplies, ProfilesFailureIsLogged) {
  TaskFixture f;
  testing::LogCapture log(APP_TARGET);
  f.jobs->profiles_reply = std::unexpected(std::string("the web service said no"));
  f.start_tasks(f.signed_in({"acme"}));
  f.register_in_dev();
  f.settle();
  // The line names the host alone, not the full web address, and appears once.
  EXPECT_EQ(log.count("WARN couldn't ask web.test how people show: the web service said no"), 1u);
}

TEST(WebReplies, RoleAndAdmin) {
  TaskFixture f;
  f.jobs->role_reply = "owner";
  AppView& v = f.start_tasks(f.signed_in({"acme"}));
  f.settle();
  EXPECT_TRUE(v.chat.admin);
  // A failed role call answers "member", and the reply always redraws.
  const std::size_t redraws = f.sink.redraws;
  v.apply_role_reply(v.current_key, v.generation, "member");
  EXPECT_FALSE(v.chat.admin);
  // A generation that isn't the current one leaves the role alone, so "owner" doesn't bring admin
  // back. It still redraws, which is why the count below rises by 2.
  v.apply_role_reply(v.current_key, v.generation + 100, "owner");
  EXPECT_FALSE(v.chat.admin);
  EXPECT_EQ(f.sink.redraws, redraws + 2);

  f.jobs->admin_reply = std::unexpected(std::string("not allowed"));
  v.run_admin_request(chat::AdminRequest{}, "remove bob");
  f.settle();
  // The notice is put together from the caller's words for the action and the error of the reply.
  EXPECT_EQ(v.notice, "Couldn't remove bob: not allowed");
  // Cleared so the last check shows that a success sets no notice of its own.
  v.notice.reset();
  f.jobs->admin_reply = {};
  v.run_admin_request(chat::AdminRequest{}, "remove bob");
  f.settle();
  EXPECT_FALSE(v.notice);
}

TEST(OpenAddress, ChecksByKind) {
  testing::FakeOpener opener;
  testing::LogCapture log(APP_TARGET);
  struct Case {
    AddressKind kind;
    std::string address;
    bool opens;
  };
  // A service address must be https, while one from a message may also be http. A space or any
  // other scheme is refused for messages.
  const std::vector<Case> cases = {
      {AddressKind::Service, "https://web.test/device?code=1", true},
      {AddressKind::Service, "http://web.test/device", false},
      {AddressKind::Message, "http://example.org/a", true},
      {AddressKind::Message, "https://example.org/a b", false},
      {AddressKind::Message, "file:///etc/passwd", false},
      {AddressKind::Message, "javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    opener.opened.clear();
    EXPECT_EQ(open_address(&opener, c.kind, c.address), c.opens);
    EXPECT_EQ(opener.opened.size(), c.opens ? 1u : 0u);
  }
  // The logged form stops before the query and fragment, so "secret" stays out of the log, and the
  // escape byte is written as text so it can't act on a terminal.
  open_address(&opener, AddressKind::Message, "ftp://host/x\x1b[31m?secret=1#frag");
  EXPECT_EQ(log.count("INFO not opening ftp://host/x\\u{1b}[31m"), 1u) << fmt::format("{}", fmt::join(log.lines(), "\n"));
  for (const std::string& l : log.lines()) EXPECT_EQ(l.find("secret"), std::string::npos);
  // The origin drops the user, password, path and query but keeps the port.
  EXPECT_EQ(address_origin("https://user:pw@web.test:8443/x?y"), "https://web.test:8443");
}

}  // namespace
}  // namespace velk::desktop
