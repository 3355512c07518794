// The sign-in from the settings window under the offscreen platform: the
// web service is a local HTTPS server, the signed-in organisation's server
// an in-process IRC server, and the browser a handler of the desktop
// services that records what it is asked to open.

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/app_view_model.hpp"
#include "fake_store.hpp"
#include "launch.hpp"
#include "loopback_jobs.hpp"
#include "support/browser.hpp"
#include "support/harness.hpp"
#include "support/scripted_server.hpp"
#include "support/view_fixture.hpp"
#include "support/web_fixture.hpp"

using namespace velk::desktop;
using velk::core::testing::HttpReply;
using velk::core::testing::HttpRequest;
using velk::test::Browser;
using velk::test::shown;
using velk::test::TempHome;

namespace {

// The answer to the login request in both tests. Its id has to match the path the handlers serve,
// /api/cli/login/POLL-77, and the first test looks for its code and url word for word in the
// window.
constexpr const char* STARTED =
    R"({"id":"POLL-77","code":"MNPQ-2468","url":"https://127.0.0.1/device/confirm?code=MNPQ-2468","expires_in":600,"interval":5})";

// A gate the server's handler waits at until the test opens it.
struct Gate {
  // Can be set once per gate; a second set_value would throw std::future_error.
  std::promise<void> open;
  // Initialised from open, so it must stay declared after it. A shared future can be waited on
  // repeatedly, so once the gate is open every later request passes at once.
  std::shared_future<void> opened = open.get_future().share();
  // Bounded, so a test that fails before opening the gate does not hold the server's handler for
  // good; after 20 seconds the handler goes on and answers anyway.
  void wait() const { opened.wait_for(std::chrono::seconds(20)); }
};

}  // namespace

class UiSignInFlowTest : public QObject {
  Q_OBJECT

  // The client on a fresh home, its jobs against the local web service.
  struct Client {
    // Declared before the shell and so destroyed after it: the folder outlives the program that
    // uses it.
    TempHome home;
    std::unique_ptr<ui::Shell> shell;
    // Null until the shell has called the root view callback; launch() counts a null as a failure.
    ui::AppViewModel* model = nullptr;

    // Call this before any other member, since window() dereferences the shell made here. The
    // callback captures this, so the client must stay where it is.
    bool launch(const velk::core::testing::WebFixture& web) {
      // TempHome only names the home folder, so it is created here.
      if (!QDir().mkpath(home.home())) return false;
      LaunchInputs inputs;
      inputs.settings = fallback_settings(home.home().toStdString());
      inputs.settings.user = "ada";
      auto jobs = std::make_shared<testing::LoopbackJobs>();
      jobs->web = web.options();
      ui::LaunchOptions options;
      // Settings and jobs are captured by copy because inputs is moved into the shell below,
      // before launch() runs this callback.
      options.root_view = [this, s = inputs.settings, jobs](QQuickWindow& window, ui::Shell& context) -> QQuickItem* {
        model = new ui::AppViewModel(s, std::nullopt, window, context,
                                     {nullptr, std::make_shared<velk::testing::FakeStore>(), jobs});
        return ui::make_root_item(*model, window, context);
      };
      shell = std::make_unique<ui::Shell>(std::move(inputs), std::move(options));
      // The order matters: the model and the window can be looked at only once launch() has
      // succeeded.
      return shell->launch() && model != nullptr && QTest::qWaitForWindowExposed(shell->window());
    }
    QQuickWindow* window() const { return shell->window(); }
    // Clicks the invitation's button.
    bool start_signin() const {
      QQuickItem* button = nullptr;
      // The predicate assigns as it polls, so when the wait succeeds button is the item just
      // found, and it is null on every miss.
      if (!QTest::qWaitFor([&] { return (button = shown(window(), QAccessible::Button, "[ Sign in with Velk ]")); }))
        return false;
      QTest::mouseClick(window(), Qt::LeftButton, {}, velk::test::centre_of(button));
      return true;
    }
  };

  // A member rather than a local, as the desktop services refer to it through all the tests.
  Browser browser_;

 private slots:
  void initTestCase() {
    // Has to come before any QML that uses Qt Quick Controls is loaded; the style can't be changed
    // after that.
    QQuickStyle::setStyle("Basic");
    QAccessible::setActive(true);
    // The slot is called by its name, so renaming Browser::open would break this without a compile
    // error.
    QDesktopServices::setUrlHandler("https", &browser_, "open");
  }
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler("https"); }
  // Runs before each test, so the count of opened addresses starts at zero.
  void init() { browser_.opened.clear(); }

  // Two gates hold back the server's replies, so the waiting text and then the code can each be
  // seen before the flow moves on.
  void a_confirmed_code_closes_the_settings_and_connects() {
    velk::irc::testing::ScriptedIrcd ircd{velk::irc::testing::ScriptedIrcd::Options{.nick = "ada"}};
    velk::core::testing::WebFixture web;
    // The port is known only at run time, so the raw string is cut around it: port 40001 gives
    // "port":40001,"tls":false.
    const std::string done =
        R"({"status":"done","server":{"host":"127.0.0.1"},"nick":"ada","orgs":[{"name":"acme","server":)"
        R"({"host":"127.0.0.1","port":)" + std::to_string(ircd.port()) + R"(,"tls":false}}]})";
    auto code = std::make_shared<Gate>();
    auto approval = std::make_shared<Gate>();
    // Captures by value, so the handler shares ownership of the gates and has its own copy of
    // done, although those locals are destroyed before the web fixture.
    web.web.set_handler([=](const HttpRequest& r) {
      if (r.method == "POST" && r.target == "/api/cli/login") {
        code->wait();
        return HttpReply{200, STARTED};
      }
      if (r.target == "/api/cli/login/POLL-77") {
        // Holds the poll's reply, so the sign-in can't finish and close the settings while the
        // code is still being checked.
        approval->wait();
        return HttpReply{200, done};
      }
      return HttpReply{404};
    });
    testing::WebAddress address(web.web.base_url());
    Client c;
    QVERIFY(c.launch(web));
    QQuickWindow* window = c.window();
    QTRY_VERIFY(shown(window, QAccessible::Dialog, "Settings") != nullptr);

    QVERIFY(c.start_signin());
    QTRY_VERIFY(shown(window, QAccessible::StaticText, "Asking Velk for a code…") != nullptr);
    // Opened only after the waiting text was seen; opened earlier, the reply could replace that
    // text before the check.
    code->open.set_value();
    QQuickItem* shown_code = nullptr;
    QTRY_VERIFY((shown_code = shown(window, QAccessible::StaticText, "MNPQ-2468")) != nullptr);
    QCOMPARE(shown_code->objectName(), QString("signin:code"));
    QVERIFY(shown(window, QAccessible::StaticText,
                  "Confirm this code in your browser, at https://127.0.0.1/device/confirm?code=MNPQ-2468:"));
    QTRY_COMPARE(browser_.opened.size(), 1);
    // The browser gets the url of the reply unchanged, query included.
    QCOMPARE(browser_.opened.front(), QUrl("https://127.0.0.1/device/confirm?code=MNPQ-2468"));

    approval->open.set_value();
    // Waits up to 10 seconds, twice the default of QTRY_VERIFY.
    QTRY_VERIFY_WITH_TIMEOUT(shown(window, QAccessible::Dialog, "Settings") == nullptr, 10000);
    QQuickItem* status = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((status = shown(window, QAccessible::StatusBar, "ada on 127.0.0.1")) != nullptr, 10000);
    QCOMPARE(status->objectName(), QString("status"));
    // Exact counts, so a sign-in stored twice or a second connection to the server fails the test.
    QCOMPARE(c.model->view().settings.identity.signin.size(), std::size_t{1});
    QCOMPARE(ircd.connections(), std::size_t{1});
  }

  // No gates here: only the state after the refusal is checked, and it stays on screen.
  void a_refused_login_shows_why_on_the_account_page() {
    velk::core::testing::WebFixture web;
    web.web.set_handler([](const HttpRequest& r) {
      if (r.method == "POST" && r.target == "/api/cli/login") return HttpReply{200, STARTED};
      if (r.target == "/api/cli/login/POLL-77") return HttpReply{200, R"({"status":"denied"})"};
      return HttpReply{404};
    });
    testing::WebAddress address(web.web.base_url());
    Client c;
    QVERIFY(c.launch(web));
    QQuickWindow* window = c.window();
    QVERIFY(c.start_signin());
    QQuickItem* error = nullptr;
    // The item may exist while hidden, so being found is not enough; the null check comes first
    // and guards isVisible().
    QTRY_VERIFY_WITH_TIMEOUT((error = velk::test::find_item(window->contentItem(), "signin:error")) != nullptr &&
                                 error->isVisible(),
                             10000);
    // Only the start is fixed, leaving the reason after it free to change; the whole text is
    // printed on failure.
    QVERIFY2(error->property("text").toString().startsWith("Couldn't sign in: "),
             qPrintable(error->property("text").toString()));
    QVERIFY(shown(window, QAccessible::Dialog, "Settings") != nullptr);
    // A refusal leaves nothing behind: no stored sign-in, and below, none pending.
    QVERIFY(c.model->view().settings.identity.signin.empty());
    QVERIFY(!c.model->view().pending_signin.active());
  }
};

QTEST_MAIN(UiSignInFlowTest)
#include "signin_flow_test.moc"
