/*
 * Wraps a GDBus connection and the GVariant values that travel over it, with references released
 * by destructors and failures returned as text in a Result. A Bus owns its connection, a private
 * main context and a thread that runs a loop on that context. Blocking calls go out on the
 * caller's thread through call(), on which the property and name-list helpers build, checking the
 * reply's type before reading it. Subscriptions, name watches and asynchronous calls are made on
 * the bus's thread instead, so their handlers run there, one at a time.
 */
#include "platform/linux/dbus.h"

#include <cstdlib>
#include <future>
#include <vector>

namespace tarnel::platform::linux_desktop {

// ---- Variant ----

Variant Variant::adopt(GVariant* v) {
  // A floating value, as g_variant_new returns, has its reference sunk; one the caller already
  // owns hands its reference over. Either way the result holds exactly one, so a borrowed value
  // needs a g_variant_ref first.
  Variant out;
  out.v_ = v ? g_variant_take_ref(v) : nullptr;
  return out;
}

Variant::Variant(const Variant& o) : v_(o.v_ ? g_variant_ref(o.v_) : nullptr) {}

Variant& Variant::operator=(const Variant& o) {
  if (this != &o) {
    if (v_) g_variant_unref(v_);
    v_ = o.v_ ? g_variant_ref(o.v_) : nullptr;
  }
  return *this;
}

// Takes over the other's reference without changing the count and leaves it empty. Without the
// self check, a value assigned to itself would be released and lost.
Variant& Variant::operator=(Variant&& o) noexcept {
  if (this != &o) {
    if (v_) g_variant_unref(v_);
    v_ = o.v_;
    o.v_ = nullptr;
  }
  return *this;
}

Variant::~Variant() {
  if (v_) g_variant_unref(v_);
}

// An empty value, a non-container or an index past the end gives an empty Variant, so steps can be
// chained and only the last result tested.
Variant Variant::child(size_t index) const {
  if (!v_ || !g_variant_is_container(v_) || index >= g_variant_n_children(v_)) return {};
  return adopt(g_variant_get_child_value(v_, index));
}

// Takes off one level of boxing only; a value that is not a box comes back as it is, sharing the
// reference count.
Variant Variant::unboxed() const {
  if (v_ && g_variant_is_of_type(v_, G_VARIANT_TYPE_VARIANT)) return adopt(g_variant_get_variant(v_));
  return *this;
}

// Works on a{sv} dictionaries only. The value found is already out of its box, and a missing key
// gives an empty Variant.
Variant Variant::lookup(const char* key) const {
  if (!v_ || !g_variant_is_of_type(v_, G_VARIANT_TYPE_VARDICT)) return {};
  return adopt(g_variant_lookup_value(v_, key, nullptr));
}

// ---- Bus ----

namespace {

// Frees the error, so the caller must not touch it afterwards.
std::string error_text(const std::string& what, GError* error) {
  std::string text = what + ": " + (error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return text;
}

// GDBus delivers a subscription's signals to the thread-default context of
// the thread that subscribed: subscriptions are made on this thread, whose
// default is the bus's own context.
gpointer run_loop(gpointer data) {
  // Pushing the context also makes this thread its owner, which on_signal_thread tests to know
  // that it is already here.
  auto* loop = static_cast<GMainLoop*>(data);
  GMainContext* context = g_main_loop_get_context(loop);
  g_main_context_push_thread_default(context);
  g_main_loop_run(loop);
  g_main_context_pop_thread_default(context);
  return nullptr;
}

// Lives on the heap for as long as its subscription: GDBus frees it through the destroy function
// given with it.
struct SignalSlot {
  SignalHandler handler;
};

struct NameSlot {
  NameHandler handler;
};

}  // namespace

Result<std::shared_ptr<Bus>> Bus::open(GBusType type) {
  // GDBus would try to start a session bus through X11 when no address is
  // set; a run without a bus has no desktop services to find.
  const char* variable = type == G_BUS_TYPE_SYSTEM ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
  const char* address = std::getenv(variable);
  // An empty variable counts as unset. The system bus is not refused here, since GIO has a default
  // address for it.
  if (type == G_BUS_TYPE_SESSION && (!address || !*address)) return fail(std::string("no session bus (") + variable + " unset)");
  GError* error = nullptr;
  GDBusConnection* c = g_bus_get_sync(type, nullptr, &error);
  if (!c) return fail(error_text(type == G_BUS_TYPE_SYSTEM ? "system bus" : "session bus", error));
  // A shared connection must not end the process when the bus goes away.
  g_dbus_connection_set_exit_on_close(c, FALSE);
  return std::shared_ptr<Bus>(new Bus(c));
}

Result<std::shared_ptr<Bus>> Bus::open_address(const std::string& address) {
  GError* error = nullptr;
  // Makes a connection of its own, not GLib's shared one. The message bus flag has GDBus say
  // Hello, without which the bus would give it no unique name and route nothing.
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!c) return fail(error_text("bus " + address, error));
  g_dbus_connection_set_exit_on_close(c, FALSE);
  return std::shared_ptr<Bus>(new Bus(c));
}

// The thread starts on loop_, which needs context_, so the members must be declared in this order:
// that is the order they are initialised in.
Bus::Bus(GDBusConnection* connection)
    : connection_(connection),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)),
      thread_(g_thread_new("tarnel-dbus", run_loop, loop_)) {}

Bus::~Bus() {
  // Quit from inside the loop: a quit sent before the thread entered the loop
  // would be forgotten when it does.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  // The loop and context are in use until the thread ends, so they are released only after the
  // join. The last owner must not let go on the bus's own thread, which cannot join itself.
  g_thread_join(thread_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
  g_object_unref(connection_);
}

void Bus::on_signal_thread(const std::function<void()>& fn) {
  // Queuing from the bus's own thread and then waiting would block the loop that has to run the
  // job. A handler can therefore subscribe or unsubscribe directly.
  if (g_main_context_is_owner(context_)) {
    fn();
    return;
  }
  // The job and the function it points to stay on the caller's stack, which holds because the
  // caller waits until the job is done.
  struct Job {
    const std::function<void()>* fn;
    std::promise<void> done;
  } job{&fn, {}};
  auto finished = job.done.get_future();
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        (*j->fn)();
        j->done.set_value();
        return G_SOURCE_REMOVE;
      },
      &job);
  finished.wait();
}

Result<Variant> Bus::call(const std::string& name, const std::string& path, const std::string& iface,
                          const std::string& method, GVariant* params, int timeout_ms) {
  GError* error = nullptr;
  // Consumes floating params. No reply type is demanded, so callers check it themselves, and a
  // name without an owner fails instead of having its service started.
  GVariant* reply = g_dbus_connection_call_sync(connection_, name.c_str(), path.c_str(), iface.c_str(),
                                                method.c_str(), params, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                timeout_ms, nullptr, &error);
  if (!reply) return fail(error_text(iface + "." + method, error));
  return Variant::adopt(reply);
}

Result<Variant> Bus::get_property(const std::string& name, const std::string& path, const std::string& iface,
                                  const std::string& property, int timeout_ms) {
  auto reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", iface.c_str(), property.c_str()), timeout_ms);
  if (!reply) return fail(reply.error());
  if (!reply->is(G_VARIANT_TYPE("(v)"))) return fail(iface + "." + property + ": unexpected reply");
  // A property holding the number 5 arrives as (<5>): child(0) is the box <5>, and unboxed() gives
  // 5.
  return reply->child(0).unboxed();
}

Result<Variant> Bus::get_all(const std::string& name, const std::string& path, const std::string& iface,
                             int timeout_ms) {
  auto reply = call(name, path, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", iface.c_str()),
                    timeout_ms);
  if (!reply) return fail(reply.error());
  if (!reply->is(G_VARIANT_TYPE("(a{sv})"))) return fail(iface + ": unexpected properties reply");
  return reply->child(0);
}

Status Bus::set_property(const std::string& name, const std::string& path, const std::string& iface,
                         const std::string& property, GVariant* value, int timeout_ms) {
  // The "v" in the format boxes the value, so it is passed unboxed.
  auto reply = call(name, path, "org.freedesktop.DBus.Properties", "Set",
                    g_variant_new("(ssv)", iface.c_str(), property.c_str(), value), timeout_ms);
  if (!reply) return fail(reply.error());
  return ok();
}

Result<std::vector<std::string>> Bus::list_names(int timeout_ms) {
  auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr,
                    timeout_ms);
  if (!reply) return fail(reply.error());
  if (!reply->is(G_VARIANT_TYPE("(as)"))) return fail("ListNames: unexpected reply");
  std::vector<std::string> names;
  Variant list = reply->child(0);
  for (size_t i = 0, n = g_variant_n_children(list.get()); i < n; ++i) {
    Variant item = list.child(i);
    names.emplace_back(g_variant_get_string(item.get(), nullptr));
  }
  return names;
}

void Bus::call_async(const std::string& name, const std::string& path, const std::string& iface,
                     const std::string& method, GVariant* params, int timeout_ms, CallDone done) {
  struct Pending {
    GDBusConnection* connection;
    std::string name, path, iface, method;
    GVariant* params;
    int timeout_ms;
    CallDone done;
  };
  // GDBus delivers the reply to the context that was the thread's default
  // when the call was made: the call is made on the signal thread.
  auto* pending = new Pending{connection_, name, path, iface, method,
                              params ? g_variant_ref_sink(params) : nullptr, timeout_ms, std::move(done)};
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        g_dbus_connection_call(
            p->connection, p->name.c_str(), p->path.c_str(), p->iface.c_str(), p->method.c_str(), p->params, nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, p->timeout_ms, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              // Frees the request once `done` has returned, whether the call succeeded, failed or
              // timed out.
              std::unique_ptr<Pending> p(static_cast<Pending*>(data));
              GError* error = nullptr;
              GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
              if (reply) p->done(Variant::adopt(reply));
              else p->done(fail(error_text(p->iface + "." + p->method, error)));
            },
            p);
        // The message holds its own reference by now. The request still exists, as its reply can
        // only be delivered on this context after this function returns.
        if (p->params) {
          g_variant_unref(p->params);
          p->params = nullptr;
        }
        return G_SOURCE_REMOVE;
      },
      pending);
}

unsigned Bus::subscribe(const std::string& sender, const std::string& iface, const std::string& member,
                        const std::string& path, SignalHandler handler) {
  auto* slot = new SignalSlot{std::move(handler)};
  // GDBus takes null as "match any", so an empty filter matches everything.
  auto or_null = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  unsigned id = 0;
  on_signal_thread([&] {
    id = g_dbus_connection_signal_subscribe(
        connection_, or_null(sender), or_null(iface), or_null(member), or_null(path), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar* from, const gchar* object_path, const gchar*, const gchar*,
           GVariant* params, gpointer data) {
          // GDBus only lends the parameters, so a reference is added for the Variant to adopt.
          static_cast<SignalSlot*>(data)->handler(from ? from : "", object_path ? object_path : "",
                                                  Variant::adopt(g_variant_ref(params)));
        },
        slot, [](gpointer data) { delete static_cast<SignalSlot*>(data); });
  });
  return id;
}

void Bus::unsubscribe(unsigned id) {
  // Runs where the handlers run, so when another thread's call returns, no handler is halfway
  // through.
  on_signal_thread([&] { g_dbus_connection_signal_unsubscribe(connection_, id); });
}

unsigned Bus::watch_name(const std::string& name, NameHandler handler) {
  auto* slot = new NameSlot{std::move(handler)};
  unsigned id = 0;
  on_signal_thread([&] {
    // The handler is also told the state at the start: true with the owner's unique name, or false
    // if nobody owns the name.
    id = g_bus_watch_name_on_connection(
        connection_, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
          static_cast<NameSlot*>(data)->handler(true, owner ? owner : "");
        },
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<NameSlot*>(data)->handler(false, ""); },
        slot, [](gpointer data) { delete static_cast<NameSlot*>(data); });
  });
  return id;
}

void Bus::unwatch_name(unsigned id) {
  // Watch ids are GLib's own, separate from subscription ids, so the two must not be mixed.
  on_signal_thread([&] { g_bus_unwatch_name(id); });
}

}  // namespace tarnel::platform::linux_desktop
