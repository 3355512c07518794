#pragma once

// Enter in the settings window's fields: any server-form field saves the
// form, the profile name field saves the profile; the text itself is not
// used. The settings window implements SettingsOwner.

#include <memory>

#include "velk/desktop/input/text_input.hpp"

namespace velk::desktop {

class SettingsOwner {
 public:
  virtual ~SettingsOwner() = default;
  virtual void save() = 0;
  virtual void save_profile() = 0;
};

void on_server_field_submitted(SettingsOwner& owner, const InputSubmitted& event);
void on_profile_name_submitted(SettingsOwner& owner, const InputSubmitted& event);

template <class Owner>
Subscription subscribe_server_field(TextInput& field, std::weak_ptr<Owner> owner) {
  return field.subscribe(std::move(owner), [](Owner& o, const InputEvent& e) {
    if (const auto* submitted = std::get_if<InputSubmitted>(&e)) on_server_field_submitted(o, *submitted);
  });
}

template <class Owner>
Subscription subscribe_profile_name(TextInput& field, std::weak_ptr<Owner> owner) {
  return field.subscribe(std::move(owner), [](Owner& o, const InputEvent& e) {
    if (const auto* submitted = std::get_if<InputSubmitted>(&e)) on_profile_name_submitted(o, *submitted);
  });
}

}  // namespace velk::desktop
