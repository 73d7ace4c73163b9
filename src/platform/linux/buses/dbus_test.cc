#include "platform/linux/buses/dbus.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>

#include "common/test_environment.h"
#include "platform/linux/buses/bus_address.h"
#include "platform/linux/buses/dbus_values.h"
#include "platform/linux/buses/spacing_clock.h"
#include "platform/linux/testing/test_bus.h"

namespace tarnel::platform::linux_desktop {
namespace {

constexpr const char* kName = "org.example.TarnelTest";
constexpr const char* kPath = "/org/example/TarnelTest";
constexpr const char* kIface = "org.example.TarnelTest";
constexpr const char* kIntrospection =
    "<node><interface name='org.example.TarnelTest'>"
    "<method name='Echo'><arg type='s' direction='in'/><arg type='s' direction='out'/></method>"
    "<method name='Hang'/>"
    "<method name='Fail'><arg type='s' direction='in'/></method>"
    "<property name='Level' type='i' access='read'/>"
    "</interface></node>";

// A service on the private bus, served by a thread of its own.
class TestService {
 public:
  explicit TestService(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    g_main_context_push_thread_default(context_);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<TestService*>(data);
          if (g_str_equal(method, "Echo")) {
            const gchar* text = nullptr;
            g_variant_get(params, "(&s)", &text);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", text));
          } else if (g_str_equal(method, "Fail")) {
            const gchar* text = nullptr;
            g_variant_get(params, "(&s)", &text);
            g_dbus_method_invocation_return_dbus_error(invocation, "org.example.TarnelTest.Failed", text);
          } else {
            self->held_ = invocation;  // never answered: the caller's limit must end the wait
          }
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
          return g_variant_new_int32(7);
        },
        nullptr, {}};
    g_dbus_connection_register_object(connection_, kPath, info->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
    thread_ = g_thread_new("test-service", [](gpointer loop) -> gpointer {
      g_main_loop_run(static_cast<GMainLoop*>(loop));
      return nullptr;
    }, loop_);
    own();
  }
  ~TestService() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    g_thread_join(thread_);
    if (held_) g_object_unref(held_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  void own() {
    g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "RequestName", g_variant_new("(su)", kName, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                5000, nullptr, nullptr);
  }
  void release() {
    g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "ReleaseName", g_variant_new("(s)", kName), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                nullptr, nullptr);
  }
  void emit(int level) {
    g_dbus_connection_emit_signal(connection_, nullptr, kPath, kIface, "Changed", g_variant_new("(i)", level), nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }
  // A "Large" signal whose body is at least `bytes` long.
  void emit_large(size_t bytes) {
    std::string text(bytes, 'x');
    g_dbus_connection_emit_signal(connection_, nullptr, kPath, kIface, "Large", g_variant_new("(s)", text.c_str()),
                                  nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_;
  GThread* thread_;
  GDBusMethodInvocation* held_ = nullptr;
};

// Collects what handlers heard, and lets a test wait for it.
template <typename T>
class Heard {
 public:
  void add(T value) {
    std::lock_guard lock(mutex_);
    values_.push_back(std::move(value));
    cv_.notify_all();
  }
  std::vector<T> wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(30), [&] { return values_.size() >= count; });
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<T> values_;
};

class DbusTest : public PrivateBusTest {};

TEST_F(DbusTest, CallsAndReadsPropertiesWithATimeLimit) {
  TestService service(daemon_.address());
  auto echo = bus_->call(kName, kPath, kIface, "Echo", g_variant_new("(s)", "hello"), 5000);
  ASSERT_TRUE(echo) << echo.error();
  EXPECT_STREQ(g_variant_get_string(echo->child(0).get(), nullptr), "hello");

  auto level = bus_->get_property(kName, kPath, kIface, "Level", 5000);
  ASSERT_TRUE(level) << level.error();
  EXPECT_EQ(g_variant_get_int32(level->get()), 7);

  auto all = bus_->get_all(kName, kPath, kIface, 5000);
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(g_variant_get_int32(all->lookup("Level").get()), 7);
  EXPECT_FALSE(all->lookup("Missing"));

  // A service that never answers ends in an error, not a wait.
  auto hang = bus_->call(kName, kPath, kIface, "Hang", nullptr, 200);
  ASSERT_FALSE(hang);
  EXPECT_NE(hang.error().find("org.example.TarnelTest.Hang: "), std::string::npos) << hang.error();

  auto absent = bus_->call("org.example.Nobody", kPath, kIface, "Echo", g_variant_new("(s)", "x"), 5000);
  EXPECT_FALSE(absent);
}

TEST_F(DbusTest, AReplyTooLargeIsAnErrorAtOnceAndTheBusGoesOnOnAFreshConnection) {
  TestService service(daemon_.address());
  std::string under(kMaxMessageBytes - 1024, 'u');
  auto taken = bus_->call(kName, kPath, kIface, "Echo", g_variant_new("(s)", under.c_str()), 60000);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(g_variant_get_string(taken->child(0).get(), nullptr), under);

  // Answered by the refusal as it arrives, not by the call's limit: a reply
  // too large, and an error too large in a reply's place.
  std::string over(kMaxMessageBytes + 1, 'o');
  // A call made as a refusal replaces the connection fails for want of one,
  // and is made again.
  for (const char* method : {"Echo", "Fail"}) {
    std::string error;
    EXPECT_TRUE(wait_until([&] {
      auto refused = bus_->call(kName, kPath, kIface, method, g_variant_new("(s)", over.c_str()), 60000);
      error = refused ? "answered" : refused.error().substr(0, 200);
      return error.find("connection") == std::string::npos;
    }));
    EXPECT_NE(error.find("is larger than " + std::to_string(kMaxMessageBytes)), std::string::npos)
        << method << ": " << error;
  }

  // The connection that took it is replaced; calls go on on the next one.
  EXPECT_TRUE(wait_until([&] {
    auto echo = bus_->call(kName, kPath, kIface, "Echo", g_variant_new("(s)", "again"), 5000);
    return echo && std::string(g_variant_get_string(echo->child(0).get(), nullptr)) == "again";
  }));
}

TEST_F(DbusTest, AFloodOfMessagesTooLargeReplacesTheConnectionAtOnceThenOncePerSpacing) {
  ManualSpacingClock clock;
  TestService service(daemon_.address());
  std::atomic<int> connects{0};
  bus_->on_connect([&] { ++connects; });
  bus_->subscribe("", kIface, "Large", kPath, [](auto&, auto&, auto&) {});
  // A call's answer comes after the bus has taken our match rule.
  auto rule_in_place = [&] { return bool(bus_->list_names(30000)); };
  ASSERT_TRUE(rule_in_place());
  size_t dropped = messages_dropped();
  service.emit_large(kMaxMessageBytes);
  ASSERT_TRUE(wait_until([&] { return connects == 1 && bus_->connected(); }));

  // The second within the spacing, however long the machine takes over it:
  // the clock stands still.
  ASSERT_TRUE(rule_in_place());
  service.emit_large(kMaxMessageBytes);
  service.emit_large(kMaxMessageBytes);
  ASSERT_TRUE(wait_until([&] { return messages_dropped() == dropped + 3; }));
  // The drops were told to the signal thread before this job reaches it.
  bus_->unsubscribe(0);
  clock.advance(kReplaceSpacing - std::chrono::milliseconds(1));
  bus_->unsubscribe(0);
  EXPECT_EQ(connects, 1);
  EXPECT_TRUE(bus_->connected());
  // Replaced once the spacing is over, once for both.
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(wait_until([&] { return connects == 2; }));
  clock.advance(kReplaceSpacing * 3);
  ASSERT_TRUE(rule_in_place());
  EXPECT_EQ(connects, 2);
}

TEST_F(DbusTest, ABurstOfLargeMessagesIsTrimmedAfterOncePerSpacing) {
  ManualSpacingClock clock;
  // What earlier tests left to trim is trimmed first.
  auto settle = [&] {
    return wait_until([&] {
      if (!trim_waiting()) return true;
      clock.advance(kTrimSpacing);
      return false;
    });
  };
  ASSERT_TRUE(settle());
  clock.advance(kTrimSpacing);
  TestService service(daemon_.address());
  std::atomic<int> heard{0};
  bus_->subscribe("", kIface, "Large", kPath, [&](auto&, auto&, auto&) { ++heard; });
  ASSERT_TRUE(bus_->list_names(30000));
  size_t trims = trims_run();
  constexpr int kBurst = 40;
  for (int i = 0; i < kBurst; ++i) service.emit_large(kTrimAfterBytes);
  ASSERT_TRUE(wait_until([&] { return heard == kBurst && trim_waiting(); }));
  // One at the start of the burst, and the rest wait for the spacing, for
  // as long as the clock stands still.
  ASSERT_TRUE(wait_until([&] { return trims_run() == trims + 1; }));
  bus_->unsubscribe(0);
  EXPECT_EQ(trims_run(), trims + 1);
  // Then one a spacing later for the burst's messages freed after the first,
  // and one more a spacing after that for what that one freed: not one a
  // message.
  ASSERT_TRUE(settle());
  EXPECT_LE(trims_run(), trims + 3) << kBurst << " messages";
}

TEST_F(DbusTest, SignalsAndNameChangesReachTheirHandlers) {
  Heard<int> levels;
  bus_->subscribe("", kIface, "Changed", kPath, [&](const std::string&, const std::string&, const Variant& params) {
    levels.add(g_variant_get_int32(params.child(0).get()));
  });
  Heard<bool> presence;
  bus_->watch_name(kName, [&](bool present, const std::string&) { presence.add(present); });
  EXPECT_EQ(presence.wait_for(1), std::vector<bool>{false});

  {
    TestService service(daemon_.address());
    EXPECT_EQ(presence.wait_for(2), (std::vector<bool>{false, true}));
    service.emit(3);
    service.emit(4);
    EXPECT_EQ(levels.wait_for(2), (std::vector<int>{3, 4}));
    service.release();
    EXPECT_EQ(presence.wait_for(3), (std::vector<bool>{false, true, false}));
  }
}

TEST_F(DbusTest, DroppedInItsOwnReplyOrWithACallOutstanding) {
  TestService service(daemon_.address());
  // A call the service never answers, sent before an echo on the same
  // connection: once the echo is back, the hang is out.
  std::promise<std::string> hung, echoed;
  bus_->call_async(kName, kPath, kIface, "Hang", nullptr, 600000,
                   [&](Result<Variant> r) { hung.set_value(r ? "answered" : r.error()); });
  bus_->call_async(kName, kPath, kIface, "Echo", g_variant_new("(s)", "x"), 60000,
                   [&](Result<Variant> r) { echoed.set_value(r ? "answered" : r.error()); });
  EXPECT_EQ(echoed.get_future().get(), "answered");

  // The last reference to another bus is dropped in its own reply, on its
  // signal thread: the thread cannot join itself and must not try.
  auto other = open_test_bus(daemon_.address());
  ASSERT_TRUE(other) << other.error();
  Bus* raw = other->get();
  std::promise<void> dropped;
  raw->call_async(kName, kPath, kIface, "Echo", g_variant_new("(s)", "y"), 60000,
                  [keep = std::move(*other), &dropped](Result<Variant>) mutable {
                    keep.reset();
                    dropped.set_value();
                  });
  dropped.get_future().wait();

  // Dropping the first one answers its outstanding call at once.
  bus_.reset();
  EXPECT_EQ(hung.get_future().get(), "org.example.TarnelTest.Hang: Operation was cancelled");
}

TEST_F(DbusTest, ADroppedBusLetsGoOfItsHandlers) {
  // What the handlers hold is let go once the bus is: a bus made again and
  // again (the accessibility bus at each of its launcher's changes) leaves
  // no subscription behind.
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> seen = held;
  for (int i = 0; i < 3; ++i) {
    auto bus = open_test_bus(daemon_.address());
    ASSERT_TRUE(bus) << bus.error();
    (*bus)->subscribe("", kIface, "Changed", kPath, [held](auto&, auto&, auto&) {});
    (*bus)->watch_name(kName, [held](bool, const std::string&) {});
    (*bus)->on_connect([held] {});
  }
  held.reset();
  EXPECT_TRUE(wait_until([&] { return seen.expired(); })) << seen.use_count() << " holders left";
}

// A Unix socket that takes connections (the kernel queues them) and never
// says a word: a bus that hangs.
class SilentSocket {
 public:
  SilentSocket() : dir_(fresh_folder("silent")), path_(dir_ + "/bus") {
    fd_ = listening_unix_socket(path_);
  }
  ~SilentSocket() {
    close(fd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string address() const { return "unix:path=" + path_; }

 private:
  std::string dir_, path_;
  int fd_;
};

TEST(DbusOpen, ABusThatNeverSpeaksIsGivenUpAtTheDeadlineAndCallsDoNotWait) {
  SilentSocket silent;
  auto bus = Bus::open_address(silent.address());
  ASSERT_FALSE(bus);
  EXPECT_EQ(bus.error(), "no answer from the bus within 2000 ms");

  // Used while it has not answered: calls fail at once, subscriptions wait
  // for a connection, and dropping it does not wait for the attempt.
  auto pending = Bus::connect_address(silent.address());
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_FALSE((*pending)->connected());
  EXPECT_NE((*pending)->subscribe("", kIface, "Changed", kPath, [](auto&, auto&, auto&) {}), 0u);
  EXPECT_EQ((*pending)->list_names(600000).error(), "org.freedesktop.DBus.ListNames: no connection to the bus");
  std::promise<std::string> async;
  (*pending)->call_async(kName, kPath, kIface, "Echo", g_variant_new("(s)", "x"), 600000,
                         [&](Result<Variant> r) { async.set_value(r ? "answered" : r.error()); });
  EXPECT_EQ(async.get_future().get(), "org.example.TarnelTest.Echo: no connection to the bus");
  pending->reset();
}

TEST(DbusOpen, ABusThatComesLateOrComesBackIsAttachedWithItsWatches) {
  std::string dir = fresh_folder("late");
  std::string address = "unix:path=" + dir + "/bus";
  auto bus = Bus::connect_address(address);  // nobody listens there yet
  ASSERT_TRUE(bus) << bus.error();
  Heard<bool> presence;
  (*bus)->watch_name(kName, [&](bool present, const std::string&) { presence.add(present); });
  std::atomic<int> connections{0};
  (*bus)->on_connect([&] { ++connections; });
  EXPECT_FALSE((*bus)->connected());
  size_t heard = 0;
  for (int round = 0; round < 2; ++round) {
    Child daemon({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
    ASSERT_TRUE(wait_until([&] { return (*bus)->connected(); })) << "round " << round;
    EXPECT_TRUE((*bus)->list_names(5000));
    EXPECT_TRUE(wait_until([&] { return connections == round + 1; })) << connections;
    TestService service(address);
    ASSERT_TRUE(wait_until([&] {
      auto now = presence.wait_for(heard + 1);
      return now.size() > heard && now.back();
    })) << "round " << round;
    heard = presence.wait_for(0).size();
    daemon.end();  // the bus goes away; the next round's comes back at the same address
    ASSERT_TRUE(wait_until([&] { return !(*bus)->connected(); }));
  }
  bus->reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(DbusValues, APeersDictionaryAndListAreReadToTheirBoundsOnly) {
  GVariantBuilder dict;
  g_variant_builder_init(&dict, G_VARIANT_TYPE_VARDICT);
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
  for (size_t i = 0; i < kMaxLookupEntries + 10; ++i) {
    std::string key = "key" + std::to_string(i);
    g_variant_builder_add(&dict, "{sv}", key.c_str(), g_variant_new_int32(int32_t(i)));
    g_variant_builder_add(&list, "s", key.c_str());
  }
  Variant props = Variant::adopt(g_variant_builder_end(&dict));
  Variant names = Variant::adopt(g_variant_builder_end(&list));
  EXPECT_EQ(g_variant_get_int32(props.lookup("key7").get()), 7);
  EXPECT_EQ(g_variant_get_int32(props.lookup(("key" + std::to_string(kMaxLookupEntries - 1)).c_str()).get()),
            int32_t(kMaxLookupEntries - 1));
  EXPECT_FALSE(props.lookup(("key" + std::to_string(kMaxLookupEntries)).c_str()));
  EXPECT_FALSE(props.lookup("missing"));
  auto read = strings_of(names);
  ASSERT_EQ(read.size(), kMaxListedStrings);
  EXPECT_EQ(read.back(), "key" + std::to_string(kMaxListedStrings - 1));
}

TEST(BusAddress, OnlyLocalSocketsAreUsed) {
  const std::string refused = "bus address refused: only local sockets (unix:) are used, not ";
  struct Case {
    std::string address, expected;
  };
  for (const auto& c : std::vector<Case>{
           {"unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
           {"unix:abstract=/tmp/dbus-x,guid=0;tcp:host=127.0.0.1,port=1", "unix:abstract=/tmp/dbus-x,guid=0"},
           {"tcp:host=127.0.0.1,port=4000;unix:path=/x", "unix:path=/x"},
           {"tcp:host=127.0.0.1,port=4000", refused + "tcp:"},
           {"autolaunch:", refused + "autolaunch:"},
           {"nonce-tcp:host=localhost,port=1;autolaunch:scope=*user", refused + "nonce-tcp:, autolaunch:"},
           {"launchd:env=X", refused + "launchd:"},
           {"", "bus address is empty"},
       }) {
    auto got = local_bus_address(c.address);
    EXPECT_EQ(got ? *got : got.error(), c.expected) << c.address;
  }
  // A refused address starts nothing: no program, no connection.
  auto bus = Bus::connect_address("autolaunch:");
  ASSERT_FALSE(bus);
  EXPECT_EQ(bus.error(), refused + "autolaunch:");
}

TEST(BusAddress, TheSessionBusInTheRuntimeFolderWhenNoAddressIsSet) {
  tarnel::testing::ScopedEnvironment env;
  env.unset("DBUS_SESSION_BUS_ADDRESS");
  env.unset("XDG_RUNTIME_DIR");
  EXPECT_EQ(Bus::open(G_BUS_TYPE_SESSION).error(), "no session bus (DBUS_SESSION_BUS_ADDRESS unset, no XDG_RUNTIME_DIR)");

  // systemd's user bus: a socket of ours at $XDG_RUNTIME_DIR/bus.
  PrivateBus daemon;
  std::string runtime = std::filesystem::path(daemon.address().substr(strlen("unix:path="))).parent_path();
  env.set("XDG_RUNTIME_DIR", runtime.c_str());
  auto bus = Bus::open(G_BUS_TYPE_SESSION);
  ASSERT_TRUE(bus) << bus.error();
  EXPECT_TRUE((*bus)->list_names(5000));
  EXPECT_EQ(*session_bus_address(), daemon.address());

  // Anything else there is not our session: a file, a link to the socket,
  // another user's socket.
  std::string other = fresh_folder("runtime");
  env.set("XDG_RUNTIME_DIR", other.c_str());
  const std::string none = "no session bus (DBUS_SESSION_BUS_ADDRESS unset, no socket of ours at " + other + "/bus)";
  EXPECT_EQ(session_bus_address().error(), none);
  std::ofstream(other + "/bus") << "";
  EXPECT_EQ(session_bus_address().error(), none);
  std::filesystem::remove(other + "/bus");
  std::filesystem::create_symlink(runtime + "/bus", other + "/bus");
  EXPECT_EQ(session_bus_address().error(), none);
  if (geteuid() == 0) {
    env.set("XDG_RUNTIME_DIR", runtime.c_str());
    ASSERT_EQ(lchown((runtime + "/bus").c_str(), 65534, 65534), 0);
    EXPECT_EQ(session_bus_address().error(),
              "no session bus (DBUS_SESSION_BUS_ADDRESS unset, no socket of ours at " + runtime + "/bus)");
  }
  // A set address still wins.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/elsewhere");
  EXPECT_EQ(*session_bus_address(), "unix:path=/elsewhere");
  std::error_code ec;
  std::filesystem::remove_all(other, ec);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
