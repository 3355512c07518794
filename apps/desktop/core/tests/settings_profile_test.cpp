/*
 * Runs the profile form of the settings view against a scripted local web server: fetching the
 * user's record, filling the name input, switching between the account's and one organisation's
 * name, and saving. Requests run in the background and their results come back through the manual
 * executor, so a test scripts the reply, opens the view or saves, then pumps the executor until
 * the expected state is there. Request counts and recorded events add up over a whole test, which
 * is why expected numbers grow from step to step.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_store.hpp"
#include "support/temp_dir.hpp"
#include "support/web_fixture.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/settings/profile.hpp"
#include "velk/desktop/settings/settings_view.hpp"

using namespace std::chrono_literals;
using namespace velk::desktop;
using namespace velk::desktop::settings;
using velk::core::ipc::QueryMode;
using velk::core::testing::HttpReply;
using velk::core::testing::WebFixture;
using velk::testing::FakeStore;

namespace {

// The record used for most replies. It gives three different outcomes for the input: "Ada L" for
// the account, "Ada at Acme" for the organisation with an override, and empty text for "other",
// which has none.
const char* const ME = R"({"email":"ada@example.com","name":"Ada L","orgs":[
  {"slug":"ACME","name":"Acme Inc","handle":"ada","role":"member","name_override":"Ada at Acme"},
  {"slug":"other","name":"Other","handle":"ada","role":"member"}]})";

// Holds the events behind a shared pointer, so the subscription can refer to them weakly. Nothing
// clears the list during a test.
struct Recorder {
  std::vector<SettingsEvent> events;
};

class IntegrationProfile : public ::testing::Test {
 protected:
  // Giving the view a form starts the fetch, so the server's reply has to be scripted before this
  // is called. Without a form the view has no profile at all, as when there is no web access.
  std::shared_ptr<SettingsView> open(bool with_form = true, bool several = true, std::string org = "acme") {
    DesktopSettings s;
    s.home = dir.path();
    SettingsPorts ports{executor, store, [this] { ++redraws; }, [](const auto&, auto) {}};
    ports.web = web.options();
    auto view = SettingsView::make(std::move(ports), std::move(s), std::nullopt, NotifyPermission::Granted);
    subscription = view->subscribe(std::weak_ptr<Recorder>(recorder),
                                   [](Recorder& r, const SettingsEvent& e) { r.events.push_back(e); });
    if (with_form) {
      // The organisation is passed in lower case by default, while the record spells its slug
      // "ACME", so the ordinary tests also depend on matching without regard to case.
      view->profile_form(std::make_shared<const JobArgs>(JobArgs{web.web.base_url(), std::move(org), "ada", "pw"}),
                         several);
    }
    return view;
  }

  // Runs the UI queue until `done` holds.
  void settle(const std::function<bool()>& done) {
    // Up to 250 rounds of at most 20 ms each, about five seconds of waiting in total. The
    // condition is checked again after the loop, so it must stay true once reached. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    for (int i = 0; i < 250 && !done(); ++i) executor.wait_and_run(20ms);
    ASSERT_TRUE(done());
  }

  // Returns a view whose record has already arrived. That fetch is the first request the server
  // sees, so the first save afterwards is number two, at index 1.
  std::shared_ptr<SettingsView> loaded(bool several = true) {
    web.web.script({{200, ME}});
    auto view = open(true, several);
    settle([&] { return std::holds_alternative<ProfileLoad::Loaded>(view->profile->me.value); });
    return view;
  }

  // Delivers what is queued, then picks out the name changes from everything recorded so far. The
  // list isn't emptied, so a second save makes the result two entries long.
  std::vector<SettingsEvent::SetRealName> names() {
    executor.run_ready();
    std::vector<SettingsEvent::SetRealName> out;
    for (const auto& e : recorder->events) {
      if (const auto* n = std::get_if<SettingsEvent::SetRealName>(&e.value)) out.push_back(*n);
    }
    return out;
  }

  static bool said_nothing(const SettingsView& v) {
    return std::holds_alternative<ProfileForm::Nothing>(v.profile->said);
  }
  // Returns the failure text, or an empty string for any other state. Tests use "not empty" as the
  // condition to wait for a failure.
  static std::string said_failure(const SettingsView& v) {
    const auto* f = std::get_if<ProfileForm::Failed>(&v.profile->said);
    return f ? f->text : "";
  }

  velk::testing::TempDir dir;
  WebFixture web;
  ManualExecutor executor;
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  Subscription subscription;
  int redraws = 0;
};

}  // namespace

TEST_F(IntegrationProfile, WithoutWebAccessThereIsNoFormAndNothingToSave) {
  auto view = open(false);
  EXPECT_FALSE(view->profile);
  // Each of these calls needs a form to act on. Without one they do nothing: no form appears and
  // no request goes out.
  view->save_profile();
  view->flip_just_here();
  view->profile_loaded(std::optional<velk::proto::Me>{});
  executor.run_ready();
  EXPECT_FALSE(view->profile);
  EXPECT_TRUE(web.web.requests().empty());
}


TEST_F(IntegrationProfile, TheFetchFillsTheInputOrFails) {
  {
    // The reply is held back for 100 ms so the checks below see the form as it is before the
    // answer: empty input, account-wide, still Asking.
    web.web.script({{200, ME, {}, 100ms}});
    auto view = open();
    ASSERT_TRUE(view->profile);
    const ProfileForm& form = *view->profile;
    EXPECT_EQ(form.name->id(), "field:profile-name");
    EXPECT_EQ(form.name->label(), "Name");
    EXPECT_EQ(form.name->placeholder(), "your handle");
    EXPECT_EQ(form.name->text(), "");
    EXPECT_TRUE(form.several);
    EXPECT_FALSE(form.just_here);
    EXPECT_TRUE(said_nothing(*view));
    EXPECT_EQ(form.me, ProfileLoad{ProfileLoad::Asking{}});
    // Opening may already have asked for redraws, so the count starts again here and covers only
    // what the answer causes.
    redraws = 0;
    settle([&] { return std::holds_alternative<ProfileLoad::Loaded>(view->profile->me.value); });
    EXPECT_EQ(std::get<ProfileLoad::Loaded>(view->profile->me.value).me.email, "ada@example.com");
    EXPECT_EQ(view->profile->name->text(), "Ada L");
    EXPECT_GE(redraws, 1);
    const auto requests = web.web.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/me");
    // HTTP Basic authentication, made from the user and password that open puts into JobArgs.
    EXPECT_EQ(requests[0].header("Authorization"), "Basic YWRhOnB3");
  }
  struct Case {
    HttpReply reply;
    std::string text;
  };
  // A 401 gets its own sentence and the error in its body is left out. Other statuses name the
  // server, the status and the error field, here "boom".
  const std::vector<Case> cases = {
      {{401, R"({"error":"who"})"}, "Velk doesn't take this sign-in"},
      {{500, R"({"error":"boom"})"}, web.web.base_url() + " answered 500 Internal Server Error: boom"},
  };
  for (const Case& c : cases) {
    web.web.script({c.reply});
    auto view = open();
    redraws = 0;
    settle([&] { return std::holds_alternative<ProfileLoad::Failed>(view->profile->me.value); });
    EXPECT_EQ(std::get<ProfileLoad::Failed>(view->profile->me.value).text, c.text);
    EXPECT_EQ(view->profile->name->text(), "");
    // A failed fetch asks for exactly one redraw, enough to replace the waiting text with the
    // error.
    EXPECT_EQ(redraws, 1) << c.text;
  }
}

TEST_F(IntegrationProfile, JustHereShowsTheOrganisationsOwnName) {
  auto view = loaded();
  ASSERT_EQ(view->profile->name->text(), "Ada L");
  // The slug "ACME" is found for the organisation "acme".
  view->profile->said = ProfileForm::Saved{};
  // Flipping the switch also clears the "Saved" left from before, since that was said about the
  // other name.
  view->flip_just_here();
  EXPECT_TRUE(view->profile->just_here);
  EXPECT_TRUE(said_nothing(*view));
  EXPECT_EQ(view->profile->name->text(), "Ada at Acme");
  view->flip_just_here();
  EXPECT_EQ(view->profile->name->text(), "Ada L");

  // An entry without its own name, and no entry at all, both show empty.
  for (const char* org : {"other", "nowhere"}) {
    web.web.script({{200, ME}});
    auto v = open(true, true, org);
    settle([&] { return std::holds_alternative<ProfileLoad::Loaded>(v->profile->me.value); });
    v->flip_just_here();
    EXPECT_EQ(v->profile->name->text(), "") << org;
  }
  // Saved for an organisation the record doesn't list: the record stays,
  // the main window is still told.
  web.web.script({{200, ME}, {204}});
  auto nowhere = open(true, true, "nowhere");
  settle([&] { return std::holds_alternative<ProfileLoad::Loaded>(nowhere->profile->me.value); });
  nowhere->flip_just_here();
  nowhere->profile->name->set_text("Ada N");
  nowhere->save_profile();
  settle([&] { return std::holds_alternative<ProfileForm::Saved>(nowhere->profile->said); });
  // Comparing with a freshly parsed copy shows that the save added no entry for the unlisted
  // organisation and didn't put "Ada N" into the account's name by mistake.
  EXPECT_EQ(std::get<ProfileLoad::Loaded>(nowhere->profile->me.value).me,
            *velk::proto::Me::from_json(ME));
  const auto told = names();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].name, "Ada N");
  EXPECT_TRUE(told[0].just_here);

  const velk::proto::Me me = std::get<ProfileLoad::Loaded>(view->profile->me.value).me;
  // The lookup ignores case but needs the whole slug: "acme" finds "ACME", while "acm" matches
  // nothing and is returned as it is.
  EXPECT_EQ(org_display_name(me, "acme"), "Acme Inc");
  EXPECT_EQ(org_display_name(me, "acm"), "acm");
}

TEST_F(IntegrationProfile, FlippingBeforeTheRecordArrivesKeepsTheTypedText) {
  web.web.script({{200, ME, {}, 200ms}});
  auto view = open();
  // While the record is on its way, the flip has no name to show and leaves the input alone. Once
  // the answer is in, it replaces the typed text, and because the switch is already on, it uses
  // the organisation's name.
  view->profile->name->set_text("typed");
  view->flip_just_here();
  EXPECT_TRUE(view->profile->just_here);
  EXPECT_EQ(view->profile->name->text(), "typed");
  settle([&] { return std::holds_alternative<ProfileLoad::Loaded>(view->profile->me.value); });
  EXPECT_EQ(view->profile->name->text(), "Ada at Acme");
}

TEST_F(IntegrationProfile, SavingTheAccountsNameAndTheOrganisationsName) {
  auto view = loaded();
  web.web.set_default_reply({204});

  // Account-wide, through Enter in the name input.
  view->profile->name->set_text("  Ada King ");
  // An old failure is planted to show that a new save clears it before its own answer arrives.
  // That clearing asks for no redraw; the one counted below comes with the answer.
  view->profile->said = ProfileForm::Failed{"earlier"};
  redraws = 0;
  view->profile->name->submit();
  executor.run_ready();
  EXPECT_TRUE(said_nothing(*view));
  EXPECT_EQ(redraws, 0);
  settle([&] { return std::holds_alternative<ProfileForm::Saved>(view->profile->said); });
  EXPECT_EQ(redraws, 1);
  auto requests = web.web.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "PATCH");
  EXPECT_EQ(requests[1].target, "/api/me");
  EXPECT_EQ(requests[1].body, R"({"name":"Ada King"})");
  EXPECT_EQ(requests[1].header("Authorization"), "Basic YWRhOnB3");
  // A reference into the view's own record, read again after the second save. It sees the new
  // values because a save changes the record in place.
  const velk::proto::Me& me = std::get<ProfileLoad::Loaded>(view->profile->me.value).me;
  EXPECT_EQ(me.name, "Ada King");
  EXPECT_EQ(me.orgs[0].name_override, "Ada at Acme");
  // Spaces are trimmed for the request and the record, but the input keeps what was typed.
  EXPECT_EQ(view->profile->name->text(), "  Ada King ");
  auto said = names();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].name, "Ada King");
  EXPECT_FALSE(said[0].just_here);

  // This organisation only: its entry's name changes, the account's stays.
  view->flip_just_here();
  // The text is set after the flip because flipping loads the organisation's current name into the
  // input and would overwrite it.
  view->profile->name->set_text("Ada (Acme)");
  view->save_profile();
  settle([&] { return std::holds_alternative<ProfileForm::Saved>(view->profile->said); });
  requests = web.web.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The path uses the organisation and handle the form was opened with, so it says "acme" although
  // the record says "ACME".
  EXPECT_EQ(requests[2].target, "/api/organisations/acme/members/ada");
  // The body contains a closing bracket followed by a quote, which would end a plain raw string
  // early, hence the extra delimiter j.
  EXPECT_EQ(requests[2].body, R"j({"name":"Ada (Acme)"})j");
  EXPECT_EQ(me.orgs[0].name_override, "Ada (Acme)");
  EXPECT_EQ(me.name, "Ada King");
  said = names();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[1].name, "Ada (Acme)");
  EXPECT_TRUE(said[1].just_here);
}

TEST_F(IntegrationProfile, SpacesClearTheNameAndATooLongOneIsNotSent) {
  auto view = loaded();
  web.web.set_default_reply({204});
  // Only spaces trims to nothing, which is sent as null to clear the name. The record then has no
  // name, and the event carries an empty string.
  view->profile->name->set_text("   ");
  view->save_profile();
  settle([&] { return std::holds_alternative<ProfileForm::Saved>(view->profile->said); });
  ASSERT_EQ(web.web.requests().size(), 2u);
  EXPECT_EQ(web.web.requests()[1].body, R"({"name":null})");
  EXPECT_EQ(std::get<ProfileLoad::Loaded>(view->profile->me.value).me.name, std::nullopt);
  auto said = names();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].name, "");

  // One character over the limit of 64. The form refuses it without a request, so the count stays
  // at two, and the long text stays in the input to be shortened.
  view->profile->name->set_text(std::string(65, 'a'));
  view->save_profile();
  settle([&] { return !said_failure(*view).empty(); });
  EXPECT_EQ(said_failure(*view), "a name is at most 64 characters, without line breaks");
  EXPECT_EQ(web.web.requests().size(), 2u);
  EXPECT_EQ(names().size(), 1u);
  EXPECT_EQ(std::get<ProfileLoad::Loaded>(view->profile->me.value).me.name, std::nullopt);
  EXPECT_EQ(view->profile->name->text(), std::string(65, 'a'));

  // The service's refusal: the record stays, nothing goes to the main window.
  web.web.script({{403, R"({"error":"no"})"}});
  view->profile->name->set_text("Ada");
  view->save_profile();
  // This waits for the new answer only because saving has cleared the earlier message about the 64
  // characters; left in place, it would end the wait at once.
  settle([&] { return !said_failure(*view).empty(); });
  EXPECT_EQ(said_failure(*view), web.web.base_url() + " answered 403 Forbidden: no");
  EXPECT_EQ(std::get<ProfileLoad::Loaded>(view->profile->me.value).me.name, std::nullopt);
  EXPECT_EQ(names().size(), 1u);
}

TEST_F(IntegrationProfile, AWindowClosedBeforeTheAnswerGetsNothing) {
  web.web.script({{200, ME}, {204, "", {}, 200ms}});
  auto view = loaded();
  // The weak pointer shows that a running request doesn't keep the view alive: resetting the only
  // owner ends it while the answer is still outstanding.
  std::weak_ptr<SettingsView> weak = view;
  view->profile->name->set_text("Ada King");
  view->save_profile();
  redraws = 0;
  view.reset();
  EXPECT_TRUE(weak.expired());
  // The change still reaches the service; its answer finds no view.
  ASSERT_TRUE(web.web.wait_for_requests(2, 5s));
  // Both steps are needed before checking that nothing happened: the first waits for the
  // background work to finish, the second runs whatever it queued for the UI.
  executor.join_background();
  executor.run_ready();
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(redraws, 0);

  // Likewise for the fetch.
  web.web.script({{200, ME, {}, 200ms}});
  auto other = open();
  weak = other;
  redraws = 0;
  other.reset();
  // The count covers the whole test: the first fetch, the save, and now this fetch make three.
  ASSERT_TRUE(web.web.wait_for_requests(3, 5s));
  executor.join_background();
  executor.run_ready();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(redraws, 0);
}
