/*
 * Turns the core's details panel and profile card into nested maps and lists that QML can bind to.
 * `set` keeps a panel that differs from the stored one, `build` converts it into the cached
 * members, and `changed` then tells QML to read them through the getters. The helpers work from
 * the inside out: elements become box maps, sessions go into machines, machines into people.
 * Colours and paddings are resolved on the way, so QML receives plain values.
 */
#include "view/details_view.hpp"

#include <QStringList>

#include <string>

#include "theme_object.hpp"
#include "view/frame_view.hpp"

namespace velk::desktop::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(const std::optional<std::string>& s) { return s ? QString::fromStdString(*s) : QString(); }

// element_map with the background the pills and boxes need.
QVariantMap box_map(const theme::Element& e) {
  // Starts from the shared element map; `insert` replaces a key already there, so the values set
  // below win over those from `element_map`.
  QVariantMap m = element_map(e);
  m.insert("background", e.background ? to_qcolor(*e.background) : QColor(Qt::transparent));
  m.insert("borderColor", e.border_color ? to_qcolor(*e.border_color) : QColor(Qt::transparent));
  m.insert("weight", e.font_weight ? static_cast<int>(*e.font_weight) : 400);
  m.insert("paddingTop", static_cast<qreal>(e.padding_rem.top * REM_PX));
  m.insert("paddingRight", static_cast<qreal>(e.padding_rem.right * REM_PX));
  m.insert("paddingBottom", static_cast<qreal>(e.padding_rem.bottom * REM_PX));
  m.insert("paddingLeft", static_cast<qreal>(e.padding_rem.left * REM_PX));
  return m;
}

// An absent element becomes a blank one with no role, so QML can read the same keys in both cases.
QVariantMap optional_map(const std::optional<theme::Element>& e) {
  theme::Element blank;
  blank.role = theme::Role::None;
  return box_map(e ? *e : blank);
}

QVariantList strings(const std::vector<std::string>& texts) {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string& t : texts) out.push_back(q(t));
  return out;
}

// Nests two levels: a person with two machines of one session each gives a `machines` list of two
// maps, each holding a `sessions` list of one. The lists keep the core's order.
QVariantMap person_map(const view::PersonRow& p) {
  QVariantList machines;
  for (const view::MachineBlock& m : p.machines) {
    QVariantList sessions;
    for (const view::SessionRow& s : m.sessions) {
      sessions.push_back(QVariantMap{{"box", box_map(s.box)},
                                     {"conversation", q(s.conversation)},
                                     {"machine", q(s.machine)},
                                     {"session", q(s.session)},
                                     {"agent", q(s.agent)},
                                     {"detail", q(s.detail)}});
    }
    machines.push_back(QVariantMap{{"caption", q(m.caption)}, {"sessions", sessions}});
  }
  return {
      {"elementId", q(p.id)},
      {"nick", q(p.nick)},
      {"toggle", box_map(p.toggle)},
      {"hasMachines", p.has_machines},
      {"message", box_map(p.message)},
      {"dot", to_qcolor(p.dot)},
      {"isOperator", p.is_operator},
      {"name", q(p.name)},
      {"nameColor", to_qcolor(p.name_color)},
      {"kind", optional_map(p.kind)},
      {"agents", q(p.agents)},
      {"you", p.you},
      {"machines", machines},
  };
}

QVariantMap intent_map(const view::IntentRow& r) {
  QVariantList files;
  for (const view::IntentFileLine& f : r.files) files.push_back(QVariantMap{{"path", q(f.path)}, {"color", to_qcolor(f.color)}});
  return {
      {"elementId", q(r.id)},
      {"border", to_qcolor(r.border)},
      {"name", box_map(r.name.name)},
      {"second", optional_map(r.name.second)},
      {"session", q(r.session)},
      {"until", q(r.until)},
      {"summary", q(r.summary)},
      {"files", files},
      {"also", q(r.also)},
  };
}

}  // namespace

QVariantMap profile_card_map(const view::ProfileCard& card) {
  QVariantList groups;
  for (const auto& [title, texts] : card.groups) groups.push_back(QVariantMap{{"title", q(title)}, {"texts", strings(texts)}});
  return {
      {"elementId", q(card.id)},
      {"name", q(card.name)},
      {"presence", q(card.presence)},
      {"presenceColor", to_qcolor(card.presence_color)},
      {"line", q(card.line)},
      {"details", strings(card.details)},
      {"groups", groups},
  };
}

// Builds from the default panel at once, so the maps hold their keys before the first `set`.
DetailsView::DetailsView(QObject* parent) : QObject(parent) { build(); }

// An equal panel stops here, which spares QML from evaluating its bindings again. The maps are
// rebuilt before the signal because its handlers read them straight away.
void DetailsView::set(view::DetailsPanel panel) {
  if (panel == panel_) return;
  panel_ = std::move(panel);
  build();
  emit changed();
}

void DetailsView::build() {
  // Absent parts keep their keys, so bindings always find them.
  theme::Element blank;
  blank.role = theme::Role::None;
  box_ = box_map(panel_.box);
  // Stands in for a missing agent and gives it an empty `elementId`. `a` refers either to this
  // local or into `panel_`, so neither may change before the map is filled.
  const view::AgentBox none_agent{"", blank, "", "", std::nullopt, std::nullopt};
  const view::AgentBox& a = panel_.agent ? *panel_.agent : none_agent;
  agent_ = {{"elementId", q(a.id)},   {"caption", box_map(a.caption)},  {"name", q(a.name)},
            {"on", q(a.on)},          {"takingOn", q(a.taking_on)},     {"lastActive", q(a.last_active)}};
  people_caption_ = box_map(panel_.people_caption);
  // This list is appended to, unlike the members assigned whole, so the previous panel's people
  // have to go first.
  people_.clear();
  for (const view::PersonRow& p : panel_.people) people_.push_back(person_map(p));
  view::ChangingNow none_changing;
  none_changing.header = blank;
  const view::ChangingNow& c = panel_.changing ? *panel_.changing : none_changing;
  QVariantList overlaps;
  for (const view::OverlapRow& o : c.overlaps)
    overlaps.push_back(QVariantMap{{"elementId", q(o.id)}, {"path", q(o.path)}, {"names", q(o.names)}});
  QVariantList intents;
  for (const view::IntentRow& i : c.intents) intents.push_back(intent_map(i));
  // `shown` is what separates a missing block from a present one, as the other keys exist either
  // way.
  changing_ = {{"shown", panel_.changing.has_value()},
               {"header", box_map(c.header)},
               {"marker", q(c.marker)},
               {"titleColor", to_qcolor(c.title_color)},
               {"count", static_cast<int>(c.count)},
               {"open", c.open},
               {"overlaps", overlaps},
               {"intents", intents}};
}

}  // namespace velk::desktop::ui
