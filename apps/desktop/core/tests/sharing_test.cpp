/*
 * Follows shared files from an AppView through the upload jobs to the PRIVMSG lines on a fake
 * connection. A share starts with the chooser's answer or with share_files, its names stand in the
 * view's uploads while it runs, and settle comes before the results are checked. Those are read
 * from the records in jobs->uploads, from the lines a connection thread got and, for a failure,
 * from the notice. A share belongs to the channel and organisation in front when it began, so some
 * tests switch away midway.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app_tasks_fixture.hpp"
#include "velk/desktop/app/sharing.hpp"

namespace velk::desktop {
namespace {

using testing::FakeNet;
using testing::TaskFixture;

// Stands in for the file dialog. It keeps the callback instead of calling it, so a test decides
// when the user picks paths or, with nullopt, cancels. The callback is empty until choose_files
// has run, so click_attach must come before answer is called.
struct FakeChooser final : FileChooser {
  void choose_files(std::string label, std::function<void(std::optional<std::vector<std::string>>)> a) override {
    labels.push_back(std::move(label));
    answer = std::move(a);
  }
  std::vector<std::string> labels;
  std::function<void(std::optional<std::vector<std::string>>)> answer;
};

FileSource path_source(const std::filesystem::path& p) { return FileSource{FileSource::Path{p.string()}}; }

struct Sharing : TaskFixture {
  FakeChooser chooser;
  AppView* v = nullptr;
  explicit Sharing(std::vector<std::string> orgs = {"acme"}) {
    AppPorts ports{ex, net, clock, &sink, &clipboard, store, chat::utc_day};
    ports.jobs = jobs;
    ports.chooser = &chooser;
    view = AppView::create(std::move(ports), signed_in(orgs), std::nullopt, hooks);
    ex.run_ready();
    v = view.get();
    for (std::size_t i = 0; i < orgs.size(); ++i) register_in_dev(i);
    v->open("#dev");
    // Moves the lines sent during set-up into the log, so that a later posts() starts after them.
    // This covers the last thread only.
    current().sent();
  }
  FakeNet::Thread& current() { return *net.threads.back(); }
  // The temporary stream closes at the end of its statement, so the text is written before the
  // path is returned. A name used twice overwrites the earlier file. The default text gives the 5
  // in records such as "a.txt 5 #dev".
  std::filesystem::path file(std::string name, std::string text = "hello") {
    std::filesystem::path p = home.path() / name;
    std::ofstream(p) << text;
    return p;
  }
  // PRIVMSG lines a thread got since the last look.
  static std::vector<std::string> posts(FakeNet::Thread& t) {
    std::vector<std::string> out;
    // sent() returns the log with the new lines at its end, so the size has to be taken before
    // that call; taken after it, the slice would be empty. Lines are cut at " :", which leaves
    // "PRIVMSG #dev" without the message text.
    const std::size_t seen = t.log.size();
    const std::vector<std::string> all = t.sent();
    for (const std::string& l : std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end()))
      if (l.find("PRIVMSG") != std::string::npos) out.push_back(l.substr(0, l.find(" :")));
    return out;
  }
};

TEST(FileDisplayName, Table) {
  struct Case {
    FileSource source;
    std::string want;
  };
  const Case cases[] = {
      {FileSource{FileSource::Bytes{{1, 2}, "pasted.png"}}, "pasted.png"},
      {FileSource{FileSource::Path{"/tmp/a/report.pdf"}}, "report.pdf"},
      {FileSource{FileSource::Path{"/tmp/a/dir/"}}, "dir"},
      {FileSource{FileSource::Path{"/tmp/caf\xe9.txt"}}, "caf\xef\xbf\xbd.txt"},
      {FileSource{FileSource::Path{"/"}}, "/"},
      {FileSource{FileSource::Path{"a/.."}}, "a/.."},
  };
  // A trailing slash is ignored, while "/" and "a/.." have no usable last name and stay whole. The
  // lone byte e9 is not valid UTF-8 and becomes U+FFFD, the bytes ef bf bd.
  for (const Case& c : cases) EXPECT_EQ(file_display_name(c.source), c.want);
}

TEST(Sharing, ThreeChosenFilesArePostedWhereTheShareBegan) {
  Sharing f;
  f.v->click_attach();
  ASSERT_EQ(f.chooser.labels, (std::vector<std::string>{"Share"}));
  {
    // The uploads wait on the fake's lock, so none ends before the look.
    std::unique_lock hold(f.jobs->mutex);
    // The third file overwrites the first before the answer is delivered. "hello" and "again" both
    // have 5 bytes, so both records read "a.txt 5 #dev"; the repeated name is not merged.
    f.chooser.answer(std::vector<std::string>{f.file("a.txt").string(), f.file("b.txt", "bb").string(),
                                              f.file("a.txt", "again").string()});
    f.ex.run_ready();
    EXPECT_EQ(f.v->uploads, (std::vector<std::string>{"a.txt", "b.txt", "a.txt"}));
  }
  // The user moves on before the uploads end.
  f.v->open("bob");
  f.settle();
  EXPECT_TRUE(f.v->uploads.empty());
  EXPECT_FALSE(f.v->notice);
  std::vector<std::string> uploads = f.jobs->uploads;
  std::ranges::sort(uploads);
  EXPECT_EQ(uploads, (std::vector<std::string>{"a.txt 5 #dev", "a.txt 5 #dev", "b.txt 2 #dev"}));
  EXPECT_EQ(f.posts(f.current()), (std::vector<std::string>(3, "PRIVMSG #dev")));
}

TEST(Sharing, ACancelledChooserSharesNothing) {
  Sharing f;
  f.v->click_attach();
  f.chooser.answer(std::nullopt);
  f.ex.run_ready();
  f.settle();
  EXPECT_TRUE(f.v->uploads.empty());
  EXPECT_TRUE(f.jobs->uploads.empty());
}

TEST(Sharing, UnreadablePathsGiveTheNoticeWithoutBlocking) {
  Sharing f;
  // Opening a pipe for reading normally waits for a writer, and none ever comes here. /dev/zero in
  // the table below has no end, so reading it whole would never finish.
  const std::filesystem::path fifo = f.home.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::filesystem::path path;
    std::string notice;
  };
  const Case cases[] = {
      {f.home.path() / "gone.txt", "Couldn't share gone.txt: No such file or directory (os error 2)"},
      {"/dev/zero", "Couldn't share zero: not a regular file"},
      {fifo, "Couldn't share pipe: not a regular file"},
      {f.home.path(), "Couldn't share " + f.home.path().filename().string() + ": not a regular file"},
  };
  for (const Case& c : cases) {
    f.v->share_files({path_source(c.path)});
    f.settle();
    EXPECT_EQ(f.v->notice, c.notice);
    EXPECT_TRUE(f.v->uploads.empty());
  }
  EXPECT_TRUE(f.jobs->uploads.empty());
}

TEST(Sharing, AFileAboveTheCapIsNotRead) {
  Sharing f;
  const std::filesystem::path big = f.file("big.bin");
  // One byte past the cap is the smallest size that has to be refused.
  std::filesystem::resize_file(big, max_upload_bytes + 1);
  f.v->share_files({path_source(big)});
  f.settle();
  EXPECT_EQ(f.v->notice, "Couldn't share big.bin: the file is larger than 256 MiB");
}

TEST(Sharing, PathsThenPastedBytesGoOutTogether) {
  Sharing f;
  f.v->share_files({path_source(f.file("one.txt")), path_source(f.file("two.txt")),
                    FileSource{FileSource::Bytes{{1, 2, 3}, "pasted.png"}}});
  // The names are listed as soon as share_files returns, in the order given. The records are
  // sorted further down, so the order in which uploads end doesn't matter.
  EXPECT_EQ(f.v->uploads, (std::vector<std::string>{"one.txt", "two.txt", "pasted.png"}));
  f.settle();
  std::vector<std::string> uploads = f.jobs->uploads;
  std::ranges::sort(uploads);
  EXPECT_EQ(uploads, (std::vector<std::string>{"one.txt 5 #dev", "pasted.png 3 #dev", "two.txt 5 #dev"}));
}

TEST(Sharing, AnUploadGoesToTheOrganisationOfItsShare) {
  Sharing f({"acme", "beta"});
  AppView& v = *f.v;
  const std::string first = *v.current_key;
  FakeNet::Thread& first_thread = f.current();
  FakeNet::Thread& other_thread = *f.net.threads.front();
  // The constructor drained only the last thread. The result is dropped here because the call just
  // marks the other thread's lines as seen.
  f.posts(other_thread);
  v.share_files({path_source(f.file("a.txt"))});
  // Both organisations have a #dev, so the channel name can't tell them apart; only the thread
  // that got the line can.
  v.switch_organisation(v.other_orgs.begin()->first);
  f.settle();
  EXPECT_FALSE(v.notice);
  EXPECT_EQ(f.posts(first_thread), (std::vector<std::string>{"PRIVMSG #dev"}));
  EXPECT_TRUE(f.posts(other_thread).empty());

  // Back to the first, and out of the second while its upload runs.
  const std::string second = *v.current_key;
  v.share_files({path_source(f.file("b.txt"))});
  v.switch_organisation(first);
  // The share of b.txt began in the second organisation, so closing that connection leaves it no
  // target. The notice still shows with the first organisation in front.
  v.sign_out(second);
  f.settle();
  EXPECT_EQ(v.notice, "Couldn't share b.txt: the connection it was meant for has closed");
  // The line for a.txt was taken by the earlier posts() call, so anything found here would be
  // b.txt sent to the wrong organisation.
  EXPECT_TRUE(f.posts(first_thread).empty());
}

}  // namespace
}  // namespace velk::desktop
