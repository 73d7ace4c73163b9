#include "platform/linux/buses/shared_session_bus.h"

#include <gtest/gtest.h>

#include <string>

#include "common/test_environment.h"
#include "platform/linux/buses/bus_size_guard.h"
#include "platform/linux/buses/spacing_clock.h"
#include "platform/linux/testing/test_bus.h"

namespace tarnel::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

const std::string kFloodScript = std::string(TARNEL_SOURCE_DIR) + "/src/platform/linux/testing/test_bus_flood.py";

std::string unique_name(GDBusConnection* c) { return c ? g_dbus_connection_get_unique_name(c) : ""; }

// Renewals run on the default main context, which is this thread's.
bool wait_running_main(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  return wait_until(
      [&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return done();
      },
      limit);
}

// Sends a method call of `strings` one-byte strings (8 bytes each on the
// wire) to `name`; returns once it has been read.
void flood(const PrivateBus& daemon, const std::string& name, int strings) {
  Child peer({"/usr/bin/python3", kFloodScript, daemon.address(), name, std::to_string(strings)});
  ASSERT_TRUE(wait_running_main([&] { return !peer.running(); }, 300s));
}

TEST(SharedSessionBus, ALargeCallIsDroppedAndTheConnectionRenewedUnderItsHolders) {
  PrivateBus daemon;
  tarnel::testing::ScopedEnvironment environment;
  environment.set("DBUS_SESSION_BUS_ADDRESS", daemon.address());
  ASSERT_TRUE(guard_shared_session_bus());
  // The holder plays the tray's indicator: it takes the shared connection
  // from GLib and, while it agrees to, lets go when asked.
  GDBusConnection* held = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(held);
  bool agrees = true;
  int asked = 0;
  std::vector<SharedBusTakeUp> taken;
  set_shared_bus_holders({.let_go =
                              [&] {
                                ++asked;
                                if (agrees) g_clear_object(&held);
                              },
                          .take_up =
                              [&](const SharedBusTakeUp& what) {
                                taken.push_back(what);
                                g_clear_object(&held);
                                if (what.connected) held = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
                              }});
  const std::string first = unique_name(held);

  // 8,000,000 one-byte strings: 64 MB on the wire, parsed into 8,000,000
  // blocks, read into a buffer of the message's size. ThreadSanitizer's
  // allocator keeps what is freed (resident memory tells nothing under it)
  // and parses ten times slower: a smaller one does there.
#ifdef __SANITIZE_THREAD__
  constexpr int kStrings = 2000000;
#else
  constexpr int kStrings = 8000000;
#endif
  [[maybe_unused]] uint64_t before = resident_mib();
  size_t dropped = messages_dropped();
  size_t renewed = shared_bus_renewals();
  flood(daemon, first, kStrings);
  EXPECT_EQ(messages_dropped(), dropped + 1);
  ASSERT_TRUE(wait_running_main([&] { return shared_bus_renewals() == renewed + 1; }));
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(held);
  EXPECT_NE(unique_name(held), first);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(taken[0].connected);
  // A call's peer, not an answer's: nobody is refused.
  EXPECT_TRUE(taken[0].refused_peers.empty());
#ifndef __SANITIZE_THREAD__
  EXPECT_TRUE(wait_running_main([&] { return resident_mib() < before + 50; }))
      << "before " << before << " MiB, now " << resident_mib() << " MiB";
#endif
  // The new connection is GLib's shared one, and answers.
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  EXPECT_EQ(shared, held);
  GError* error = nullptr;
  GVariant* id = g_dbus_connection_call_sync(shared, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                             G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
  EXPECT_TRUE(id) << (error ? error->message : "");
  if (id) g_variant_unref(id);
  if (error) g_error_free(error);
  g_object_unref(shared);

  // From here the spacings' clock moves only as the test moves it.
  ManualSpacingClock clock;
  // A renewal that finds no bus to connect to leaves its holders without
  // one, and tries again until a connection comes, which is guarded.
  const std::string second = unique_name(held);
  environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarnel-test/bus");
  size_t failures = shared_bus_renewals_failed();
  dropped = messages_dropped();
  flood(daemon, second, 2000000);  // 16 MB on the wire, 12 MB parsed
  EXPECT_EQ(messages_dropped(), dropped + 1);
  clock.advance(kRenewSpacing);
  ASSERT_TRUE(wait_running_main([&] { return shared_bus_renewals_failed() > failures; }));
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_FALSE(taken[1].connected);
  EXPECT_FALSE(held);
  environment.set("DBUS_SESSION_BUS_ADDRESS", daemon.address());
  ASSERT_TRUE(wait_running_main([&] { return shared_bus_renewals() == renewed + 2; }));
  EXPECT_TRUE(taken.back().connected);
  ASSERT_TRUE(held);
  const std::string third = unique_name(held);
  EXPECT_NE(third, second);
  dropped = messages_dropped();
  flood(daemon, third, 2000000);
  EXPECT_EQ(messages_dropped(), dropped + 1);

  // A holder that does not let go keeps the connection, guarded still, for
  // everyone, once the spacing and then the holders' limit are over; it is
  // not asked again. The spacing runs from the renewal's start, and holds
  // however long the machine took since.
  agrees = false;
  wait_running_main([] { return true; });
  EXPECT_EQ(asked, 2);
  clock.advance(kRenewSpacing);
  ASSERT_TRUE(wait_running_main([&] { return asked == 3; }));
  clock.advance(kLetGoLimit);
  ASSERT_TRUE(wait_running_main([&] { return shared_bus_renewals() == renewed + 3; }));
  EXPECT_EQ(shared_bus_renewals_held_elsewhere(), 1u);
  EXPECT_EQ(unique_name(held), third);
  flood(daemon, third, 2000000);
  EXPECT_EQ(messages_dropped(), dropped + 2);
  clock.advance(kRenewSpacing * 2);
  wait_running_main([] { return true; });
  EXPECT_EQ(asked, 3);
  set_shared_bus_holders({});
  g_clear_object(&held);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
