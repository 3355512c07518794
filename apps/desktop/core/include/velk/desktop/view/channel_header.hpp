#pragma once

// The band over the open conversation (its title, topic line, guest
// actions, member count and switches) and the guest prompt under it, read
// from the chat model and the window's state; and the clicks on both.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/app/overlays.hpp"
#include "velk/desktop/settings.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop {
class AppView;
}

namespace velk::desktop::view {

// "Assign to…", "Close", "Kick", "Ban".
std::string_view guest_action_caption(chat::GuestAction action);
// "guest:assign", "guest:close", "guest:kick", "guest:ban".
std::string_view guest_action_id(chat::GuestAction action);

// The text after the title: the topic, else the agent's detail, else for a
// guest its account, "outside your organisation" and its assignee.
std::string topic_line(const chat::Chat& chat, std::string_view name);

// A themed button and the label it was made from.
struct HeaderButton {
  theme::Element element;
  std::string label;
};

struct ChannelHeader {
  // "channel-header": the band's paddings, bottom border and background.
  theme::Element band;
  // The open conversation's name; empty with none.
  std::string name;
  // The guest's nick in a guest conversation.
  std::optional<std::string> guest;
  theme::Element title;
  std::optional<theme::Element> guest_pill;  // "guest:pill"
  theme::Element topic;                      // "channel:topic"
  // Guest conversations: the guest actions, then "guest:unban" and
  // "guest:invite" when ban is among them.
  std::vector<HeaderButton> guest_buttons;
  std::optional<theme::Element> members;  // "channel-members"
  std::optional<theme::Element> watch;    // "channel:watch"
  std::optional<theme::Element> mute;     // "channel:mute"
  theme::Element details;                 // "channel:details"
  bool watched = false;
  bool muted = false;
  bool details_on = false;
};

ChannelHeader channel_header(const chat::Chat& chat, const Prefs& prefs, bool details_shown);
ChannelHeader channel_header(const AppView& view);

struct GuestPromptBar {
  theme::Element bar;  // "guest:prompt"
  GuestPrompt::Kind kind = GuestPrompt::Kind::Assign;
  std::string guest;
  // Assign: "Assign to" and one "assign:{nick}" button per member.
  std::optional<theme::Element> assign_label;
  std::vector<HeaderButton> members;
  // Kick and ban: "guest:question" and the primary "guest:confirm".
  std::optional<theme::Element> question;
  std::optional<HeaderButton> confirm;
  HeaderButton cancel;  // "guest:cancel"
};

// The prompt while it is about the open guest conversation (its nick
// compared ASCII case-insensitively); none otherwise.
std::optional<GuestPromptBar> guest_prompt_bar(const chat::Chat& chat, const std::optional<GuestPrompt>& prompt);
std::optional<GuestPromptBar> guest_prompt_bar(const AppView& view);

// A click on the header's or the prompt's element `id`, as the window
// draws them now; ids it does not show do nothing.
void click_header(AppView& view, std::string_view id);

}  // namespace velk::desktop::view
