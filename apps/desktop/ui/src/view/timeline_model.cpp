/*
 * Offers the timeline rows of an AppView to QML as a list model and passes clicks back to the
 * view. The rows stay in the view: apply() repeats each of its list changes on count_ and cache_,
 * which must keep matching the view's rows index by index. Row values are built when data() or
 * tools() first asks for them and are then kept in cache_. sync() watches what those values depend
 * on besides the rows, and drops them all when it differs.
 */
#include "view/timeline_model.hpp"

#include <fmt/format.h>

#include "theme_object.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/time/labels.hpp"
#include "velk/desktop/view/timeline_list.hpp"
#include "view/timeline_row_map.hpp"

namespace velk::desktop::ui {

namespace {

std::string s(const QString& text) { return text.toStdString(); }
// An empty string from QML stands for no value.
std::optional<std::string> optional(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
}

// The variant's index picks the name, so index 0 is "day" and index 7 is "new-line". The array has
// to follow the order of the alternatives in TimelineRow.
const char* kind_of(const TimelineRow& row) {
  constexpr const char* NAMES[] = {"day", "chat", "action", "activity", "events", "post", "note", "new-line"};
  return NAMES[row.value.index()];
}

}  // namespace

TimelineModel::TimelineModel(QObject* parent) : QAbstractListModel(parent) {
  // Colours are read when a row is built: a new appearance rebuilds them.
  connect(&Theme::instance(), &Theme::changed, this, &TimelineModel::sync);
}

// Recording the context keeps the next sync() from dropping rows when nothing has changed since.
// The row count is not touched here; it arrives through apply().
void TimelineModel::set_view(AppView* view) {
  view_ = view;
  if (view_ != nullptr) context_ = context_key();
}

void TimelineModel::apply(const ListUpdate& update) {
  // dayPill() compares only the number of rows. A splice that removes two and inserts two keeps
  // that number, so the cached day rows must be dropped here.
  days_.reset();
  // Read before any change is announced, because handlers of the signals below may call
  // setListAtEnd(). What counts is whether the list was at its end before the update.
  const bool at_end = view_ != nullptr && view_->list_at_end;
  if (const auto* reset = std::get_if<ListUpdate::Reset>(&update.value)) {
    // Rows laid out from the top would be dropped at once for the end's.
    if (at_end && reset->count > 0) emit resettingAtEnd();
    beginResetModel();
    count_ = static_cast<int>(reset->count);
    cache_.assign(reset->count, std::nullopt);
    endResetModel();
  } else if (const auto* splice = std::get_if<ListUpdate::Splice>(&update.value)) {
    const int at = static_cast<int>(splice->at);
    // A replacement is a removal followed by an insertion at the same index. Qt wants count_ and
    // cache_ changed between the begin and end calls, so that rowCount() agrees with what views
    // have been told.
    if (splice->removed > 0) {
      // Qt takes the last row inclusively: two rows removed at 4 are announced as 4 to 5.
      beginRemoveRows({}, at, at + static_cast<int>(splice->removed) - 1);
      count_ -= static_cast<int>(splice->removed);
      cache_.erase(cache_.begin() + at, cache_.begin() + at + static_cast<long>(splice->removed));
      endRemoveRows();
    }
    if (splice->inserted > 0) {
      beginInsertRows({}, at, at + static_cast<int>(splice->inserted) - 1);
      count_ += static_cast<int>(splice->inserted);
      cache_.insert(cache_.begin() + at, splice->inserted, std::nullopt);
      endInsertRows();
    }
    // Rows name their elements by their index: the moved ones again.
    if (splice->removed != splice->inserted) forget(at + static_cast<int>(splice->inserted), count_);
  } else if (const auto* remeasure = std::get_if<ListUpdate::Remeasure>(&update.value)) {
    // The row stays where it is, but its value is built anew when next read.
    const int row = static_cast<int>(remeasure->row);
    forget(row, row + 1);
  }
  ++revision_;
  emit stateChanged();
  // Comes last, when the new rows are in place and there is a new end to scroll to.
  if (at_end) emit followEnd();
}

std::size_t TimelineModel::values_held() const {
  return static_cast<std::size_t>(std::ranges::count_if(cache_, [](const auto& c) { return c.has_value(); }));
}

// The range excludes `to`, while dataChanged() includes its last row. With count_ at 5, forget(3,
// 10) is cut to 3 and 4 and announces 3 to 4. An empty range, or one that starts past the end,
// announces nothing.
void TimelineModel::forget(int from, int to) {
  if (from >= to || from >= count_) return;
  to = std::min(to, count_);
  // The values go before the signal, since a view may read data() from within it and would
  // otherwise get the old value again.
  for (int i = from; i < to; ++i) cache_[static_cast<std::size_t>(i)].reset();
  emit dataChanged(index(from), index(to - 1));
}

// Gathers into one string what row values use from outside the rows; a new dependency of that kind
// has to be added, or cached rows go stale. The day number is in it so that the first sync() after
// local midnight rebuilds the rows. view_ must not be null, which both callers check.
std::string TimelineModel::context_key() const {
  const AppView& v = *view_;
  std::string key = fmt::format("{}|{}|", v.settings.identity.compact, Theme::instance().dark());
  if (v.reply_target) key += v.reply_target->conversation + "/" + v.reply_target->msgid;
  key += "|";
  for (const std::string& e : v.recent_emoji) key += e + " ";
  const auto today = std::chrono::floor<std::chrono::days>(local_now());
  key += fmt::format("|{}", today.time_since_epoch().count());
  return key;
}

// The cached rows are dropped only when the context differs, but the pill is worked out on each
// call and stateChanged() is emitted each time.
void TimelineModel::sync() {
  if (view_ == nullptr) return;
  std::string key = context_key();
  if (key != context_) {
    context_ = std::move(key);
    forget(0, count_);
    ++revision_;
  }
  const std::optional<std::string> pill = view::new_pill(view_->list_at_end, view_->new_count);
  QString text = pill ? QString::fromStdString(*pill) : QString();
  if (text != new_pill_) new_pill_ = std::move(text);
  emit stateChanged();
}

int TimelineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant TimelineModel::data(const QModelIndex& index, int role) const {
  if (view_ == nullptr || !index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  const std::vector<TimelineRow>& rows = view_->rows();
  // Both lengths are checked because the view's rows may already have changed while cache_ still
  // waits for its apply().
  if (row >= rows.size() || row >= cache_.size()) return {};
  const chat::Chat& chat = view_->chat;
  // Null when `current` is not the index of a conversation; the conversation role is then empty.
  const chat::Conversation* open = chat.current < chat.conversations.size() ? &chat.conversations[chat.current] : nullptr;
  switch (role) {
    case RowRole: return QVariant::fromValue(row_at(row));
    case KindRole: return QString::fromLatin1(kind_of(rows[row]));
    case ConversationRole: return open ? QString::fromStdString(open->name) : QString();
    case MessageRole: {
      const auto message = rows[row].message();
      // A row without a message gives an invalid QVariant, which keeps it apart from message index
      // 0.
      return message ? QVariant(static_cast<qlonglong>(*message)) : QVariant();
    }
    case MsgidRole: {
      const auto id = msgid_of(index.row());
      return id ? QString::fromStdString(*id) : QString();
    }
    case TextRole: return QString::fromStdString(row_text(chat, rows[row]));
    case ShapeRole: {
      // Asking for the shape builds and caches the row value if it is not there yet.
      const QString layout = row_at(row).layout.toString();
      return layout == "first" || layout == "continuation" ? layout : QStringLiteral("other");
    }
    default: return {};
  }
}

// Fills the cache although it is const. The caller must have checked `row` against cache_, and the
// reference holds only until that entry is forgotten or cache_ changes size.
const RowValue& TimelineModel::row_at(std::size_t row) const {
  std::optional<Cached>& cached = cache_[row];
  if (!cached) {
    std::optional<view::RowContext> context = view::row_context(*view_);
    // The tools are made when the row is first hovered.
    if (context) context->tools = false;
    const view::MessageRowView v =
        context ? view::message_row(*context, view_->rows(), row) : view::MessageRowView{view::MessageRowView::Empty{}};
    cached.emplace();
    cached->row = row_value(v, *view_, row);
  }
  return cached->row;
}

// Built on the first call for a row and kept beside its value, so forget() drops both. The recent
// emoji are part of context_key(), so a change to them clears the cached tools at the next sync().
QVariantMap TimelineModel::tools(int row) const {
  if (view_ == nullptr || row < 0 || static_cast<std::size_t>(row) >= view_->rows().size() ||
      static_cast<std::size_t>(row) >= cache_.size())
    return {};
  const auto at = static_cast<std::size_t>(row);
  if (!row_at(at).hasTools.toBool()) return {};
  // row_at() above has filled this entry, so it can be dereferenced.
  std::optional<QVariantMap>& tools = cache_[at]->tools;
  if (!tools) tools = tools_map(view::row_tools(at, view_->recent_emoji));
  return *tools;
}

QHash<int, QByteArray> TimelineModel::roleNames() const {
  return {{RowRole, "row"},     {KindRole, "kind"},   {ConversationRole, "conversation"},
          {MessageRole, "message"}, {MsgidRole, "msgid"}, {TextRole, "line"}, {ShapeRole, "shape"}};
}

// Gives a value only when there is a view, an open conversation and a message at the row's index.
// The click methods below rely on this: a result means that view_ is not null.
std::optional<std::string> TimelineModel::msgid_of(int row) const {
  if (view_ == nullptr || row < 0) return std::nullopt;
  const std::vector<TimelineRow>& rows = view_->rows();
  const chat::Chat& chat = view_->chat;
  if (static_cast<std::size_t>(row) >= rows.size() || chat.current >= chat.conversations.size()) return std::nullopt;
  const auto message = rows[static_cast<std::size_t>(row)].message();
  const auto& messages = chat.conversations[chat.current].messages;
  if (!message || *message >= messages.size()) return std::nullopt;
  return messages[*message].msgid;
}

QString TimelineModel::dayPill(int top) const {
  if (view_ == nullptr || top < 0) return {};
  const auto today = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(local_now()));
  const std::vector<TimelineRow>& rows = view_->rows();
  // Found by halving over the day rows, kept until the rows change: asked
  // on every scroll step.
  if (!days_ || days_->rows != rows.size()) days_ = Days{rows.size(), view::day_rows(rows)};
  const auto pill = view::day_pill(rows, days_->at, static_cast<std::size_t>(top), today);
  return pill ? QString::fromStdString(*pill) : QString();
}

void TimelineModel::pressNewPill() {
  if (view_ != nullptr) view_->press_new_pill();
}

void TimelineModel::setListAtEnd(bool at_end) {
  if (view_ != nullptr) view_->set_list_at_end(at_end);
}

void TimelineModel::toggleRun(const QString& key) {
  if (view_ != nullptr) view_->press_events(s(key));
}

// The row is turned into a message id at once, so the view acts on the message and not on a
// position that can shift.
void TimelineModel::clickReaction(int row, const QString& emoji) {
  if (auto id = msgid_of(row)) view_->click_reaction(*id, s(emoji));
}

void TimelineModel::clickQuick(int row, const QString& emoji) {
  if (auto id = msgid_of(row)) view_->click_quick(*id, s(emoji));
}

void TimelineModel::clickReact(int row) {
  if (auto id = msgid_of(row)) view_->open_emoji_picker(*id);
}

void TimelineModel::clickReply(int row) {
  if (auto id = msgid_of(row)) view_->click_reply(*id);
}

void TimelineModel::openMessageMenu(int row, qreal x, qreal y) {
  if (view_ == nullptr || row < 0) return;
  view_->press_message_row(static_cast<std::size_t>(row), {static_cast<float>(x), static_cast<float>(y)});
}

void TimelineModel::openLink(const QString& target) {
  if (view_ != nullptr) view_->open_link(s(target));
}

void TimelineModel::openFile(const QString& url) {
  if (view_ != nullptr) view_->click_file(s(url));
}

void TimelineModel::clickQuote(const QString& msgid) {
  if (view_ != nullptr) view_->click_quote(s(msgid));
}

void TimelineModel::pressSender(const QString& nick, const QString& second, qreal x, qreal y) {
  if (view_ != nullptr) view_->press_sender(s(nick), optional(second), {static_cast<float>(x), static_cast<float>(y)});
}

void TimelineModel::hoverPerson(const QString& nick, const QString& second, bool hovered) {
  if (view_ == nullptr) return;
  // `other` owns the characters the string_view points to, so it has to live until hover_person()
  // returns.
  const std::optional<std::string> other = optional(second);
  view_->hover_person(s(nick), other ? std::optional<std::string_view>(*other) : std::nullopt, hovered);
}

}  // namespace velk::desktop::ui
