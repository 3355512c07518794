#pragma once

// The sidebar's sections, rows and their order.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velk/chat/guests.hpp"
#include "velk/chat/people.hpp"
#include "velk/chat/sidebar_section.hpp"
#include "velk/proto/time.hpp"

namespace velk::chat {

// Channels grouped by the text before the first "/".
struct ChannelGroup {
  std::string key;
  std::vector<std::string> channels;  // other than the one named `key`
  std::vector<std::string> quiet;     // the idle ones, when two or more are
  std::uint64_t unread = 0;
  std::uint64_t mentions = 0;
  std::optional<proto::UtcTime> last_activity;
  bool operator==(const ChannelGroup&) const = default;
};

struct SidebarAgent {
  std::string nick;
  std::string name;
  std::vector<std::string> conversations;  // sub-conversations first
  bool operator==(const SidebarAgent&) const = default;
};

struct SidebarPerson {
  std::string name;
  std::vector<SidebarAgent> agents;
  std::uint64_t unread = 0;
  std::uint64_t mentions = 0;
  std::optional<proto::UtcTime> last_activity;
  bool is_self = false;
  bool is_guest = false;
  bool has_conversation = false;
  bool operator==(const SidebarPerson&) const = default;
};

struct SidebarItem {
  struct Conversation {
    std::string name;
    bool operator==(const Conversation&) const = default;
  };
  struct Group {
    ChannelGroup group;
    bool operator==(const Group&) const = default;
  };
  struct Person {
    SidebarPerson person;
    bool operator==(const Person&) const = default;
  };
  struct Guest {
    GuestEntry guest;
    bool operator==(const Guest&) const = default;
  };
  struct Agent {
    SidebarAgent agent;
    bool operator==(const Agent&) const = default;
  };
  std::variant<Conversation, Group, Person, Guest, Agent> value;

  // The conversation names whose unread figures the row shows.
  [[nodiscard]] std::vector<std::string> names() const;
  bool operator==(const SidebarItem&) const = default;
};

struct SidebarEntry {
  SidebarItem item;
  std::uint64_t unread = 0;
  bool has_unread = false;
  bool operator==(const SidebarEntry&) const = default;
};

struct SidebarSectionView {
  SidebarSection section = SidebarSection::Starred;
  bool folded = false;
  std::vector<SidebarEntry> entries;
  bool operator==(const SidebarSectionView&) const = default;
};

// The sections that have entries, in section order.
struct Sidebar {
  std::vector<SidebarSectionView> sections;
  bool operator==(const Sidebar&) const = default;
};

// The number of agent sessions over the person's machines.
std::uint64_t agent_count(const Person& person);
// The entry's label, then " · 1 agent" or " · n agents" when it has any.
std::string agent_count_label(const Person& person);

}  // namespace velk::chat
