/*
 * Builds the band above a conversation, with its title, topic, toggles and guest buttons, and the
 * prompt bar for an action on a guest. Both are worked out afresh from the chat and view state on
 * each call and keep nothing between calls. click_header builds them again to find what a clicked
 * id means, so the ids given to the elements here are the contract between drawing and clicking.
 */
#include "velk/desktop/view/channel_header.hpp"

#include <fmt/format.h>

#include <array>

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/keys/keystroke.hpp"
#include "velk/desktop/view/labels.hpp"
#include "velk/desktop/view/sender.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/product.hpp"
#include "velk/proto/unicode.hpp"
#include "velk/theme/colors.hpp"
#include "velk/theme/controls.hpp"

#include "boxes.hpp"

namespace velk::desktop::view {

namespace {

using chat::GuestAction;
using detail::text_box;

// Both arrays are indexed by the numeric value of GuestAction, and click_header turns a position
// in ACTION_IDS back into an action number. Their order must match the enum's; a value past the
// last entry makes at() throw.
constexpr std::array<std::string_view, 4> ACTION_IDS = {"guest:assign", "guest:close", "guest:kick", "guest:ban"};
constexpr std::array<std::string_view, 4> ACTION_CAPTIONS = {"Assign to\u2026", "Close", "Kick", "Ban"};

// Null when the current index is out of range or a server conversation is open. Callers treat both
// as having no channel.
const chat::Conversation* open_conversation(const chat::Chat& chat) {
  if (chat.current >= chat.conversations.size()) return nullptr;
  const chat::Conversation& c = chat.conversations[chat.current];
  return c.kind == chat::ConversationKind::Server ? nullptr : &c;
}

bool plain_channel(std::string_view name) { return irc::is_channel_name(name) && !irc::is_group_name(name); }

// A themed button with its top and bottom padding cut to 0.125 rem.
HeaderButton slim_button(std::string id, std::string label, bool primary = false) {
  // The button gets its own copy of the label first, because the label is moved into the result at
  // the end.
  theme::Element e = theme::button(std::move(id), label, primary);
  e.padding_rem.top = 0.125f;
  e.padding_rem.bottom = 0.125f;
  return {std::move(e), std::move(label)};
}

// The keystroke is written out here and not looked up in the key bindings, so a change of binding
// has to be repeated here.
std::string details_hint() {
  keys::Keystroke k;
  k.ctrl = true;
  k.shift = true;
  k.key = "i";
  return fmt::format("Show or hide the details ({})", keys::key_label(k));
}

std::string members_text(std::size_t count) {
  return count == 1 ? std::string("1 member") : fmt::format("{} members", count);
}

}  // namespace

std::string_view guest_action_caption(GuestAction action) {
  return ACTION_CAPTIONS.at(static_cast<std::size_t>(action));
}

std::string_view guest_action_id(GuestAction action) { return ACTION_IDS.at(static_cast<std::size_t>(action)); }

// Later sources replace earlier ones: an agent's task wins over the topic, and the facts about a
// guest win over both. An agent without a task leaves the topic standing, and a name with none of
// these gives an empty line.
std::string topic_line(const chat::Chat& chat, std::string_view name) {
  std::string line;
  if (const chat::Conversation* c = chat.conversation(name); c && c->topic) line = *c->topic;
  if (std::optional<chat::AgentRecord> agent = chat.agent_info(name); agent && agent->task) line = *agent->task;
  if (std::optional<chat::GuestInfo> guest = chat.guest_info(name)) {
    std::vector<std::string> parts;
    // Only 0 and 1 say something about an account; for other values the part is left out. A guest
    // with 0 and no assignee reads "no account · outside your organisation · unassigned".
    if (guest->signed_in == 0) parts.emplace_back("no account");
    if (guest->signed_in == 1) parts.push_back(fmt::format("has a {} account", proto::product::WEB_SERVICE_NAME));
    parts.emplace_back("outside your organisation");
    parts.push_back(guest->assignee ? fmt::format("assigned to {}", *guest->assignee) : std::string("unassigned"));
    line = fmt::format("{}", fmt::join(parts, " \u00b7 "));
  }
  return line;
}

ChannelHeader channel_header(const chat::Chat& chat, const Prefs& prefs, bool details_shown) {
  const theme::Palette& p = theme::current();
  ChannelHeader h;
  h.band.id = "channel-header";
  h.band.role = theme::Role::None;
  h.band.padding_rem = {.top = 1.875f, .right = 1, .bottom = 0.625f, .left = 1};
  h.band.border_px = 1;
  h.band.border_color = theme::color(p.rule);

  // These defaults are what shows when no conversation is open, so they and the details toggle are
  // set before the early return.
  h.title = text_box("No channel");
  h.title.font_weight = 700;
  h.title.text_size_rem = 0.9375f;
  h.title.text_color = theme::color(p.text);
  h.topic = text_box({});
  h.topic.id = "channel:topic";
  h.topic.text_color = theme::muted();

  h.details_on = details_shown;
  h.details = theme::toggle("channel:details", "details", details_hint(), details_shown);

  const chat::Conversation* open = open_conversation(chat);
  if (!open) return h;
  const std::string& name = open->name;
  h.name = name;

  std::optional<chat::AgentRecord> agent = chat.agent_info(name);
  std::optional<chat::GuestInfo> guest = chat.guest_info(name);
  // An agent's name comes first, then a guest's label, and the chat's own title only when the name
  // is neither.
  std::string title = agent ? chat.agent_name(agent->session) : guest ? guest->label : chat.title(name);
  h.title.caption = one_line_label(title);
  if (plain_channel(name)) h.title.text_color = theme::color(p.channel);
  h.topic.caption = one_line_label(topic_line(chat, name));

  if (guest) {
    h.guest = guest->nick;
    // Overrides the neutral border set above, so a conversation with a guest stands out from the
    // others.
    h.band.background = theme::with_opacity(theme::warning(), 0.14f);
    h.band.border_color = theme::warning();
    h.guest_pill = pill("GUEST");
    h.guest_pill->id = "guest:pill";
    const std::vector<GuestAction> actions = chat.guest_actions(name);
    for (GuestAction a : actions) {
      h.guest_buttons.push_back(slim_button(std::string(guest_action_id(a)), std::string(guest_action_caption(a))));
    }
    // These two have no GuestAction of their own, so they are tied to Ban being on offer.
    // click_header must handle their ids before it looks up the action arrays.
    if (std::ranges::find(actions, GuestAction::Ban) != actions.end()) {
      h.guest_buttons.push_back(slim_button("guest:unban", "Unban"));
      h.guest_buttons.push_back(slim_button("guest:invite", "Invite as member"));
    }
  }

  // The member count is shown only in a plain channel that has been joined.
  if (plain_channel(name) && open->joined) {
    theme::Element m = text_box(members_text(open->members.size()));
    m.id = "channel-members";
    m.role = theme::Role::Button;
    // Copies the caption while m still holds it; m is moved away at the end of the block.
    m.accessible_label = m.caption;
    m.text_size_rem = 0.75f;
    m.text_color = theme::muted();
    m.cursor = theme::Cursor::PointingHand;
    h.members = theme::hover_text(std::move(m));
  }

  // Tests the first character and not plain_channel, so a group whose name starts with one of
  // these gets the toggles too. For other names watch and mute stay unset, and click_header then
  // ignores their ids.
  if (name.starts_with('#') || name.starts_with('&')) {
    h.watched = prefs.is_watched(name);
    h.muted = prefs.is_muted(name);
    h.watch = theme::toggle("channel:watch", "watch", "Notify every message and push here", h.watched);
    h.mute = theme::toggle("channel:mute", "mute", "Never notify from here", h.muted);
  }
  return h;
}

ChannelHeader channel_header(const AppView& view) {
  return channel_header(view.chat, view.settings.identity.notifications, view.details_shown());
}

std::optional<GuestPromptBar> guest_prompt_bar(const chat::Chat& chat, const std::optional<GuestPrompt>& prompt) {
  const chat::Conversation* open = open_conversation(chat);
  // The bar shows only while the prompt's guest is the open conversation, ignoring ASCII case.
  // Opening another conversation hides the bar but does not clear the prompt, so it shows again on
  // return.
  if (!prompt || !open || !proto::unicode::eq_ignore_ascii_case(prompt->nick, open->name)) return std::nullopt;
  std::optional<chat::GuestInfo> guest = chat.guest_info(open->name);
  if (!guest) return std::nullopt;

  GuestPromptBar b;
  b.bar.id = "guest:prompt";
  b.bar.role = theme::Role::None;
  b.bar.padding_rem = {.top = 0.5f, .right = 1, .bottom = 0.5f, .left = 1};
  b.bar.border_px = 1;
  b.bar.border_color = theme::warning();
  b.bar.background = theme::with_opacity(theme::warning(), 0.08f);
  b.kind = prompt->kind;
  b.guest = guest->nick;
  b.cancel = slim_button("guest:cancel", "Cancel");

  const std::string label = one_line_label(guest->label);
  switch (prompt->kind) {
    case GuestPrompt::Kind::Assign:
      b.assign_label = text_box("Assign to");
      b.assign_label->text_color = theme::muted();
      for (const chat::PersonEntry& person : chat.assignable_people()) {
        // The nick is carried in the id after "assign:", where click_header reads it back; the
        // label is only for display.
        b.members.push_back(slim_button(fmt::format("assign:{}", person.nick), one_line_label(person.label())));
      }
      // Leaves the function here because choosing a person is itself the answer: this kind has no
      // question and no confirm button.
      return b;
    case GuestPrompt::Kind::Kick:
      // Kick is offered only while the guest's channel is known.
      b.question = text_box(guest->channel
                                ? fmt::format("Remove {} from {}? They can come back.", label, *guest->channel)
                                : fmt::format("Remove {}? They can come back.", label));
      b.confirm = slim_button("guest:confirm", "Kick", true);
      break;
    case GuestPrompt::Kind::Ban:
      b.question = text_box(fmt::format("Ban {} from every public channel?", label));
      b.confirm = slim_button("guest:confirm", "Ban", true);
      break;
  }
  // Reads the question without a check, so any kind that breaks out of the switch must have set
  // it.
  b.question->id = "guest:question";
  return b;
}

std::optional<GuestPromptBar> guest_prompt_bar(const AppView& view) {
  return guest_prompt_bar(view.chat, view.guest_prompt);
}

// Acts on an id only if the bar or header built from the current state still has that element,
// apart from the details toggle, which is part of every header. A click on a button that has since
// gone away does nothing. The prompt bar is tried first, and ids it doesn't know go on to the
// header.
void click_header(AppView& view, std::string_view id) {
  if (std::optional<GuestPromptBar> bar = guest_prompt_bar(view)) {
    if (id == "guest:cancel") return view.click_guest_cancel();
    if (id == "guest:confirm" && bar->confirm) return view.click_guest_confirm();
    for (const HeaderButton& m : bar->members) {
      // Cuts the prefix off to get the nick, so "assign:mira" assigns the guest to "mira".
      if (m.element.id == id) return view.click_assign(bar->guest, id.substr(std::string_view("assign:").size()));
    }
  }
  const ChannelHeader h = channel_header(view);
  for (const HeaderButton& b : h.guest_buttons) {
    if (b.element.id != id) continue;
    if (id == "guest:unban") return view.click_guest_unban(*h.guest);
    if (id == "guest:invite") return view.click_guest_invite(*h.guest);
    // The ids left at this point all came from guest_action_id, so the search finds one:
    // "guest:kick" is at position 2. The guest is set whenever there are guest buttons, which
    // makes reading it here valid.
    const auto action = std::ranges::find(ACTION_IDS, id) - ACTION_IDS.begin();
    return view.click_guest_button(*h.guest, static_cast<std::size_t>(action));
  }
  if (id == "channel-members" && h.members) return view.click_channel_members();
  if (id == "channel:watch" && h.watch) return view.click_channel_watch(h.name, h.watched);
  if (id == "channel:mute" && h.mute) return view.click_channel_mute(h.name, h.muted);
  // Needs no open conversation, as the details toggle is built before channel_header returns
  // early.
  if (id == "channel:details") (void)view.handle_action(keys::Action::ToggleDetails);
}

}  // namespace velk::desktop::view
