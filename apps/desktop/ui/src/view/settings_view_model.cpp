/*
 * Turns the state of a SettingsView into Qt values for QML and sends QML's actions back to that
 * view. refresh() rebuilds the held texts and maps in one pass and ends with a single changed();
 * it runs once in the constructor, again on each redraw of the view and on each theme change. The
 * actions keep no result of their own: they lock the weak view pointer, do nothing when the view
 * has gone, and otherwise forward the call, so the held values change only in refresh().
 */
#include "view/settings_view_model.hpp"

#include <cstdlib>
#include <iterator>

#include "theme_object.hpp"
#include "velk/desktop/settings/elements.hpp"
#include "velk/desktop/settings/pages.hpp"

namespace velk::desktop::ui {
namespace {

namespace s = settings;

// The length is passed along because a string_view need not end in a zero byte. The bytes are
// decoded into a new string, so the result may outlive `v`.
QString qstring(std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }

// The id is left out of the map because refresh() uses it as the key under which this map is
// stored in toggles_.
QVariantMap toggle_value(const s::Toggle& t) {
  return {{"label", qstring(t.label)}, {"mark", qstring(t.mark)}, {"markColor", to_qcolor(t.mark_color)},
          {"on", t.on}};
}

// Invitation leaves the switch and shares the last return, so a value outside the enum also yields
// a string. There is no default case, which lets a compiler warn when a new enumerator is not
// handled here.
QString shows_name(s::SignInShows shows) {
  switch (shows) {
    case s::SignInShows::Asking:
      return "asking";
    case s::SignInShows::Code:
      return "code";
    case s::SignInShows::Accounts:
      return "accounts";
    case s::SignInShows::Invitation:
      break;
  }
  return "invitation";
}

// Missing optionals become empty strings, so each key is present whatever the page shows. A row
// carries its organisation besides its ids because signOut() takes the organisation.
QVariantMap account_value(const s::AccountPage& p) {
  QVariantList accounts;
  for (const s::AccountRow& row : p.accounts) {
    accounts.push_back(QVariantMap{{"id", qstring(row.id)},
                                   {"line", qstring(row.line)},
                                   {"note", row.note ? qstring(*row.note) : QString()},
                                   {"signOutId", qstring(row.sign_out.id)},
                                   {"signOutName", qstring(row.sign_out.accessible_label)},
                                   {"organisation", qstring(row.organisation)}});
  }
  return {{"shows", shows_name(p.shows)},
          {"note", p.note ? qstring(p.note->text) : QString()},
          {"code", qstring(p.code.caption)},
          {"startLabel", qstring(p.start_label)},
          {"error", p.error ? qstring(p.error->caption) : QString()},
          {"errorName", p.error ? qstring(p.error->accessible_label) : QString()},
          {"accounts", accounts},
          {"help", qstring(p.help.text)}};
}

// The keys status, buttonId and buttonCaption exist only while permission is true, so a reader has
// to look at permission first. A permission row without a button still has both button keys, as
// empty strings.
QVariantMap notifications_value(const s::NotificationsPage& p) {
  QVariantMap out{{"hint", qstring(p.hint.text)}, {"permission", p.permission.has_value()}};
  if (p.permission) {
    out.insert("status", qstring(p.permission->status.caption));
    out.insert("buttonId", p.permission->button ? qstring(p.permission->button->id) : QString());
    out.insert("buttonCaption", p.permission->button ? qstring(p.permission->button->caption) : QString());
  }
  return out;
}

// Only the ids of the options go in here; their labels and marks are found under the same ids in
// toggles_, which refresh() fills from the same page. Both allow and keep must come with a
// text_color, since the two are dereferenced whether or not there is a warning.
QVariantMap agents_value(const s::AgentsPage& p) {
  QStringList options;
  for (const s::Toggle& t : p.options) options << qstring(t.id);
  QStringList description;
  for (const std::string& line : p.description) description << qstring(line);
  return {{"status", p.status ? qstring(p.status->caption) : QString()},
          {"optionIds", options},
          {"confirm", p.warning.has_value()},
          {"warning", p.warning ? qstring(p.warning->caption) : QString()},
          {"allowCaption", qstring(p.allow.caption)},
          {"allowColor", to_qcolor(*p.allow.text_color)},
          {"keepCaption", qstring(p.keep.caption)},
          {"keepColor", to_qcolor(*p.keep.text_color)},
          {"description", description},
          {"descriptionColor", to_qcolor(p.description_color)}};
}

QString profile_shows_name(s::ProfileShows shows) {
  switch (shows) {
    case s::ProfileShows::Asking:
      return "asking";
    case s::ProfileShows::Failed:
      return "failed";
    case s::ProfileShows::Loaded:
      return "loaded";
    case s::ProfileShows::NotSignedIn:
      break;
  }
  return "none";
}

// Nothing in the code ties this list to s::PAGES, so a page added, removed or moved there needs
// the same change here.
constexpr std::string_view HEADINGS[] = {"ACCOUNT", "PROFILE", "MESSAGES", "NOTIFICATIONS", "AGENTS", "ANALYTICS"};

}  // namespace

// The TextFields are made before the first refresh() because that walks fields_ to build
// form_fields_. They are children of this object, which therefore deletes them. If the view has
// already gone, there are no fields and the values stay at their defaults.
SettingsViewModel::SettingsViewModel(std::weak_ptr<s::SettingsView> view, QObject* parent)
    : QObject(parent), view_(std::move(view)), pages_(new RowsModel({"elementId", "label", "current", "weight"}, this)) {
  if (auto v = view_.lock()) {
    for (const s::SettingsField& f : v->fields) fields_[std::string(f.key)] = new TextField(f.input, this);
    // The callback holds a bare `this`, which is why the destructor has to take it back.
    v->set_redraw([this] { refresh(); });
  }
  connect(&Theme::instance(), &Theme::changed, this, &SettingsViewModel::refresh);
  refresh();
}

// The view can outlive this object. Without the reset, its next redraw would call refresh() on a
// destroyed object.
SettingsViewModel::~SettingsViewModel() {
  if (auto v = view_.lock()) v->set_redraw(nullptr);
}

QString SettingsViewModel::backdrop_id() { return qstring(s::BACKDROP_ID); }
QString SettingsViewModel::panel_id() { return qstring(s::PANEL_ID); }
QString SettingsViewModel::panel_name() { return qstring(s::PANEL_NAME); }
QString SettingsViewModel::key_context() { return qstring(s::KEY_CONTEXT); }
QString SettingsViewModel::title() { return qstring(s::TITLE); }
QString SettingsViewModel::source_id() { return qstring(s::SOURCE_ID); }
QString SettingsViewModel::pages_id() { return qstring(s::PAGES_ID); }
QString SettingsViewModel::sections_id() { return qstring(s::SECTIONS_ID); }
QString SettingsViewModel::error_id() { return qstring(s::ERROR_ID); }
QString SettingsViewModel::cancel_id() { return qstring(s::CANCEL_ID); }
QString SettingsViewModel::save_id() { return qstring(s::SAVE_ID); }

QStringList SettingsViewModel::headings() {
  QStringList out;
  for (std::string_view h : HEADINGS) out << qstring(h);
  return out;
}

// The prefix is the one toggle() cuts off again, so an id from this list can be passed to toggle()
// as it is.
QStringList SettingsViewModel::notify_ids() {
  QStringList out;
  for (const s::NotifySwitchSpec& spec : s::NOTIFY_SWITCHES) out << qstring("notify:" + std::string(spec.key));
  return out;
}

// When the view has gone, the last values stay in place and changed() is not emitted.
void SettingsViewModel::refresh() {
  auto v = view_.lock();
  if (!v) return;
  // HOME is read on every render.
  const s::Frame f = s::frame(*v, std::getenv("HOME"));
  source_ = qstring(f.source);
  footer_ = qstring(f.footer);
  show_cancel_ = f.cancel;
  error_ = f.error ? qstring(*f.error) : QString();
  page_ = static_cast<int>(v->page);
  std::vector<RowsModel::Row> rows;
  // The four values stand in the order of the role names given to pages_ in the constructor;
  // swapping two would put them under each other's role.
  for (const s::PageEntry& e : f.pages) rows.push_back({qstring(e.id), qstring(e.label), e.current, e.font_weight});
  pages_->assign(std::move(rows));

  // Only the labels, colours and fault marks are new on each pass. The TextField pointers are
  // those made in the constructor, so a redraw does not replace an input that is being typed in.
  form_fields_.clear();
  for (const auto& [key, field] : fields_) {
    const s::FormField ff = s::form_field(*v, key);
    form_fields_.insert(qstring(key), QVariantMap{{"label", qstring(ff.label)},
                                                  {"labelColor", to_qcolor(ff.label_color)},
                                                  {"atFault", ff.at_fault},
                                                  {"field", QVariant::fromValue(field)}});
  }
  const s::AccountPage account = s::account_page(*v);
  const s::NotificationsPage notifications = s::notifications_page(*v);
  const s::AgentsPage agents = s::agents_page(*v);
  const s::MessagesPage messages = s::messages_page(*v);
  const s::PrivacyPage privacy = s::privacy_page(*v);
  // One flat map serves the switches of all pages, whichever page is open. An insert under an
  // existing key replaces the value, so a toggle id has to be unique across pages.
  toggles_.clear();
  // The pointers refer to the page values held in the locals above, which must stay alive through
  // the loop.
  for (const s::Toggle* t : {&account.tls, &messages.compact, &privacy.telemetry}) {
    toggles_.insert(qstring(t->id), toggle_value(*t));
  }
  for (const s::Toggle& t : notifications.switches) toggles_.insert(qstring(t.id), toggle_value(t));
  for (const s::Toggle& t : agents.options) toggles_.insert(qstring(t.id), toggle_value(t));
  const s::ProfilePage profile = s::profile_page(*v);
  if (profile.just_here) toggles_.insert(qstring(profile.just_here->id), toggle_value(*profile.just_here));
  // A new TextField is made only when the page brings a name input other than the one already
  // wrapped. Making one on every redraw would hand QML a different field object each time.
  if (profile.name && (!profile_field_ || profile_field_->lock() != profile.name)) {
    profile_field_ = new TextField(profile.name, this);
  }
  profile_ = QVariantMap{{"shows", profile_shows_name(profile.shows)},
                         {"note", profile.note ? qstring(profile.note->text) : QString()},
                         {"error", profile.error ? qstring(profile.error->caption) : QString()},
                         {"errorName", profile.error ? qstring(profile.error->accessible_label) : QString()},
                         {"said", qstring(profile.said.caption)},
                         {"justHere", profile.just_here.has_value()}};
  if (profile.said.text_color) profile_.insert("saidColor", to_qcolor(*profile.said.text_color));
  // The test is on profile.name because profile_field_ keeps pointing to the last field after the
  // form has gone.
  if (profile.name) profile_.insert("field", QVariant::fromValue(profile_field_));
  account_ = account_value(account);
  notifications_ = notifications_value(notifications);
  agents_ = agents_value(agents);
  privacy_text_ = qstring(privacy.sentence.text);
  // Emitted last, so a handler reading several properties finds them all from the same pass.
  emit changed();
}

void SettingsViewModel::save() {
  if (auto v = view_.lock()) v->save();
}

void SettingsViewModel::cancel() {
  if (auto v = view_.lock()) v->click_cancel();
}

// The number comes from QML and indexes an array, so both ends are checked first; an out-of-range
// page is ignored. page_ is left alone here and follows the view in the next refresh().
void SettingsViewModel::selectPage(int page) {
  auto v = view_.lock();
  if (!v || page < 0 || page >= static_cast<int>(std::size(s::PAGES))) return;
  v->select_page(s::PAGES[page]);
}

// Full ids are compared directly and families of ids by their prefix. An id that matches no branch
// does nothing.
void SettingsViewModel::toggle(const QString& id) {
  auto v = view_.lock();
  if (!v) return;
  const std::string key = id.toStdString();
  if (key == s::TLS_ID) {
    v->flip_tls();
  } else if (key == "settings:compact") {
    v->flip_compact();
  } else if (key == "settings:telemetry") {
    v->flip_telemetry();
  } else if (key.starts_with("notify:")) {
    // The prefix "notify:" is 7 characters long, so the rest is the bare switch key. The
    // string_view points into `key`, which lives until the call has returned.
    v->flip_notify(std::string_view(key).substr(7));
  } else if (key == s::JUST_HERE_ID) {
    v->flip_just_here();
  } else if (key.starts_with("settings:queries-")) {
    // The prefix "settings:queries-" is 17 characters long, and what follows is a mode name.
    const std::string_view name = std::string_view(key).substr(17);
    for (std::size_t i = 0; i < std::size(core::ipc::QUERY_MODE_NAMES); ++i) {
      // The position of the name becomes the enum value: a match at index 1 gives
      // static_cast<s::QueryMode>(1). The name table and the enum must therefore keep the same
      // order. An unknown name matches nothing and is ignored.
      if (core::ipc::QUERY_MODE_NAMES[i] == name) v->click_query_mode(static_cast<s::QueryMode>(i));
    }
  }
}

void SettingsViewModel::startSignIn() {
  if (auto v = view_.lock()) v->start_signin();
}

void SettingsViewModel::cancelSignIn() {
  if (auto v = view_.lock()) v->cancel_signin();
}

void SettingsViewModel::signOut(const QString& organisation) {
  if (auto v = view_.lock()) v->sign_out(organisation.toStdString());
}

// These ids start with "notify:" like the switch ids but must not go through toggle(), which would
// take "ask" for the key of a switch.
void SettingsViewModel::permissionButton(const QString& id) {
  if (auto v = view_.lock()) s::click_permission_button(*v, id.toStdString());
}

void SettingsViewModel::saveProfile() {
  if (auto v = view_.lock()) v->save_profile();
}

void SettingsViewModel::allowAnyone() {
  if (auto v = view_.lock()) v->allow_anyone();
}

void SettingsViewModel::keepQueries() {
  if (auto v = view_.lock()) v->keep_queries();
}

// With the view gone there is nothing to act on and the answer is GoesOn; otherwise the outcome is
// the one s::handle() gives.
keys::Outcome SettingsViewModel::handle(keys::Action action) {
  auto v = view_.lock();
  return v ? s::handle(*v, action) : keys::Outcome::GoesOn;
}

}  // namespace velk::desktop::ui
