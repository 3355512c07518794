/*
 * Carries NetCommand values from the senders' threads to the network thread through one shared
 * queue guarded by its mutex. Senders are counted, so the receiver can tell a queue that is empty
 * for now from one that has ended. A push, or the last sender leaving, calls the waker while the
 * lock is held, so a waker must not come back into this queue.
 */
#include "velk/desktop/net/irc_thread.hpp"

namespace velk::desktop {

CommandSender::CommandSender(const CommandSender& other) : queue_(other.queue_) {
  if (queue_) {
    std::lock_guard lock(queue_->mutex);
    ++queue_->senders;
  }
}

bool CommandSender::push(NetCommand command) {
  if (!queue_) return false;
  std::lock_guard lock(queue_->mutex);
  if (queue_->receiver_gone) return false;
  queue_->queue.push_back(std::move(command));
  if (queue_->waker) queue_->waker();
  return true;
}

void CommandSender::reset() {
  if (!queue_) return;
  {
    // The inner scope frees the mutex before queue_.reset(), which may destroy the queue and the
    // mutex with it.
    std::lock_guard lock(queue_->mutex);
    if (--queue_->senders == 0 && queue_->waker) queue_->waker();
  }
  queue_.reset();
}

CommandReceiver::~CommandReceiver() {
  if (!queue_) return;
  // Declared before the lock, so the dropped commands are destroyed after the mutex is released.
  std::deque<NetCommand> dropped;
  std::lock_guard lock(queue_->mutex);
  queue_->receiver_gone = true;
  queue_->waker = nullptr;
  dropped.swap(queue_->queue);
}

std::optional<NetCommand> CommandReceiver::try_pop() {
  std::lock_guard lock(queue_->mutex);
  if (queue_->queue.empty()) return std::nullopt;
  NetCommand c = std::move(queue_->queue.front());
  queue_->queue.pop_front();
  return c;
}

bool CommandReceiver::closed() const {
  std::lock_guard lock(queue_->mutex);
  // Commands pushed before the last sender left still count, so they are popped before the queue
  // reads as closed.
  return queue_->senders == 0 && queue_->queue.empty();
}

void CommandReceiver::set_waker(std::function<void()> waker) {
  std::lock_guard lock(queue_->mutex);
  queue_->waker = std::move(waker);
}

std::pair<CommandSender, CommandReceiver> make_command_queue() {
  auto queue = std::make_shared<detail::CommandQueue>();
  return {CommandSender(queue), CommandReceiver(queue)};
}

}  // namespace velk::desktop
