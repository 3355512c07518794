// A file dropped on the window goes up to the web service, a loopback HTTPS
// server with a throw-away CA, while the status line names it; then the
// posted file goes into the conversation.

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QQuickStyle>
#include <QTest>

#include <atomic>
#include <thread>

#include "frame_fixture.hpp"
#include "support/web_fixture.hpp"
#include "velk/desktop/media.hpp"

using namespace velk::desktop;
using velk::core::testing::HttpReply;
using velk::core::testing::HttpRequest;
using velk::test::FrameFixture;

class UiShareDropTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void a_dropped_file_shows_sharing_then_is_posted() {
    velk::core::testing::WebFixture web;
    // The service holds the upload until the test has seen its status.
    std::atomic<bool> release = false;
    web.web.set_handler([&](const HttpRequest& r) {
      if (r.target == "/api/media") {
        for (int i = 0; i < 400 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return HttpReply{200, "{\"id\":\"u9\",\"url\":\"" + web.other_url("/put") + "\",\"headers\":{},\"expires_in\":60}"};
      }
      return HttpReply{200, "{\"url\":\"https://web.test/f/u9\",\"name\":\"notes.txt\",\"mime\":\"text/plain\",\"size\":5}"};
    });

    FrameFixture f;
    f.jobs = web_jobs();
    QVERIFY(f.launch());
    // The sign-in's service at the test server, trusting its CA.
    SignIn acme = f.view().settings.identity.signin.front();
    acme.web = web.web.base_url() + "/";
    f.view().media_client = media_http_client(acme, "pass-acme", web.options());
    QVERIFY(f.view().media_client);

    QFile file(f.home.home() + "/notes.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    QQuickItem* pane = f.item("conversation-pane");
    const QPoint at = pane->mapToScene({pane->width() / 2, pane->height() / 2}).toPoint();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file.fileName())});
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f.window(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f.window(), &drop);

    QQuickItem* status = f.item("typing");
    QTRY_COMPARE(status->property("text").toString(), QString("Sharing notes.txt\u2026"));
    QVERIFY(status->isVisible());
    velk::test::grab(f.window(), "share_drop");
    release = true;

    QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QString(), 20000);
    QCOMPARE(f.item("send-error")->isVisible(), false);
    const std::vector<std::string> sent = f.net.threads[f.acme()]->sent();
    const auto post = std::find_if(sent.begin(), sent.end(), [](const std::string& l) {
      return l.find("PRIVMSG #general") != std::string::npos && l.find("https://web.test/f/u9") != std::string::npos;
    });
    QVERIFY2(post != sent.end(), "the posted file");
    const auto requests = web.web.requests();
    QVERIFY(!requests.empty());
    QCOMPARE(requests.front().body,
             std::string("{\"purpose\":\"share\",\"name\":\"notes.txt\",\"mime\":\"text/plain\",\"size\":5,"
                         "\"channel\":\"#general\"}"));
    QCOMPARE(web.other.requests().size(), std::size_t(1));
    QCOMPARE(web.other.requests().front().body, std::string("hello"));
    // The own copy of the post is the conversation's newest message.
    const velk::chat::ChatMessage& last = f.view().chat.conversation("#general")->messages.back();
    QVERIFY(last.kind.agent() != nullptr);
  }
};

QTEST_MAIN(UiShareDropTest)
#include "share_drop_test.moc"
