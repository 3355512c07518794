#include "view/settings_view_model.hpp"

#include <cstdlib>
#include <iterator>

#include "theme_object.hpp"
#include "velk/desktop/settings/elements.hpp"

namespace velk::desktop::ui {
namespace {

namespace s = settings;

QString qstring(std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }

QVariantMap toggle_value(const s::Toggle& t) {
  return {{"label", qstring(t.label)}, {"mark", qstring(t.mark)}, {"markColor", to_qcolor(t.mark_color)},
          {"on", t.on}};
}

constexpr std::string_view HEADINGS[] = {"ACCOUNT", "PROFILE", "MESSAGES", "NOTIFICATIONS", "AGENTS", "ANALYTICS"};

}  // namespace

SettingsViewModel::SettingsViewModel(std::weak_ptr<s::SettingsView> view, QObject* parent)
    : QObject(parent), view_(std::move(view)), pages_(new RowsModel({"elementId", "label", "current", "weight"}, this)) {
  if (auto v = view_.lock()) {
    for (const s::SettingsField& f : v->fields) fields_[std::string(f.key)] = new TextField(f.input, this);
    v->set_redraw([this] { refresh(); });
  }
  connect(&Theme::instance(), &Theme::changed, this, &SettingsViewModel::refresh);
  refresh();
}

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

QStringList SettingsViewModel::notify_ids() {
  QStringList out;
  for (const s::NotifySwitchSpec& spec : s::NOTIFY_SWITCHES) out << qstring("notify:" + std::string(spec.key));
  return out;
}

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
  for (const s::PageEntry& e : f.pages) rows.push_back({qstring(e.id), qstring(e.label), e.current, e.font_weight});
  pages_->assign(std::move(rows));

  form_fields_.clear();
  for (const auto& [key, field] : fields_) {
    const s::FormField ff = s::form_field(*v, key);
    form_fields_.insert(qstring(key), QVariantMap{{"label", qstring(ff.label)},
                                                  {"labelColor", to_qcolor(ff.label_color)},
                                                  {"atFault", ff.at_fault},
                                                  {"field", QVariant::fromValue(field)}});
  }
  toggles_.clear();
  toggles_.insert(qstring(s::TLS_ID), toggle_value(s::toggle(std::string(s::TLS_ID), s::TLS_LABEL, v->tls)));
  for (const s::NotifySwitchSpec& spec : s::NOTIFY_SWITCHES) {
    const s::Toggle t = *s::notify_switch(v->prefs, spec.key);
    toggles_.insert(qstring(t.id), toggle_value(t));
  }
  emit changed();
}

void SettingsViewModel::save() {
  if (auto v = view_.lock()) v->save();
}

void SettingsViewModel::cancel() {
  if (auto v = view_.lock()) v->click_cancel();
}

void SettingsViewModel::selectPage(int page) {
  auto v = view_.lock();
  if (!v || page < 0 || page >= static_cast<int>(std::size(s::PAGES))) return;
  v->select_page(s::PAGES[page]);
}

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
    v->flip_notify(std::string_view(key).substr(7));
  }
}

keys::Outcome SettingsViewModel::handle(keys::Action action) {
  auto v = view_.lock();
  return v ? s::handle(*v, action) : keys::Outcome::GoesOn;
}

}  // namespace velk::desktop::ui
