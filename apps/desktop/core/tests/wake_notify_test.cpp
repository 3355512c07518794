/*
 * Checks the wake signals and the handling of notification answers. A fired wake signal nudges the
 * listeners set last, and small rules decide which system signals count. For notifications, a
 * bounded table links each id to a key, an optional message and a channel; an answer removes the
 * entry, and a default click also sends a message that arrives once the executor runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/notify.hpp"
#include "velk/desktop/wake.hpp"

namespace velk::desktop {
namespace {

TEST(Wake, FireNudgesOnlyTheCurrentListeners) {
  Nudge a, b;
  wake::set_listeners({a, b});
  // Setting listeners replaces the whole list instead of adding to it, so a is no longer reached.
  wake::set_listeners({b});
  wake::fire(wake::MACHINE_WOKE);
  EXPECT_FALSE(a.take());
  EXPECT_TRUE(b.take());
  wake::set_listeners({});
  wake::fire(wake::NETWORK_CHANGED);
  // The earlier take used up b's nudge, so a true here could only come from the second fire.
  EXPECT_FALSE(b.take());
}

TEST(Wake, SignalRules) {
  EXPECT_FALSE(wake::sleep_signal_fires(true));
  EXPECT_TRUE(wake::sleep_signal_fires(false));
  wake::NetworkRule rule;
  std::vector<bool> fired;
  // The rule remembers the last value: the first one fires, a repeat does not, and going back to
  // 70 after 20 counts as a change.
  for (std::uint32_t s : {70u, 70u, 20u, 20u, 70u}) fired.push_back(rule.fires(s));
  EXPECT_EQ(fired, (std::vector<bool>{true, false, true, false, true}));
}

TEST(Notify, BodyEscapingAndPermissionNames) {
  // An ampersand made by escaping must not be escaped again, or &lt; would turn into &amp;lt;.
  // Quotes stay as they are.
  EXPECT_EQ(notify::escape_body("a <b>&</b> \"q\""), "a &lt;b&gt;&amp;&lt;/b&gt; \"q\"");
  EXPECT_EQ(log_name(NotifyPermission::Granted), "Granted");
  EXPECT_EQ(log_name(NotifyPermission::Unavailable), "Unavailable");
}

TEST(Notify, AnswersTakeTheirEntryAndOnlyDefaultClicks) {
  ManualExecutor ex;
  auto [tx, rx] = make_ui_channel<NotifyMessage>(ex);
  std::vector<NotifyMessage> got;
  rx.start([&](std::vector<NotifyMessage> b) { got.insert(got.end(), b.begin(), b.end()); });
  notify::IdTable table(3);
  for (std::uint32_t id = 1; id <= 5; ++id) table.insert(id, {"k" + std::to_string(id), std::nullopt, tx});
  EXPECT_EQ(table.size(), 3u);  // 1 and 2 dropped, oldest first
  EXPECT_FALSE(notify::on_action(table, 1, "default"));
  // True means the id was known, not that a message was sent: this action removes entry 3
  // silently, so the default click after it finds nothing.
  EXPECT_TRUE(notify::on_action(table, 3, "other"));
  EXPECT_FALSE(notify::on_action(table, 3, "default"));
  EXPECT_TRUE(notify::on_closed(table, 4));
  table.insert(6, {"k6", "m1", tx});
  EXPECT_TRUE(notify::on_action(table, 6, "default"));
  EXPECT_TRUE(notify::on_action(table, 5, "default"));
  EXPECT_EQ(table.size(), 0u);
  // Nothing reaches got before this. Only the clicks on 6 and 5 sent messages, and they arrive in
  // click order, not id order.
  ex.run_ready();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (NotifyMessage{NotifyMessage::Clicked{"k6", "m1"}}));
  EXPECT_EQ(got[1], (NotifyMessage{NotifyMessage::Clicked{"k5", std::nullopt}}));
}

}  // namespace
}  // namespace velk::desktop
