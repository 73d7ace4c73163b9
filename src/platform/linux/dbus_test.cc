/*
 * Runs Bus against a private dbus-daemon and checks calls, properties, time limits, signals and
 * name watches end to end. The fixture connects the Bus under test, while TestService joins the
 * same daemon over its own connection and answers from its own thread. Handlers put what they hear
 * into a Heard, whose wait_for hands it to the test thread. The last test needs no daemon: it
 * checks the error for a missing session bus.
 */
#include "platform/linux/dbus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "common/test_environment.h"
#include "platform/linux/test_bus.h"

namespace tarnel::platform::linux_desktop {
namespace {

constexpr const char* kName = "org.example.TarnelTest";
constexpr const char* kPath = "/org/example/TarnelTest";
constexpr const char* kIface = "org.example.TarnelTest";
// GDBus serves the object by this description: a method not declared here is refused before the
// handler sees it, and Get and GetAll reach the getter below only for declared properties.
constexpr const char* kIntrospection =
    "<node><interface name='org.example.TarnelTest'>"
    "<method name='Echo'><arg type='s' direction='in'/><arg type='s' direction='out'/></method>"
    "<method name='Hang'/>"
    "<property name='Level' type='i' access='read'/>"
    "</interface></node>";

// A service on the private bus, served by a thread of its own.
class TestService {
 public:
  explicit TestService(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // An object registered while this context is the thread default has its handlers dispatched
    // from it, which is what makes them run on the service's thread and not on the test's.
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
    // Pushing the context also made this thread its owner; until it is popped, the loop started
    // next cannot run it.
    g_main_context_pop_thread_default(context_);
    thread_ = g_thread_new("test-service", [](gpointer loop) -> gpointer {
      g_main_loop_run(static_cast<GMainLoop*>(loop));
      return nullptr;
    }, loop_);
    // Claimed last, so a caller that sees the name finds the object already registered.
    own();
  }
  ~TestService() {
    // Queued for the loop to run, not called directly: a quit that came before g_main_loop_run had
    // begun would be lost, and the join would never end.
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    g_thread_join(thread_);
    // A handler owns the invocation it is given. Returning a value uses it up, as Echo does; a
    // held one still has its reference, dropped here once the joined thread can no longer set
    // held_.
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
  // Gives up the name while the connection and the object stay, so a watcher hears of the name
  // alone and not of a peer that vanished.
  void release() {
    g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "ReleaseName", g_variant_new("(s)", kName), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                nullptr, nullptr);
  }
  void emit(int level) {
    g_dbus_connection_emit_signal(connection_, nullptr, kPath, kIface, "Changed", g_variant_new("(i)", level), nullptr);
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
  // Returns once `count` values are in or after 30 seconds, so a missing signal shows up as a
  // failed comparison and not as a hung test. Values are never removed: each call returns the
  // whole history, which is why the expected lists grow from one wait to the next.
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

class DbusTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use bus_ without
  // checking it.
  void SetUp() override {
    ASSERT_TRUE(daemon_.ready()) << "dbus-daemon did not start";
    auto bus = Bus::open_address(daemon_.address());
    ASSERT_TRUE(bus) << bus.error();
    bus_ = *bus;
  }
  // Declared before bus_ and so destroyed after it: the daemon outlives the fixture's reference to
  // the connection.
  PrivateBus daemon_;
  std::shared_ptr<Bus> bus_;
};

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

TEST_F(DbusTest, SignalsAndNameChangesReachTheirHandlers) {
  Heard<int> levels;
  bus_->subscribe("", kIface, "Changed", kPath, [&](const std::string&, const std::string&, const Variant& params) {
    levels.add(g_variant_get_int32(params.child(0).get()));
  });
  Heard<bool> presence;
  bus_->watch_name(kName, [&](bool present, const std::string&) { presence.add(present); });
  // Waiting here fixes the order: were the service started before the first report, that report
  // could already be true and the lists below would not match.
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

TEST(DbusOpen, NoSessionBusIsAnErrorNotAnAutolaunch) {
  tarnel::testing::ScopedEnvironment env;
  // GIO by itself looks for a session bus in other ways when this variable is unset; the exact
  // text expected below shows that Bus stopped at the missing address.
  env.unset("DBUS_SESSION_BUS_ADDRESS");
  auto bus = Bus::open(G_BUS_TYPE_SESSION);
  ASSERT_FALSE(bus);
  EXPECT_EQ(bus.error(), "no session bus (DBUS_SESSION_BUS_ADDRESS unset)");
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
