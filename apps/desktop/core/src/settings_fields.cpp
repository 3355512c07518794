/*
 * Submitting a server field saves the whole form, while submitting the profile name saves only the
 * profile.
 */
#include "velk/desktop/settings_fields.hpp"

namespace velk::desktop {

void on_server_field_submitted(SettingsOwner& owner, const InputSubmitted&) { owner.save(); }

void on_profile_name_submitted(SettingsOwner& owner, const InputSubmitted&) { owner.save_profile(); }

}  // namespace velk::desktop
