/*
 * Fetches the signed-in person's profile and lets the settings view edit the display name, either
 * everywhere or for one organisation only. Opening the form starts a fetch job; its answer lands
 * in the form and from there fills the text field. Saving runs a second job, and once that
 * succeeds the loaded profile is updated by hand rather than fetched again. Both jobs get only a
 * weak reference to the view, and an answer that finds no form is dropped.
 */
#include "velk/desktop/settings/profile.hpp"

#include <utility>

#include <fmt/format.h>

#include "velk/desktop/admin.hpp"
#include "velk/desktop/settings/settings_view.hpp"
#include "velk/desktop/settings_fields.hpp"
#include "velk/proto/names.hpp"
#include "velk/proto/product.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop::settings {

const proto::MeOrg* org_entry(const proto::Me& me, std::string_view org) {
  for (const proto::MeOrg& entry : me.orgs) {
    if (proto::unicode::eq_ignore_ascii_case(entry.slug, org)) return &entry;
  }
  return nullptr;
}

// The const overload does the search; casting const away is allowed because me itself isn't const
// here.
proto::MeOrg* org_entry(proto::Me& me, std::string_view org) {
  return const_cast<proto::MeOrg*>(org_entry(std::as_const(me), org));
}

// With just_here the general name is no fallback: an organisation without an override gives
// nullopt, so the field reads empty rather than showing a name that isn't set there.
std::optional<std::string> shown_profile_name(const proto::Me& me, std::string_view org, bool just_here) {
  if (!just_here) return me.name;
  const proto::MeOrg* entry = org_entry(me, org);
  return entry ? entry->name_override : std::nullopt;
}

std::string org_display_name(const proto::Me& me, std::string_view org) {
  const proto::MeOrg* entry = org_entry(me, org);
  return entry ? entry->name : std::string(org);
}

std::string refused_signin_text() {
  return fmt::format("{} doesn't take this sign-in", proto::product::WEB_SERVICE_NAME);
}

void SettingsView::profile_form(std::shared_ptr<const JobArgs> access, bool several) {
  auto input = std::make_shared<TextInput>(ports_.executor, "field:profile-name", "Name", "your handle");
  // Subscribed before the move below, which leaves input null.
  profile_events_ = subscribe_profile_name(*input, weak_from_this());
  profile = ProfileForm{ProfileForm::Nothing{}, access, std::move(input), several, false, ProfileLoad{ProfileLoad::Asking{}}};
  run_job(
      ports_.executor, weak_from_this(),
      [args = *access, options = ports_.web] { return fetch_me(args, options); },
      [](SettingsView& view, std::expected<std::optional<proto::Me>, std::string> result) {
        view.profile_loaded(std::move(result));
      });
}

void SettingsView::profile_loaded(std::expected<std::optional<proto::Me>, std::string> result) {
  if (!profile) return;
  if (!result) {
    profile->me = ProfileLoad{ProfileLoad::Failed{std::move(result.error())}};
  } else if (!*result) {
    // A fetch that worked but brought no profile counts as a refused sign-in.
    profile->me = ProfileLoad{ProfileLoad::Failed{refused_signin_text()}};
  } else {
    profile->me = ProfileLoad{ProfileLoad::Loaded{std::move(**result)}};
  }
  fill_profile_name();
  redraw();
}

void SettingsView::fill_profile_name() {
  if (!profile) return;
  const auto* loaded = std::get_if<ProfileLoad::Loaded>(&profile->me.value);
  if (!loaded) return;
  profile->name->set_text(shown_profile_name(loaded->me, profile->access->org, profile->just_here).value_or(""));
  redraw();
}

void SettingsView::save_profile() {
  if (!profile) return;
  // The job and its answer carry copies of the text and the switch, so edits made while the save
  // runs don't change what is sent or recorded.
  std::shared_ptr<const JobArgs> access = profile->access;
  const bool just_here = profile->just_here;
  std::string text = profile->name->text();
  profile->said = ProfileForm::Nothing{};
  run_job(
      ports_.executor, weak_from_this(),
      [access, text, just_here, options = ports_.web] { return set_display_name(*access, text, just_here, options); },
      [text, just_here](SettingsView& view, std::expected<void, std::string> outcome) {
        view.profile_saved(std::move(outcome), text, just_here);
      });
}

void SettingsView::profile_saved(std::expected<void, std::string> outcome, const std::string& text, bool just_here) {
  if (!profile) return;
  if (!outcome) {
    profile->said = ProfileForm::Failed{std::move(outcome.error())};
    redraw();
    return;
  }
  // The loaded profile follows the save, so flipping just_here later shows the new name. Text that
  // valid_display_name refuses clears the name instead.
  if (auto* loaded = std::get_if<ProfileLoad::Loaded>(&profile->me.value)) {
    std::optional<std::string> name;
    if (auto checked = proto::valid_display_name(text)) name.emplace(*checked);
    if (!just_here) {
      loaded->me.name = std::move(name);
    } else if (proto::MeOrg* entry = org_entry(loaded->me, profile->access->org)) {
      entry->name_override = std::move(name);
    }
  }
  send_event(SettingsEvent{SettingsEvent::SetRealName{std::string(proto::unicode::trim(text)), just_here}});
  profile->said = ProfileForm::Saved{};
  redraw();
}

void SettingsView::flip_just_here() {
  if (profile) {
    profile->just_here = !profile->just_here;
    profile->said = ProfileForm::Nothing{};
  }
  // Replaces the typed text with the stored name for the new scope; without a loaded profile the
  // text stays.
  fill_profile_name();
}

}  // namespace velk::desktop::settings
