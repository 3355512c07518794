// The settings window's element values, the frame and all six pages, as the
// window rebuilds them on every change, against the main window's status
// row in the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/settings/elements.hpp"
#include "velk/desktop/settings/pages.hpp"
#include "velk/desktop/view/frame.hpp"

namespace {

using namespace velk::desktop;
using namespace velk::desktop::settings;

// Times turning a filled settings view into element values, with one status row of the main window
// as the base. The fixture builds the view once, before the loop, and sets its optional states by
// hand: two sign-ins, a question awaiting confirmation, a form error and a loaded profile. Each
// iteration then builds the frame, six form fields and the pages from that one const view, so
// setup stays out of the time.
struct Open {
  velk::testing::TempDir dir;
  // Declared before the view, so it is destroyed after it; the ports handed to the view are built
  // from this executor.
  ManualExecutor executor;
  std::shared_ptr<SettingsView> view;

  Open() {
    DesktopSettings s;
    s.home = std::filesystem::path(dir.path()) / "home";
    s.user = "ada";
    velk::proto::Server server;
    server.host = "acme.irc.velk.chat";
    server.port = 6697;
    s.identity.server = server;
    s.identity.nick = "ada";
    // The first host equals the identity's server and the second does not, so the list holds both
    // a matching and a foreign sign-in.
    for (const char* host : {"acme.irc.velk.chat", "beta.irc.velk.chat"}) {
      SignIn signin;
      signin.handle = "ada";
      signin.account = true;
      signin.server.host = host;
      s.identity.signin.push_back(signin);
    }
    // The daemon is never asked: the read is answered by hand.
    SettingsPorts ports{executor, nullptr, [] {}, [](const std::filesystem::path&, std::optional<QueryMode>) {}};
    // The settings and ports are moved away here, so later changes must go through the view, as
    // the lines below do.
    view = SettingsView::make(std::move(ports), std::move(s), std::nullopt, NotifyPermission::Undetermined);
    view->queries = QueryState{QueryState::ConfirmAnyone{QueryMode::Mine}};
    view->error = FormError{"port", "Enter a port from 1 to 65535."};
    velk::proto::Me me;
    me.email = "ada@acme.test";
    me.orgs.push_back(velk::proto::MeOrg{"acme", "Acme Works", "ada", "member", std::nullopt, std::nullopt});
    // Reads the input of the view's fourth field, so this must come after the view is made.
    view->profile = ProfileForm{ProfileForm::Saved{}, std::make_shared<const JobArgs>(JobArgs{"", "acme", "ada", ""}),
                                view->fields[3].input, true, true, ProfileLoad{ProfileLoad::Loaded{me}}};
  }
};

void BM_SettingsRender(benchmark::State& state) {
  Open open;
  const SettingsView& view = *open.view;
  // Looked up once, outside the timing; it is null when HOME is unset and is passed on as it is.
  const char* home = std::getenv("HOME");
  for (auto _ : state) {
    // Each result is a temporary that dies at the end of its statement, so the time includes
    // destroying it as well as building it.
    benchmark::DoNotOptimize(frame(view, home));
    for (std::string_view key : {"host", "port", "server_password", "nick", "account", "account_password"}) {
      benchmark::DoNotOptimize(form_field(view, key));
    }
    benchmark::DoNotOptimize(account_page(view));
    benchmark::DoNotOptimize(profile_page(view));
    benchmark::DoNotOptimize(messages_page(view));
    benchmark::DoNotOptimize(notifications_page(view));
    benchmark::DoNotOptimize(agents_page(view));
    benchmark::DoNotOptimize(privacy_page(view));
  }
}

void BM_StatusRow(benchmark::State& state) {
  // Built before the loop, so making this string is not part of the status row's time.
  const std::optional<std::string> line = std::string("connected");
  for (auto _ : state) {
    benchmark::DoNotOptimize(view::status_row(view::LinkState::Registered, "ada", line, "acme.irc.velk.chat"));
  }
}

BENCHMARK(BM_SettingsRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusRow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "SettingsRender=StatusRow");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
