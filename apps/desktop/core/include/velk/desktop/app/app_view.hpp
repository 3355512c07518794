#pragma once

// The main window's state: the chat model of the organisation shown and the
// connections of every signed-in organisation, the composer, the open
// conversation's rows and the per-conversation view state. Everything runs
// on the UI thread; network threads, tasks and pumps reach it through weak
// handles.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/core/secrets.hpp"
#include "velk/desktop/admin.hpp"
#include "velk/desktop/app/media_state.hpp"
#include "velk/desktop/app/overlays.hpp"
#include "velk/desktop/app/ports.hpp"
#include "velk/desktop/app/sharing.hpp"
#include "velk/desktop/clipboard.hpp"
#include "velk/desktop/input/composer.hpp"
#include "velk/desktop/input/text_input.hpp"
#include "velk/desktop/keys/dispatch.hpp"
#include "velk/desktop/media.hpp"
#include "velk/desktop/notify.hpp"
#include "velk/desktop/pickers/compose.hpp"
#include "velk/desktop/pickers/emoji_picker.hpp"
#include "velk/desktop/pickers/switcher.hpp"
#include "velk/desktop/settings.hpp"
#include "velk/desktop/settings/settings_view.hpp"
#include "velk/desktop/timeline/refresh.hpp"
#include "velk/desktop/selection/selection.hpp"
#include "velk/proto/release.hpp"

namespace velk::desktop {

inline constexpr std::string_view APP_TARGET = "velk_desktop::app";

// The organisation a connection belongs to; none for the server of
// desktop.toml without a sign-in.
using ConnectionKey = std::optional<std::string>;
using WebAccess = std::shared_ptr<const JobArgs>;

struct OrgConnection {
  chat::Chat chat;
  std::optional<ConnectionHandle> connection;
  std::shared_ptr<MediaClient> media_client;
  WebAccess web_access;
  std::uint64_t generation = 0;
};

struct OpeningTrace {
  std::string name;
  std::chrono::steady_clock::time_point start;
  // Chat-history batch id to the lines received in it.
  std::map<std::string, std::uint64_t> batches;
};

// The message the composer replies to, in the conversation it belongs to
// (ASCII lower case).
struct ReplyTarget {
  std::string conversation;
  std::string msgid;
  bool operator==(const ReplyTarget&) const = default;
};

using settings::SettingsMessage;

// The settings window as far as the main window hands it things.
struct SettingsWindow {
  DesktopSettings settings;
  std::optional<std::string> problem;
  std::uint8_t permission = 0;
  WebAccess web_access;
  bool several = false;
  std::optional<SettingsMessage> signin;
};

// The notification permission before any answer.
inline constexpr std::uint8_t PERMISSION_UNKNOWN = 255;

struct AppPorts {
  UiExecutor& executor;
  NetFactory& net;
  Clock& clock;
  ViewSink* sink = nullptr;
  Clipboard* clipboard = nullptr;
  // None: the home's secret store.
  std::shared_ptr<core::SecretStore> store;
  // The timeline's calendar days; local days unless a test fixes them.
  chat::DayOf day_of = local_day;
  // None: no background jobs start (no update check, sign-in or fetch).
  std::shared_ptr<Jobs> jobs{};
  Notifier* notifier = nullptr;
  WindowPort* window = nullptr;
  UrlOpener* opener = nullptr;
  // None: every picture is stored as failed.
  std::shared_ptr<const PictureDecoder> decoder{};
  FileChooser* chooser = nullptr;
};

// What later parts of the window plug in; each may be empty.
struct AppHooks {
  std::function<void(const ConnectionKey&, std::vector<NetEvent>)> notify_presence;
  std::function<void(const ConnectionKey&, std::deque<chat::Notification>, std::string own_nick)> notify_messages;
  std::function<void(const ConnectionKey&, std::uint64_t generation, WebAccess)> account_task;
  std::function<void(std::vector<std::string> nicks, const ConnectionKey&, std::uint64_t generation, WebAccess)>
      profiles_task;
  std::function<void(chat::AdminRequest, std::string verb, WebAccess)> admin_task;
  // One upload into the conversation of its share; none: the upload job.
  std::function<void(UploadTask)> upload_task;
};

class AppView : public std::enable_shared_from_this<AppView> {
 public:
  // Builds the view and connects.
  static std::shared_ptr<AppView> create(AppPorts ports, DesktopSettings settings,
                                         std::optional<std::string> problem, AppHooks hooks = {});
  AppView(const AppView&) = delete;
  AppView& operator=(const AppView&) = delete;
  ~AppView();

  // ---- connection and pump
  void connect();
  // False when the batch belongs to no live connection: its pump ends.
  bool apply_events(std::vector<NetEvent> batch, const ConnectionKey& key, std::uint64_t generation);
  // Pushes in order; stops at the first refused push. False when a line
  // was refused or there is no connection.
  bool send(const std::vector<irc::Line>& lines);
  std::optional<irc::Config> connection_config(const SignIn& signin) const;
  WebAccess web_access_for(const SignIn& signin) const;
  std::shared_ptr<MediaClient> media_client_for(const SignIn& signin) const;
  // The chat model and web access of a live connection.
  std::optional<std::pair<chat::Chat*, WebAccess>> chat_for(const ConnectionKey& key, std::uint64_t generation);
  void fetch_missing_profiles(const ConnectionKey& key, std::uint64_t generation);
  // Starts the account task of a connection with web access, when one is set.
  void start_account_task(const ConnectionKey& key, std::uint64_t generation, const WebAccess& access);
  [[nodiscard]] const std::optional<ConnectionHandle>& connection() const { return connection_; }
  // The current connection's command queue, while there is one.
  [[nodiscard]] const CommandSender* commands() const { return connection_ ? &connection_->commands : nullptr; }

  // ---- composer, navigation and menus
  void submit(std::string_view text);
  void open(std::string_view name);
  void step_conversation(int direction);
  void step_unread(int direction);
  [[nodiscard]] std::vector<SwitcherEntry> jump_entries() const;
  void new_message();
  void find_message(std::string_view msgid);
  void on_message_menu(const MessageMenuAction& action);
  void open_emoji_picker(std::string_view msgid);
  void run_admin_request(std::optional<chat::AdminRequest> request, std::string_view verb);
  [[nodiscard]] bool details_shown() const;
  // Pasted or dropped files for the open conversation.
  void share_files(std::vector<FileSource> files);
  // An upload's result: posted where its share began.
  void finish_upload(UploadTask task, proto::Result<proto::File> result);
  // "attach": the chooser's paths are shared.
  void click_attach();

  // ---- window actions and child views
  // The window's own answer to an action; GoesOn for those the toolkit
  // carries out (About, CloseWindow, Minimize, Zoom) and any other.
  keys::Outcome handle_action(keys::Action action);
  // A fresh switcher over the jump entries, replacing an open one.
  void jump_to();
  void on_switcher_event(const SwitcherResult& result);
  void on_compose_event(const ComposeResult& result);

  // ---- timeline
  void refresh();
  // The press on a run header "events:{}": expands or collapses the run.
  void press_run_header(std::string_view key);
  void set_list_at_end(bool at_end);
  // A press and release inside one link of a message: only http(s) opens.
  bool open_link(std::string_view target);
  void set_window_active(bool active) { window_active = active; }
  [[nodiscard]] const std::vector<TimelineRow>& rows() const { return timeline_.rows; }

  // ---- settings window
  void open_settings(std::optional<std::string> problem);
  void tell_settings(SettingsMessage message);
  [[nodiscard]] DesktopSettings attach_passphrase(DesktopSettings settings) const;
  // Saved and Closed drop the window; Saved takes its settings and
  // reconnects when the connection they describe changed. The sign-in,
  // sign-out and profile-name events act here.
  void on_settings_event(const settings::SettingsEvent& event);
  // Drops the settings window once its own delivery has returned, and
  // ends its events.
  void close_settings();

  // ---- notifications and organisations
  void notify_messages(const ConnectionKey& key, const std::deque<chat::Notification>& messages,
                       const std::string& own_nick);
  // Hands the chat model the switches' rule, so a burst copies only the
  // messages that may notify.
  void filter_notifications(chat::Chat& target);
  // The daemon's reports of one batch of the connection `key`.
  void notify_presence(const ConnectionKey& key, std::vector<NetEvent> events);
  // The key always names the connection's organisation; the title does only
  // while several organisations are connected.
  [[nodiscard]] NotifyRequest notification_text(const ConnectionKey& key, NotifyRequest request) const;
  void switch_organisation(std::string_view name);
  void sign_out(std::string_view organisation);
  void set_real_name(std::string_view name, bool only_here);
  void start_signin();
  // Whether the sign-in task keeps listening.
  bool on_signin_progress(SignInUpdate update, const std::string& web);
  struct OrgUnread {
    std::string name;
    std::uint64_t unread = 0;
    bool current = false;
    bool operator==(const OrgUnread&) const = default;
  };
  [[nodiscard]] std::optional<OrgUnread> org_unread(std::string_view name) const;

  // ---- pictures and previews (the drawing starts them)
  // `key` is the thumbnail address; `width` the size to fetch.
  void request_attachment_picture(std::string key, proto::File file, std::uint32_t width);
  void request_avatar(std::string_view nick, std::optional<std::string> address);
  void request_preview(proto::File file);
  // Results are applied only in the record of `epoch`.
  void store_picture(std::uint64_t epoch, std::string key, PictureEntry entry);
  void settle_picture(std::uint64_t epoch, std::string_view key);
  void store_preview(std::uint64_t epoch, std::string url, SharedPreview preview);
  const PictureEntry* picture(std::string_view key) { return media.picture(key); }
  const SharedPreview* preview(std::string_view url) { return media.preview(url); }
  std::vector<SharedImage> take_retired() { return media.take_retired(); }
  // A fresh, empty record; `epoch` is a number of the generation counter.
  void reset_media(std::uint64_t epoch);

  // ---- web-service replies
  void apply_profiles_reply(const ConnectionKey& key, std::uint64_t generation, const WebAccess& web,
                            std::expected<proto::Profiles, std::string> reply);
  void apply_role_reply(const ConnectionKey& key, std::uint64_t generation, const std::string& role);
  void show_admin_failure(const std::string& verb, const std::expected<void, std::string>& result);

  // ---- background tasks
  void on_notify_message(NotifyMessage message);
  void offer_update(std::optional<proto::Release> release);
  // Awaits the About prompt's answer: "Font Licence" (1) shows the licence.
  void ask_about(Prompter& prompter, Prompt prompt);

  // ---- sidebar and organisation rail listeners
  // Folds or unfolds the section and keeps the folded set.
  void shelf_clicked(chat::SidebarSection section);
  void channel_clicked(std::string_view name);
  void channel_right_pressed(std::string_view name, float x, float y);
  // The fold marker of a group head: toggles the group, opens nothing.
  void channel_marker_pressed(std::string_view name);
  void fold_clicked(std::string_view key);
  void org_clicked(std::string_view name);
  // Stars or unstars and keeps the pins; `pinned_now` as the menu found it.
  void side_menu_star(std::string_view name, bool pinned_now);
  void close_side_menu();
  // Enter (`hovered`) or leave of a person; sends a WHOIS at most once a
  // minute per nick.
  void hover_person(std::string_view nick, std::optional<std::string_view> second, bool hovered);

  // ---- window actions
  // Escape outside the pickers: closes the first open transient thing, else
  // marks the conversation read.
  EscapeStep escape();
  // The window-level copy of the selected message text; false when there
  // was nothing to copy.
  bool copy_selection();
  // Adds the reaction, or takes it back when it was given already.
  void react(std::string_view msgid, std::string_view emoji);
  void on_emoji_event(const EmojiPickerResult& result);

  // ---- element listeners, named after their element ids
  void click_reply(std::string_view msgid);
  void click_reply_cancel();
  void click_quote(std::string_view msgid);
  void click_quick(std::string_view msgid, std::string_view emoji);
  void click_reaction(std::string_view msgid, std::string_view emoji);
  void click_menu_row(const MessageMenuAction& action);
  void click_channel_members();
  void click_channel_watch(std::string_view name, bool watched_now);
  void click_channel_mute(std::string_view name, bool muted_now);
  void click_notify_later();
  void click_notify_enable();
  void click_guest_button(std::string_view nick, std::size_t button);
  void click_guest_confirm();
  void click_guest_cancel();
  void click_guest_unban(std::string_view nick);
  void click_guest_invite(std::string_view nick);
  void click_assign(std::string_view conversation, std::string_view member);
  void click_popover_message(std::string_view nick, bool guest);
  void click_person_open(std::string_view nick);
  void click_changing_now();
  void click_download_update();
  // "file:{}": a file or picture box opens its address as a message's.
  void click_file(std::string_view url);
  // The notification offer's "notify:later" or "notify:enable"; false for
  // any other id.
  bool click_notify_offer(std::string_view id);

  // ---- pointer listeners; each gives whether it stops the press there
  void press_app_left();
  // Any press, before the elements under the pointer see it.
  void press_app_any();
  void press_message_row(std::size_t row, WindowPoint at);
  bool press_more(std::size_t row, WindowPoint at);
  bool press_menu_backdrop();
  void press_events(std::string_view run);
  bool press_sender(std::string_view nick, std::optional<std::string> detail, WindowPoint at);
  void press_new_pill();
  void press_shortcuts_backdrop();
  void press_picker_backdrop();
  void press_compose_backdrop();
  void press_switcher_backdrop();
  void press_popover_backdrop();
  void press_side_menu_backdrop();
  // Files dropped on the conversation pane, in order.
  void drop_files(std::vector<std::string> paths);

  // ---- overlays and menus
  // The right press on a row or its "more:{}": the menu at the pointer,
  // recording the row's conversation, message index and id.
  void open_message_menu(std::size_t row, WindowPoint at);
  // The open menu's entries now; empty without a menu.
  [[nodiscard]] std::vector<MenuEntry> message_menu_entries() const;
  // A press the window saw while the overlay is open; `inside_panel` when it
  // is over the overlay's panel. Runs the backdrop's close handler; true
  // when the press stops there.
  bool overlay_press(Overlay overlay, PressButton button, bool inside_panel);
  // "popover:message" of the open popover.
  void click_popover_button();
  // "side-menu:star" of the open side menu.
  void click_side_menu_star();

  // ---- text selection over the rows
  // The point of row `row` under `at`, in the coordinates of the row's
  // layout (none: the row is not laid out).
  [[nodiscard]] TextPoint text_position(std::size_t row, LayoutPoint at, const RowLayout* layout) const;
  // The left press on a row's text starts a selection there; it stops there.
  bool press_text(std::size_t row, LayoutPoint at, const RowLayout* layout);
  // A move during the drag with the left button held moves the head.
  void move_text(std::size_t row, LayoutPoint at, const RowLayout* layout, bool left_held);
  // Drops the selection once the rows it was made on show other messages or
  // other text.
  void follow_selection(const TimelineRefresh& refresh);

  // ---- window state writes
  // The press on "details-edge" starts the drag.
  void press_details_edge();
  // A pointer move over the window, in logical pixels; true when the drag
  // changed the width.
  bool move_pointer(float viewport_width, float x);
  // The release anywhere: ends both drags, and keeps a dragged width.
  void save_details_width();
  // Moves the emoji to the front of the recent list and saves it.
  void keep_recent_emoji(std::string_view emoji);

  // ---- state the drawing reads
  chat::Chat chat;
  DesktopSettings settings;
  ConnectionKey current_key;
  std::uint64_t generation = 0;
  std::uint64_t generation_counter = 0;
  std::map<std::string, OrgConnection, std::less<>> other_orgs;
  std::shared_ptr<MediaClient> media_client;
  WebAccess web_access;
  std::shared_ptr<core::SecretStore> store;
  NotifySender clicks;
  std::uint8_t permission = PERMISSION_UNKNOWN;
  MediaState media;
  // The running sign-in; closing it cancels the sign-in.
  UiReceiver<SignInUpdate> pending_signin;

  std::unique_ptr<TextInput> composer;
  std::optional<SettingsWindow> settings_view;
  // The open settings window, while `settings_view` is set.
  std::shared_ptr<settings::SettingsView> settings_window;
  std::shared_ptr<Switcher> switcher;
  std::shared_ptr<Compose> compose;
  std::shared_ptr<EmojiPicker> emoji_picker;
  std::optional<std::string> emoji_target;
  std::size_t split_count = 1;

  std::optional<ReplyTarget> reply_target;
  std::optional<std::string> notice;
  std::optional<UnreadAnchor> unread_anchor;
  std::optional<std::string> highlighted;
  std::uint64_t new_count = 0;
  std::optional<OpeningTrace> opening_trace;
  std::optional<std::pair<std::string, std::optional<std::string>>> person_card;
  std::map<std::string, std::chrono::steady_clock::time_point> whois_times;
  std::optional<std::string> typing;
  std::optional<proto::Release> update;
  std::vector<std::string> uploads;
  std::vector<std::string> recent_emoji;
  std::optional<float> details_width;
  std::optional<bool> details_choice;
  bool details_dragging = false;
  std::set<std::string, std::less<>> expanded;
  std::set<std::string, std::less<>> open_groups;
  RunKeys expanded_runs;
  bool shortcuts_open = false;
  std::optional<MessageMenu> message_menu;
  std::optional<SideMenu> side_menu;
  std::optional<PersonPopover> popover;
  std::optional<GuestPrompt> guest_prompt;
  bool window_active = false;
  bool list_at_end = true;
  // The timeline text selection, and whether a drag is under way.
  std::optional<Selection> selection;
  bool selecting = false;

 private:
  struct Pump {
    UiReceiver<NetEvent> events;
  };

  AppView(AppPorts ports, AppHooks hooks);
  void spawn_event_pump(UiReceiver<NetEvent> events, ConnectionKey key, std::uint64_t generation);
  void end_pump(std::uint64_t generation);
  // Returns the lines to send, or hands the event back.
  std::variant<std::vector<irc::Line>, NetEvent> apply_event(chat::Chat& target, NetEvent event);
  bool push_all(chat::Chat& target, std::optional<ConnectionHandle>& handle, const std::vector<irc::Line>& lines);
  void trace_line(const irc::Line& line);
  void hand_over_wake_list();
  void redraw();
  void focus_composer();
  void subscribe_composer_events();
  friend class AppComposer;
  void start_tasks();
  // Part 1's hooks, where the caller left them empty.
  void fill_hooks();
  void start_upload(UploadTask task);
  // `avatar_side`: decode as an avatar of that side.
  void start_picture_task(std::string key, std::function<SharedBytes(Jobs&, const MediaClient&)> fetch,
                          int avatar_side = 0);
  void show_notice(const ConnectionKey& key, std::optional<NotifyRequest> request);
  void arm_tick(UiExecutor::Duration every, bool only_while_typing);

  AppPorts ports_;
  AppHooks hooks_;
  std::optional<ConnectionHandle> connection_;
  std::map<std::uint64_t, Pump> pumps_;
  UiReceiver<NotifyMessage> click_receiver_;
  std::shared_ptr<void> update_task_;
  TimelineState timeline_;
  Subscription composer_events_;
  // Serves the composer's events; lives as long as the view.
  std::unique_ptr<ComposerOwner> composer_owner_;
  Subscription settings_events_;
  // The handle was dropped because its thread refused a line.
  bool stopped_ = false;
};

// The name to open when stepping `direction` (+1, -1) through `names` from
// `current` (none, or not among them: forward the first, backward the last).
std::optional<std::string> step_target(const std::vector<std::string>& names,
                                       const std::optional<std::string>& current, int direction);
// The entry index to open when stepping through the unread ones.
std::optional<std::size_t> unread_step_target(const std::vector<SwitcherEntry>& entries,
                                              const std::vector<std::size_t>& unread,
                                              const std::optional<std::string>& current, int direction);

// One row as a plain line ("bob: hello"), for the window's stand-in list.
std::string row_text(const chat::Chat& chat, const TimelineRow& row);

}  // namespace velk::desktop
