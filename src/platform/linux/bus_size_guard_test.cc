#include "platform/linux/bus_size_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "common/test_environment.h"
#include "platform/linux/test_bus.h"

namespace tarnel::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;
using Clock = RunSpacing::Clock;

const std::string kFloodScript = std::string(TARNEL_SOURCE_DIR) + "/src/platform/linux/test_bus_flood.py";

TEST(RunSpacing, RunsAtOnceThenOncePerSpacingForEveryAskInBetween) {
  const Clock::time_point t0{};
  RunSpacing spacing(2s);
  EXPECT_FALSE(spacing.due());
  // The first ask runs at once.
  EXPECT_EQ(spacing.ask(t0 + 5s), t0 + 5s);
  spacing.ran(t0 + 5s);
  EXPECT_FALSE(spacing.due());
  // A burst within the spacing comes to one run at its end.
  for (auto at : {5100ms, 5500ms, 6900ms}) EXPECT_EQ(spacing.ask(t0 + at), t0 + 7s);
  EXPECT_EQ(spacing.due(), t0 + 7s);
  spacing.ran(t0 + 7s);
  // An ask during a run is served by the next one, a spacing later.
  EXPECT_EQ(spacing.ask(t0 + 7s), t0 + 9s);
  spacing.ran(t0 + 9s);
  // Once the spacing has passed, the next ask runs at once again.
  EXPECT_EQ(spacing.ask(t0 + 60s), t0 + 60s);
  // Asks forgotten leave the last run counting.
  spacing.ran(t0 + 60s);
  spacing.ask(t0 + 61s);
  spacing.forget_asks();
  EXPECT_FALSE(spacing.due());
  EXPECT_EQ(spacing.ask(t0 + 61s), t0 + 62s);
}

TEST(SharedSessionBus, TheLargestCallToGLibsSharedConnectionIsDroppedAndLeavesOnlyTheReadBuffer) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "ThreadSanitizer's allocator keeps what is freed: resident memory tells nothing under it";
#endif
  PrivateBus daemon;
  tarnel::testing::ScopedEnvironment environment;
  environment.set("DBUS_SESSION_BUS_ADDRESS", daemon.address());
  // The shared connection is made as the tray's indicator makes it.
  ASSERT_TRUE(guard_shared_session_bus());
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(shared);
  std::string name = g_dbus_connection_get_unique_name(shared);
  g_object_unref(shared);

  uint64_t before = resident_mib();
  size_t dropped = messages_dropped();
  // 8,000,000 one-byte strings: 64 MB on the wire, parsed into 8,000,000 blocks.
  constexpr uint64_t kMessageMib = 64;
  Child peer({"/usr/bin/python3", kFloodScript, daemon.address(), name, "8000000"});
  ASSERT_TRUE(wait_until([&] { return !peer.running(); }, 300s));
  EXPECT_EQ(messages_dropped(), dropped + 1);
  // GDBus keeps a read buffer as large as the message on a connection that
  // cannot be replaced under its users; nothing else stays.
  EXPECT_TRUE(wait_until([&] { return resident_mib() < before + kMessageMib + 50; }))
      << "before " << before << " MiB, now " << resident_mib() << " MiB";
  // The connection goes on.
  GError* error = nullptr;
  shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* id = g_dbus_connection_call_sync(shared, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                             G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
  EXPECT_TRUE(id) << (error ? error->message : "");
  if (id) g_variant_unref(id);
  if (error) g_error_free(error);
  g_object_unref(shared);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
