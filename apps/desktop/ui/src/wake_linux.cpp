#include "wake_linux.hpp"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QUuid>

#include <cstdint>

#include "velk/core/logging.hpp"

namespace velk::desktop::ui {
namespace {

constexpr std::string_view LINUX_TARGET = "velk_desktop::wake::linux";

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Lives on the watcher's thread and decodes each signal's body itself.
class Receiver final : public QObject {
  Q_OBJECT

 public:
  explicit Receiver(const wake::Watch& watch) : watch_(watch) {}

 public slots:
  void on_message(const QDBusMessage& msg) {
    const auto args = msg.arguments();
    if (args.size() != 1) return;
    if (&watch_ == &wake::SLEEP) {
      if (msg.signature() != "b") return;
      if (wake::sleep_signal_fires(args[0].toBool())) wake::fire(wake::MACHINE_WOKE);
    } else {
      if (msg.signature() != "u") return;
      if (rule_.fires(args[0].toUInt())) wake::fire(wake::NETWORK_CHANGED);
    }
  }

 private:
  const wake::Watch& watch_;
  wake::NetworkRule rule_;
};

}  // namespace

WakeWatcher::WakeWatcher(const wake::Watch& watch) : watch_(watch) {
  // The kernel keeps 15 bytes: "wake: PrepareFo", "wake: StateChan".
  setObjectName(QStringLiteral("wake: ") + q(watch.member));
}

void WakeWatcher::run() {
  auto log = core::logger(LINUX_TARGET);
  const QString name = QStringLiteral("velk-wake-") + QUuid::createUuid().toString(QUuid::Id128);
  {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
    Receiver receiver(watch_);
    if (!bus.isConnected()) {
      log->info("not hearing {}.{}: {}", watch_.interface, watch_.member, bus.lastError().message().toStdString());
    } else if (!bus.connect(q(watch_.service), q(watch_.path), q(watch_.interface), q(watch_.member), &receiver,
                            SLOT(on_message(QDBusMessage)))) {
      log->info("not hearing {}.{}: {}", watch_.interface, watch_.member,
                bus.lastError().isValid() ? bus.lastError().message().toStdString()
                                          : std::string("the subscription was refused"));
    } else {
      exec();
    }
  }
  QDBusConnection::disconnectFromBus(name);
}

WakeWatchers::~WakeWatchers() {
  for (auto& t : threads) {
    t->quit();
    t->wait();
  }
}

}  // namespace velk::desktop::ui

namespace velk::desktop::wake {

std::unique_ptr<ui::WakeWatchers> start() {
  auto watchers = std::make_unique<ui::WakeWatchers>();
  for (const Watch* watch : {&SLEEP, &NETWORK}) {
    auto thread = std::make_unique<ui::WakeWatcher>(*watch);
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
      core::logger("velk_desktop::wake::linux")->warn("not listening for {}: the thread did not start", watch->member);
      continue;
    }
    watchers->threads.push_back(std::move(thread));
  }
  return watchers;
}

}  // namespace velk::desktop::wake

#include "wake_linux.moc"
