/*
 * Flattens the channel header and the optional guest prompt into maps for QML. Every `set` builds
 * the maps anew and `assign` stores only those that differ, so one `changed` goes out if at least
 * one piece moved, and none when a redraw left the header as it was.
 */
#include "view/header_view.hpp"

#include "theme_object.hpp"
#include "view/frame_view.hpp"

namespace velk::desktop::ui {

namespace {

QColor colour(const std::optional<theme::Hsla>& c) { return c ? to_qcolor(*c) : QColor(Qt::transparent); }

// The element's map with the raw label a themed control takes, its
// weight, and its switch state.
QVariantMap control_map(const theme::Element& e, const QString& label = {}, bool on = false) {
  QVariantMap m = element_map(e);
  m.insert("label", label);
  m.insert("on", on);
  m.insert("weight", static_cast<int>(e.font_weight.value_or(400)));
  m.insert("background", colour(e.background));
  return m;
}

QVariantMap box_map(const theme::Element& e) {
  return {{"elementId", QString::fromStdString(e.id)},
          {"background", colour(e.background)},
          {"borderColor", colour(e.border_color)}};
}

QVariantMap button_map(const view::HeaderButton& b) {
  return control_map(b.element, QString::fromStdString(b.label));
}

// Compares before storing and reports whether the field changed, which is what `set` adds up.
template <class T>
bool assign(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

}  // namespace

void HeaderView::set(const view::ChannelHeader& h, const std::optional<view::GuestPromptBar>& prompt) {
  // `|=` evaluates its right side even when `moved` is already true; with `||` the fields after
  // the first change would keep their old values.
  bool moved = false;
  moved |= assign(band_, box_map(h.band));
  moved |= assign(title_, control_map(h.title));
  moved |= assign(topic_, control_map(h.topic));
  moved |= assign(pill_, h.guest_pill ? control_map(*h.guest_pill) : QVariantMap());
  moved |= assign(members_, h.members ? control_map(*h.members) : QVariantMap());
  moved |= assign(watch_, h.watch ? control_map(*h.watch, "watch", h.watched) : QVariantMap());
  moved |= assign(mute_, h.mute ? control_map(*h.mute, "mute", h.muted) : QVariantMap());
  moved |= assign(details_, control_map(h.details, "details", h.details_on));
  QVariantList buttons;
  for (const view::HeaderButton& b : h.guest_buttons) buttons.push_back(button_map(b));
  moved |= assign(guest_buttons_, buttons);

  QVariantMap bar;
  QVariantList members;
  if (prompt) {
    bar = box_map(prompt->bar);
    static constexpr const char* KINDS[] = {"kick", "ban", "assign"};
    // These indexes follow the order of `KINDS`; a kind that is neither Kick nor Ban becomes
    // "assign".
    const int kind = prompt->kind == GuestPrompt::Kind::Kick ? 0 : prompt->kind == GuestPrompt::Kind::Ban ? 1 : 2;
    bar.insert("kind", KINDS[kind]);
    // Optional parts add their key only when present, so QML must expect them to be missing;
    // `cancel` is there in every prompt.
    if (prompt->assign_label) bar.insert("assignLabel", control_map(*prompt->assign_label));
    if (prompt->question) bar.insert("question", control_map(*prompt->question));
    if (prompt->confirm) bar.insert("confirm", button_map(*prompt->confirm));
    bar.insert("cancel", button_map(prompt->cancel));
    for (const view::HeaderButton& m : prompt->members) members.push_back(button_map(m));
  }
  // Without a prompt both are still empty here, which clears the previous prompt.
  moved |= assign(prompt_, bar);
  moved |= assign(prompt_members_, members);
  if (moved) emit changed();
}

}  // namespace velk::desktop::ui
